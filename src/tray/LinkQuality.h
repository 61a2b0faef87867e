#pragma once
// How well the link has answered lately: the loss and round trips over a sliding window of
// finished polls, and the degraded state that /Slow and /Loss ask for. Portable and free
// of the form, so anything that shows the link's quality (the tooltip, a graph) can share
// the same arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tw {

// The polls the loss is taken over, and the answered polls the median is taken over.
inline constexpr size_t kLossWindow = 20;
inline constexpr size_t kMedianWindow = 5;

// One finished poll that counts: the host answered (with its round trip) or stayed silent.
// A poll that could not resolve the address, or that was dropped across a sleep, is no
// sample.
struct PollSample {
    bool Answered = false;
    int32_t RoundTripMs = 0;
    bool operator==(const PollSample&) const = default;
};

// The loss and round trips of a run of samples.
struct LossSummary {
    int32_t Polls = 0;
    int32_t Lost = 0;
    // Of the answered samples; all 0 when none answered.
    int32_t MinMs = 0;
    int32_t AvgMs = 0;  // rounded half up
    int32_t MaxMs = 0;
    bool operator==(const LossSummary&) const = default;

    int32_t Answered() const { return Polls - Lost; }
    // Rounded half up; 0 when there are no polls.
    int32_t LossPercent() const;
};

LossSummary Summarize(std::span<const PollSample> samples);

// The median of `roundTrips`; of an even count the lower of the two middle ones, so that one
// slow answer among two does not count as a slow link. Nothing when empty.
std::optional<int32_t> MedianMs(std::span<const int32_t> roundTrips);

// The thresholds of the degraded state; 0 switches one off.
struct QualityThresholds {
    int32_t SlowMs = 0;
    int32_t LossPercent = 0;
};

// The last N values, kept in place: a graph replays the quality of every poll of its span,
// so a window never goes to the heap.
template <typename T, size_t N>
class RecentWindow {
public:
    // Adds `value`; the oldest one, when the window was full, is pushed out and returned.
    std::optional<T> Push(const T& value) {
        if (size_ < N) {
            items_[(start_ + size_++) % N] = value;
            return std::nullopt;
        }
        const T oldest = items_[start_];
        items_[start_] = value;
        start_ = (start_ + 1) % N;
        return oldest;
    }
    size_t Size() const { return size_; }
    // The values oldest first, into `out`; returns how many.
    size_t CopyTo(std::array<T, N>& out) const {
        for (size_t i = 0; i < size_; ++i) {
            out[i] = items_[(start_ + i) % N];
        }
        return size_;
    }

private:
    std::array<T, N> items_{};
    size_t start_ = 0;
    size_t size_ = 0;
};

// The degraded state with its hysteresis. Degraded when the median round trip of the last
// kMedianWindow answered polls is above SlowMs, or when the loss over the last kLossWindow
// polls reaches LossPercent. Well again only when every threshold that is set is cleared
// with a margin: the median at most four fifths of SlowMs and the loss at most half of
// LossPercent. A link hovering at a threshold thus stays in the state it reached.
class LinkQuality {
public:
    explicit LinkQuality(QualityThresholds thresholds = {});

    // A finished poll that counts.
    void Record(PollSample sample);

    LossSummary Loss() const;
    std::optional<int32_t> Median() const;
    bool Degraded() const { return degraded_; }
    const QualityThresholds& Thresholds() const { return thresholds_; }

private:
    bool AboveEnter(const LossSummary& loss, std::optional<int32_t> median) const;
    bool BelowLeave(const LossSummary& loss, std::optional<int32_t> median) const;

    QualityThresholds thresholds_;
    RecentWindow<PollSample, kLossWindow> recent_;
    int32_t lost_ = 0;  // of recent_
    RecentWindow<int32_t, kMedianWindow> answered_;
    bool degraded_ = false;
};

// The tooltip's line for `loss`, e.g. "Потери: 5% из 20, 3/4/9 мс".
std::u16string LossLine(const LossSummary& loss);

}  // namespace tw
