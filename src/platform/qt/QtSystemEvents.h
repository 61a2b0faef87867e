#pragma once
// Sleep and resume from the login manager's PrepareForSleep signal on the system bus,
// network changes from a routing socket watched on the UI loop.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "platform/SystemEvents.h"
#include "platform/posix/NetworkChangeSocket.h"

namespace tw::qt {

class QtSystemWatch final : public QObject, public ISystemWatch {
    Q_OBJECT

public:
    explicit QtSystemWatch(ISystemEventsSink& sink);
    ~QtSystemWatch() override;

private slots:
    void PrepareForSleep(bool start);

private:
    void NetworkReadable();

    ISystemEventsSink& sink_;
    bool sleepSignal_ = false;
    posix::NetworkChangeSocket network_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

class QtSystemEvents final : public ISystemEvents {
public:
    std::unique_ptr<ISystemWatch> Watch(ISystemEventsSink& sink) override {
        return std::make_unique<QtSystemWatch>(sink);
    }
    SleepClocks ReadClocks() override { return posix::ReadSleepClocks(); }
};

}  // namespace tw::qt
