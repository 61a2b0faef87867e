#include "platform/qt/QtBackgroundWork.h"

#include <QMetaObject>

#include <thread>

#include "platform/qt/EventGuard.h"

namespace tw::qt {

QtBackgroundWork::QtBackgroundWork()
    : receiver_(std::make_unique<QObject>()), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->Receiver = receiver_.get();
}

QtBackgroundWork::~QtBackgroundWork() {
    std::lock_guard<std::mutex> lock(mailbox_->Lock);
    mailbox_->Receiver = nullptr;
}

void QtBackgroundWork::Run(std::function<void()> work, std::function<void()> then) {
    std::thread([mailbox = mailbox_, work = std::move(work), then = std::move(then)]() mutable {
        work();
        std::lock_guard<std::mutex> lock(mailbox->Lock);
        if (mailbox->Receiver != nullptr) {
            QMetaObject::invokeMethod(
                mailbox->Receiver, [then = std::move(then)] { RunGuarded(then); },
                Qt::QueuedConnection);
        }
    }).detach();
}

}  // namespace tw::qt
