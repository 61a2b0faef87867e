/*
 * Counts requests to quit, so a test can assert them.
 */
#pragma once

#include "platform/Platform.h"

namespace tw::test {

class FakeEventLoop final : public IEventLoop {
public:
    void Quit() override { ++Quits; }
    int Quits = 0;
};

}  // namespace tw::test
