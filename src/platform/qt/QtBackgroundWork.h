#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/BackgroundWork.h"

namespace tw::qt {

// One worker thread, detached, runs the work in turn: a poll may wait on a silent host
// for a long time, and the program must be able to end meanwhile without joining it.
// Finished work leaves its continuation in a queue of ours and rings an object living on
// the UI thread, which runs what the queue holds; once that object is gone (the program
// ends) results are dropped and the worker stops.
class QtBackgroundWork final : public IBackgroundWork {
public:
    QtBackgroundWork();
    ~QtBackgroundWork() override;
    void Run(std::function<void()> work, std::function<void()> then) override;

private:
    struct Job {
        std::function<void()> Work;
        std::function<void()> Then;
    };
    class Doorbell;
    struct Shared {
        std::mutex Lock;
        std::condition_variable Wake;
        std::deque<Job> Jobs;
        std::deque<std::function<void()>> Done;  // continuations waiting for the UI thread
        QObject* Receiver = nullptr;             // nullptr once the program ends
        bool WorkerStarted = false;
    };
    static void Worker(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QObject> receiver_;
};

}  // namespace tw::qt
