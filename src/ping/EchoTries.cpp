/*
 * Counts the attempts of one poll and keeps the latest outcome: the caller alternates Next and
 * Record until Next returns false, then Fill copies the state out.
 */
#include "ping/EchoTries.h"

#include "ping/CPing.h"

namespace tw {

EchoTries::EchoTries(int32_t tries, std::shared_ptr<const std::atomic<bool>> abandoned)
    : tries_(tries), triesLeft_(tries), abandoned_(std::move(abandoned)) {}

bool EchoTries::Next() {
    // The first attempt is always made; later ones only while tries remain.
    if (started_ && (triesLeft_ <= 0 || (abandoned_ && abandoned_->load()))) {
        return false;
    }
    started_ = true;
    --triesLeft_;
    // With 3 tries, the first call leaves 2 and counts 1.
    triesUsed_ = tries_ - triesLeft_;
    return true;
}

void EchoTries::Record(const EchoReply& reply) {
    if (reply.Status == kIpSuccess) {
        iconIndex_ = kIconAnswering;
        roundTripTime_ = reply.RoundTripTime;
        errorCode_ = 0;
        // An answer uses up the remaining tries, so Next stops while triesUsed_ keeps its count.
        triesLeft_ = 0;
    } else {
        iconIndex_ = kIconSilent;
        roundTripTime_ = 0;
        errorCode_ = reply.Status;
    }
}

void EchoTries::Fill(PollResult& result) const {
    result.IconIndex = iconIndex_;
    result.RoundTripTime = roundTripTime_;
    result.TriesUsed = triesUsed_;
    result.ErrorCode = errorCode_;
}

}  // namespace tw
