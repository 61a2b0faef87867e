/*
 * Turns finished polls into loss and round-trip figures and a degraded flag that does not flicker
 * around its thresholds. Record feeds two windows, one of all polls and one of answered round
 * trips, then moves the flag by one of two tests, chosen by its current value. Loss and Median
 * compute from the windows on request, and LossLine formats a summary as text.
 */
#include "tray/LinkQuality.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Utf.h"

namespace tw {

int32_t LossSummary::LossPercent() const {
    if (Polls == 0) {
        return 0;
    }
    // Doubling both sides adds the half in integers: 1 lost of 8 gives 208 / 16 = 13, for 12.5%.
    return static_cast<int32_t>((int64_t{Lost} * 200 + Polls) / (int64_t{Polls} * 2));
}

LossSummary Summarize(std::span<const PollSample> samples) {
    LossSummary summary;
    int64_t total = 0;
    for (const PollSample& sample : samples) {
        ++summary.Polls;
        if (!sample.Answered) {
            ++summary.Lost;
            continue;
        }
        // Polls already counts this sample, so 1 means the first answer, which must seed both
        // bounds; the initial 0 would otherwise stay the minimum.
        if (summary.Answered() == 1) {
            summary.MinMs = summary.MaxMs = sample.RoundTripMs;
        } else {
            summary.MinMs = std::min(summary.MinMs, sample.RoundTripMs);
            summary.MaxMs = std::max(summary.MaxMs, sample.RoundTripMs);
        }
        total += sample.RoundTripMs;
    }
    if (const int64_t answered = summary.Answered(); answered > 0) {
        summary.AvgMs = static_cast<int32_t>((total * 2 + answered) / (answered * 2));
    }
    return summary;
}

namespace {

// Reorders the caller's storage, so callers pass a copy. Four values give index 1, five give index
// 2.
std::optional<int32_t> MedianInPlace(std::span<int32_t> roundTrips) {
    if (roundTrips.empty()) {
        return std::nullopt;
    }
    std::sort(roundTrips.begin(), roundTrips.end());
    return roundTrips[(roundTrips.size() - 1) / 2];
}

}  // namespace

std::optional<int32_t> MedianMs(std::span<const int32_t> roundTrips) {
    std::vector<int32_t> sorted(roundTrips.begin(), roundTrips.end());
    return MedianInPlace(sorted);
}

LinkQuality::LinkQuality(QualityThresholds thresholds) : thresholds_(thresholds) {}

void LinkQuality::Record(PollSample sample) {
    lost_ += sample.Answered ? 0 : 1;
    // The sample pushed out takes its loss with it, which keeps lost_ equal to the silent polls in
    // recent_ without a recount.
    if (const std::optional<PollSample> oldest = recent_.Push(sample);
        oldest && !oldest->Answered) {
        --lost_;
    }
    // A silent poll leaves the median window alone, so the median can rest on answers older than
    // the loss window.
    if (sample.Answered) {
        answered_.Push(sample.RoundTripMs);
    }
    // The state needs only the counts and the median.
    LossSummary loss;
    loss.Polls = static_cast<int32_t>(recent_.Size());
    loss.Lost = lost_;
    const std::optional<int32_t> median = Median();
    if (!degraded_) {
        degraded_ = AboveEnter(loss, median);
    } else {
        degraded_ = !BelowLeave(loss, median);
    }
}

LossSummary LinkQuality::Loss() const {
    std::array<PollSample, kLossWindow> samples{};
    const size_t count = recent_.CopyTo(samples);
    return Summarize(std::span<const PollSample>(samples.data(), count));
}

std::optional<int32_t> LinkQuality::Median() const {
    std::array<int32_t, kMedianWindow> roundTrips{};
    const size_t count = answered_.CopyTo(roundTrips);
    // Only the filled part is sorted; the unused zeros would pull the median down.
    return MedianInPlace(std::span<int32_t>(roundTrips.data(), count));
}

bool LinkQuality::AboveEnter(const LossSummary& loss, std::optional<int32_t> median) const {
    const bool slow = thresholds_.SlowMs > 0 && median && *median > thresholds_.SlowMs;
    // Compared on the counts, not on the rounded percentage.
    const bool lossy = thresholds_.LossPercent > 0 && loss.Polls > 0 &&
                       int64_t{loss.Lost} * 100 >= int64_t{thresholds_.LossPercent} * loss.Polls;
    return slow || lossy;
}

bool LinkQuality::BelowLeave(const LossSummary& loss, std::optional<int32_t> median) const {
    // With SlowMs 100, a median of 80 clears and 81 does not.
    const bool fast = thresholds_.SlowMs == 0 || !median ||
                      int64_t{*median} * 5 <= int64_t{thresholds_.SlowMs} * 4;
    const bool whole = thresholds_.LossPercent == 0 ||
                       int64_t{loss.Lost} * 200 <= int64_t{thresholds_.LossPercent} * loss.Polls;
    return fast && whole;
}

std::u16string LossLine(const LossSummary& loss) {
    if (loss.Polls == 0) {
        return u"Потери: нет данных";
    }
    std::u16string line =
        u"Потери: " + DecimalText(loss.LossPercent()) + u"% из " + DecimalText(loss.Polls);
    if (loss.Answered() > 0) {
        line += u", " + DecimalText(loss.MinMs) + u"/" + DecimalText(loss.AvgMs) + u"/" +
                DecimalText(loss.MaxMs) + u" мс";
    }
    return line;
}

}  // namespace tw
