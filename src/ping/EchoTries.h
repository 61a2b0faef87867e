#pragma once
// The echo attempts of one poll as a small state machine: up to Tries attempts, stopped
// by the first answer (or by the poll being abandoned), keeping the number of attempts
// used and the last attempt's status. A synchronous driver runs it to completion in one
// call; an asynchronous one feeds it each reply as it arrives. Neither does more.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/IcmpEcho.h"

namespace tw {

struct PollResult;

class EchoTries {
public:
    // `abandoned` (may be null) stops the attempts after the current one once set.
    EchoTries(int32_t tries, std::shared_ptr<const std::atomic<bool>> abandoned);

    // True when another attempt is due; it counts in TriesUsed from now on.
    bool Next();
    // The reply of the attempt that Next() began.
    void Record(const EchoReply& reply);
    // The outcome so far: state, round trip, attempts used and error code.
    void Fill(PollResult& result) const;

private:
    int32_t tries_;
    int32_t triesLeft_;
    bool started_ = false;
    std::shared_ptr<const std::atomic<bool>> abandoned_;
    int32_t iconIndex_ = 0;
    int32_t roundTripTime_ = 0;
    int32_t triesUsed_ = 0;
    int32_t errorCode_ = 0;
};

}  // namespace tw
