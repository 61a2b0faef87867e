#pragma once
// The polls of a graph's span aggregated as they are read: a fixed number of buckets per span,
// each holding counts, the round trips' range and median and its latest poll, plus the
// span's outages. Memory stays the same whatever the number of polls.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "tray/History.h"
#include "tray/LinkQuality.h"

namespace tw {

// Buckets per span: finer than any window is wide, so a pixel column holds whole buckets.
inline constexpr int64_t kGraphBuckets = 2400;
// The outages kept in full; older ones are only counted.
inline constexpr size_t kKeptOutages = 3;

struct GraphSettings {
    // The time from one poll's start to the next one's when nothing waits.
    int64_t IntervalMs = 30000;
    // Two polls further apart than this have a gap between them: the program was not
    // running, or the computer slept.
    int64_t GapMs = 90000;
    // The program's thresholds; without any, no span is degraded.
    QualityThresholds Thresholds;
};

// What the link was after a poll, lasting until the next one.
enum class PollState : uint8_t { None, Answered, Degraded, Lost, Unresolved };

struct GraphBucket {
    int64_t FirstMs = 0;  // its earliest poll
    int32_t Polls = 0;
    int32_t Answered = 0;
    int32_t Lost = 0;        // echoes sent, no answer
    int32_t Unresolved = 0;  // the address did not resolve: no echo sent
    int32_t Degraded = 0;    // answered while rated degraded
    int32_t OutageStarts = 0;
    int32_t MinMs = 0, MaxMs = 0, MedianMs = 0;
    int64_t SumMs = 0;
    // A gap, a silence or an unresolved poll breaks the line in this bucket.
    bool Breaks = false;
    // Its latest poll and the state it left.
    HistoryRow Last;
    PollState LastState = PollState::None;
};

struct GraphOutage {
    int64_t StartMs = 0;
    int64_t EndMs = 0;
    // Still going on at the last poll: EndMs is that poll's time.
    bool Ongoing = false;
    bool operator==(const GraphOutage&) const = default;
};

class GraphColumns {
public:
    // Buckets for `spanMs` ending at or after `fromMs + spanMs`.
    GraphColumns(int64_t spanMs, int64_t fromMs, const GraphSettings& settings);

    // One more poll, in the order the history holds them; rated with the program's rule.
    void Add(const HistoryRow& sample);
    // The same with the rating given.
    void Add(const HistoryRow& sample, bool degraded);

    int64_t SpanMs() const { return spanMs_; }
    int64_t BucketMs() const { return bucketMs_; }
    // The buckets, oldest first; bucket i starts at FirstBucketMs() + i * BucketMs().
    const std::deque<GraphBucket>& Buckets() const { return buckets_; }
    int64_t FirstBucketMs() const { return base_ * bucketMs_; }
    // The latest poll before the buckets, whose state lasts into them.
    const std::optional<GraphBucket>& Before() const { return before_; }
    // The median of bucket `index`, the open one's worked out now.
    int32_t MedianOf(size_t index) const;
    // The last kKeptOutages outages, oldest first.
    const std::deque<GraphOutage>& Outages() const { return outages_; }
    int64_t LastMs() const { return lastMs_; }
    bool Empty() const { return !any_; }

private:
    // The index in buckets_ of the bucket for `timeMs`, -1 before them.
    int64_t BucketFor(int64_t timeMs);
    void CloseOpenBucket();
    void TrackOutage(const HistoryRow& sample, PollState state, bool gap);

    int64_t spanMs_;
    int64_t bucketMs_;
    GraphSettings settings_;
    LinkQuality quality_;
    int64_t base_;  // index of the first bucket on the grid of BucketMs
    std::deque<GraphBucket> buckets_;
    std::optional<GraphBucket> before_;
    std::deque<GraphOutage> outages_;
    // The round trips of the bucket being filled, for its median.
    int64_t openIndex_ = -1;
    std::vector<int32_t> openValues_;
    bool any_ = false;
    int64_t lastMs_ = 0;
    PollState lastState_ = PollState::None;
};

}  // namespace tw
