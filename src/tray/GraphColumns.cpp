/*
 * Folds polls one by one into time buckets of equal width, kept in a sliding window. Add rates a
 * poll, updates the outage list, then finds its bucket through BucketFor, which slides the window
 * and closes the bucket being filled when a new one begins. Position i in buckets_ stands for grid
 * index base_ + i, so the two must move together.
 */
#include "tray/GraphColumns.h"

#include <algorithm>

namespace tw {

namespace {

// Rounds down below zero too, where plain division would round up: -2500 by 1000 gives -3, not -2.
// `by` must be positive.
int64_t FloorDiv(int64_t value, int64_t by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

// Works on a copy because nth_element reorders it. An even count takes the lower middle: 10, 20,
// 30, 40 give index 1, so 20.
int32_t LowerMedian(std::vector<int32_t> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

// A day of 86400000 ms gets buckets of 36000 ms; a span under 2400 ms still gets 1 ms. base_ is
// worked out from bucketMs_, so bucketMs_ must stay declared before it.
GraphColumns::GraphColumns(int64_t spanMs, int64_t fromMs, const GraphSettings& settings)
    : spanMs_(std::max<int64_t>(spanMs, 1)),
      bucketMs_(std::max<int64_t>(spanMs_ / kGraphBuckets, 1)),
      settings_(settings),
      quality_(settings.Thresholds),
      base_(FloorDiv(fromMs, bucketMs_)) {}

void GraphColumns::Add(const HistoryRow& sample) {
    // The quality windows start afresh after a gap, as in a program started again.
    if (any_ && sample.TimeMs - lastMs_ > settings_.GapMs) {
        quality_ = LinkQuality(settings_.Thresholds);
    }
    // An unresolved poll sent no echo, so it adds nothing to the rating.
    if (sample.Tries > 0) {
        quality_.Record({sample.Answered, sample.RoundTripMs});
    }
    Add(sample, quality_.Degraded());
}

void GraphColumns::Add(const HistoryRow& sample, bool degraded) {
    // Without thresholds the rating passed in is ignored.
    const bool rated = settings_.Thresholds.SlowMs > 0 || settings_.Thresholds.LossPercent > 0;
    PollState state = PollState::Answered;
    if (sample.Tries == 0) {
        state = PollState::Unresolved;
    } else if (!sample.Answered) {
        state = PollState::Lost;
    } else if (rated && degraded) {
        state = PollState::Degraded;
    }
    // Compares with the previous poll, so lastMs_ and lastState_ may change only at the end.
    const bool gap = any_ && sample.TimeMs - lastMs_ > settings_.GapMs;
    TrackOutage(sample, state, gap);
    if (const int64_t index = BucketFor(sample.TimeMs); index >= 0) {
        GraphBucket* bucket = &buckets_[static_cast<size_t>(index)];
        const bool fresh = bucket->Polls == 0;
        if (fresh || sample.TimeMs < bucket->FirstMs) {
            bucket->FirstMs = sample.TimeMs;
        }
        ++bucket->Polls;
        if (gap || state == PollState::Lost || state == PollState::Unresolved) {
            bucket->Breaks = true;
        }
        switch (state) {
            case PollState::Lost:
                ++bucket->Lost;
                // Counts the first lost poll of a run only. A run that continues into later
                // buckets is not counted again, but a gap starts a new one.
                if (lastState_ != PollState::Lost || gap) {
                    ++bucket->OutageStarts;
                }
                break;
            case PollState::Unresolved: ++bucket->Unresolved; break;
            // A degraded poll was answered, so it counts there as well.
            case PollState::Degraded: ++bucket->Degraded; [[fallthrough]];
            case PollState::Answered:
                if (bucket->Answered == 0) {
                    bucket->MinMs = bucket->MaxMs = sample.RoundTripMs;
                } else {
                    bucket->MinMs = std::min(bucket->MinMs, sample.RoundTripMs);
                    bucket->MaxMs = std::max(bucket->MaxMs, sample.RoundTripMs);
                }
                ++bucket->Answered;
                bucket->SumMs += sample.RoundTripMs;
                if (index + base_ == openIndex_) {
                    openValues_.push_back(sample.RoundTripMs);
                } else {
                    // Late into a closed bucket (a clock set back): its median stays.
                    bucket->MedianMs =
                        bucket->Answered == 1 ? sample.RoundTripMs : bucket->MedianMs;
                }
                break;
            case PollState::None: break;
        }
        if (fresh || sample.TimeMs >= bucket->Last.TimeMs) {
            bucket->Last = sample;
            bucket->LastState = state;
        }
    } else if (!before_ || sample.TimeMs >= before_->Last.TimeMs) {
        // Carries only a time and a state, no lost or degraded counts, so just the state's
        // duration can reach into the window.
        GraphBucket carried;
        carried.FirstMs = sample.TimeMs;
        carried.Polls = 1;
        carried.Last = sample;
        carried.LastState = state;
        before_ = carried;
    }
    any_ = true;
    lastMs_ = sample.TimeMs;
    lastState_ = state;
}

int64_t GraphColumns::BucketFor(int64_t timeMs) {
    const int64_t index = FloorDiv(timeMs, bucketMs_);
    if (index < base_) {
        return -1;
    }
    // A span and a bucket more is all that is kept; what falls out carries its state.
    const auto kept = static_cast<int64_t>(kGraphBuckets) + 1;
    if (index - base_ >= kept) {
        // With base_ 0 and index 2401, newBase is 1: one bucket leaves and 2401 remain.
        const int64_t newBase = index - kept + 1;
        while (!buckets_.empty() && base_ < newBase) {
            if (buckets_.front().Polls > 0) {
                before_ = buckets_.front();
            }
            buckets_.pop_front();
            ++base_;
        }
        // Set directly, because after a long pause the deque runs empty before base_ gets this
        // far.
        base_ = newBase;
    }
    while (static_cast<int64_t>(buckets_.size()) <= index - base_) {
        buckets_.emplace_back();
    }
    // A bucket is filled in one go but for polls of a clock set back, which join a closed
    // one without moving its median.
    if (index != openIndex_ && buckets_[static_cast<size_t>(index - base_)].Polls == 0) {
        CloseOpenBucket();
        openIndex_ = index;
    }
    return index - base_;
}

void GraphColumns::CloseOpenBucket() {
    // The open bucket may already have left the window; its values are then dropped.
    if (openIndex_ >= base_ && openIndex_ - base_ < static_cast<int64_t>(buckets_.size()) &&
        !openValues_.empty()) {
        buckets_[static_cast<size_t>(openIndex_ - base_)].MedianMs = LowerMedian(openValues_);
    }
    openValues_.clear();
    openIndex_ = -1;
}

int32_t GraphColumns::MedianOf(size_t index) const {
    if (static_cast<int64_t>(index) + base_ == openIndex_ && !openValues_.empty()) {
        return LowerMedian(openValues_);
    }
    return buckets_[index].MedianMs;
}

void GraphColumns::TrackOutage(const HistoryRow& sample, PollState state, bool gap) {
    if (!outages_.empty() && outages_.back().Ongoing) {
        GraphOutage& outage = outages_.back();
        // A last silent poll at 100 s, an interval of 30 s and the next poll at 500 s end the
        // outage at 130 s.
        if (gap) {
            // Nothing is known after the last silent poll but its interval.
            outage.EndMs = std::min(outage.EndMs + settings_.IntervalMs, sample.TimeMs);
            outage.Ongoing = false;
        } else if (state != PollState::Lost) {
            outage.EndMs = sample.TimeMs;
            outage.Ongoing = false;
        } else {
            outage.EndMs = std::max(outage.EndMs, sample.TimeMs);
            return;
        }
    }
    // Also reached right after a gap closed an outage, so a lost poll behind the gap opens a new
    // one.
    if (state == PollState::Lost) {
        outages_.push_back({sample.TimeMs, sample.TimeMs, true});
        if (outages_.size() > kKeptOutages) {
            outages_.pop_front();
        }
    }
}

}  // namespace tw
