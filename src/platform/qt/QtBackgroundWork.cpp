#include "platform/qt/QtBackgroundWork.h"

#include <QMetaObject>

#include <exception>
#include <thread>

#include "platform/qt/EventGuard.h"

namespace tw::qt {

QtBackgroundWork::QtBackgroundWork()
    : receiver_(std::make_unique<QObject>()), shared_(std::make_shared<Shared>()) {
    shared_->Receiver = receiver_.get();
}

QtBackgroundWork::~QtBackgroundWork() {
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        shared_->Receiver = nullptr;
        shared_->Jobs.clear();
    }
    shared_->Wake.notify_all();
}

void QtBackgroundWork::Run(std::function<void()> work, std::function<void()> then) {
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        shared_->Jobs.push_back({std::move(work), std::move(then)});
        if (!shared_->WorkerStarted) {
            shared_->WorkerStarted = true;
            std::thread(Worker, shared_).detach();
        }
    }
    // After the unlock, so the woken worker does not run straight into the held lock.
    shared_->Wake.notify_one();
}

void QtBackgroundWork::Worker(std::shared_ptr<Shared> shared) {
    std::unique_lock<std::mutex> lock(shared->Lock);
    for (;;) {
        shared->Wake.wait(lock, [&] { return !shared->Jobs.empty() || !shared->Receiver; });
        if (!shared->Receiver) {
            return;
        }
        Job job = std::move(shared->Jobs.front());
        shared->Jobs.pop_front();
        lock.unlock();
        try {
            job.Work();
        } catch (...) {
            job.Then = [failure = std::current_exception()] { std::rethrow_exception(failure); };
        }
        lock.lock();
        if (shared->Receiver != nullptr) {
            QMetaObject::invokeMethod(
                shared->Receiver, [then = std::move(job.Then)] { RunGuarded(then); },
                Qt::QueuedConnection);
        }
    }
}

}  // namespace tw::qt
