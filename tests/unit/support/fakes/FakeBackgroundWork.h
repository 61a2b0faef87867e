#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Platform.h"
#include "support/fakes/CallJournal.h"

namespace tw::test {

// Work that waits until the test runs it, so a test can act while a poll is away.
class FakeBackgroundWork final : public IBackgroundWork {
public:
    explicit FakeBackgroundWork(std::shared_ptr<CallJournal> journal)
        : Journal(std::move(journal)) {}
    void Run(std::function<void()> work, std::function<void()> then) override {
        Pending.push_back({std::move(work), std::move(then)});
        Journal->push_back(u"Work queued");
    }
    // Runs the network part of the oldest piece of work, not yet its continuation.
    void RunWork() {
        Pending.front().Work();
        Pending.front().Work = nullptr;
    }
    // Finishes the oldest piece of work: its network part if not yet run, then its
    // continuation on the "UI thread".
    void Finish() {
        Job job = std::move(Pending.front());
        Pending.pop_front();
        if (job.Work) {
            job.Work();
        }
        job.Then();
    }
    struct Job {
        std::function<void()> Work;
        std::function<void()> Then;
    };
    std::shared_ptr<CallJournal> Journal;
    std::deque<Job> Pending;
};

}  // namespace tw::test
