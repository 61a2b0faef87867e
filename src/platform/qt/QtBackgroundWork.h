#pragma once

#include <QObject>

#include <memory>
#include <mutex>

#include "platform/BackgroundWork.h"

namespace tw::qt {

// Each piece of work gets a thread of its own, detached: a poll may wait on a silent
// host for a long time, and the program must be able to end meanwhile. The result
// comes back as a queued call to an object living on the UI thread; once that object
// is gone (the program ends) results are dropped.
class QtBackgroundWork final : public IBackgroundWork {
public:
    QtBackgroundWork();
    ~QtBackgroundWork() override;
    void Run(std::function<void()> work, std::function<void()> then) override;

private:
    struct Mailbox {
        std::mutex Lock;
        QObject* Receiver = nullptr;
    };
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace tw::qt
