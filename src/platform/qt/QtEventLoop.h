/*
 * Ends the running Qt event loop, whose exec then returns 0.
 */
#pragma once

#include <QCoreApplication>

#include "platform/EventLoop.h"

namespace tw::qt {

class QtEventLoop final : public IEventLoop {
public:
    void Quit() override { QCoreApplication::exit(0); }
};

}  // namespace tw::qt
