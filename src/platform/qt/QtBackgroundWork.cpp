#include "platform/qt/QtBackgroundWork.h"

#include <QCoreApplication>
#include <QEvent>

#include <exception>
#include <thread>

#include "platform/qt/EventGuard.h"

namespace tw::qt {

// Runs on the UI thread what finished work left. The event only rings: everything it
// stands for travels in our own queue, under our own lock.
class QtBackgroundWork::Doorbell final : public QObject {
public:
    static constexpr QEvent::Type kRing = QEvent::User;

    explicit Doorbell(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

protected:
    void customEvent(QEvent* /*event*/) override {
        for (;;) {
            std::function<void()> then;
            {
                std::lock_guard<std::mutex> lock(shared_->Lock);
                if (shared_->Done.empty()) {
                    return;
                }
                then = std::move(shared_->Done.front());
                shared_->Done.pop_front();
            }
            RunGuarded(then);
        }
    }

private:
    std::shared_ptr<Shared> shared_;
};

QtBackgroundWork::QtBackgroundWork()
    : shared_(std::make_shared<Shared>()), receiver_(std::make_unique<Doorbell>(shared_)) {
    shared_->Receiver = receiver_.get();
}

QtBackgroundWork::~QtBackgroundWork() {
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        shared_->Receiver = nullptr;
        shared_->Jobs.clear();
        shared_->Done.clear();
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
            shared->Done.push_back(std::move(job.Then));
            // One ring for a queue that was empty; the UI thread empties it all.
            if (shared->Done.size() == 1) {
                QCoreApplication::postEvent(shared->Receiver, new QEvent(Doorbell::kRing));
            }
        }
    }
}

}  // namespace tw::qt
