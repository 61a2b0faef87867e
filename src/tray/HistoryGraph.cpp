/*
 * Loads the polls of the chosen span into aggregated columns and builds the graph's scene from
 * them. Opening the window or choosing another span starts a read, on the worker if there is one,
 * otherwise within the call. Polls that finish during the read wait in pending_ and are merged
 * once its columns are installed. A shared generation counter ties this together: each new read
 * and each closing raises it, so an outdated read stops early and its result is dropped.
 */
#include "tray/HistoryGraph.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "tray/HistoryStream.h"

namespace tw {

namespace {

// Polls a reading of the history takes from before the span, for the quality windows.
constexpr size_t kWarmUpSamples = kLossWindow;

}  // namespace

GraphQuality::GraphQuality(const GraphSettings& settings)
    : settings_(settings), quality_(settings.Thresholds) {}

void GraphQuality::Replay(std::span<const HistoryRow> samples) {
    // lastMs_ is left as it was: whichever way the first gap test goes, the windows are fresh
    // already.
    quality_ = LinkQuality(settings_.Thresholds);
    degraded_.clear();
    degraded_.reserve(samples.size());
    for (const HistoryRow& sample : samples) {
        Append(sample);
    }
}

void GraphQuality::Append(const HistoryRow& sample) {
    // Before the first poll the windows are fresh already.
    if (sample.TimeMs - lastMs_ > settings_.GapMs) {
        quality_ = LinkQuality(settings_.Thresholds);
    }
    // Moved on even by a poll without an echo, so a run of those does not count as a gap. A clock
    // set back gives a negative difference and resets nothing.
    lastMs_ = sample.TimeMs;
    if (sample.Tries > 0) {
        quality_.Record({sample.Answered, sample.RoundTripMs});
    }
    // One flag for every sample, with an echo or not, so flag i stays the verdict on sample i.
    degraded_.push_back(quality_.Degraded() ? 1 : 0);
}

// The count is capped: 5 asked of 3 flags removes 3. The quality windows keep what the dropped
// polls taught them.
void GraphQuality::DropFirst(size_t count) {
    degraded_.erase(degraded_.begin(), degraded_.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(count, degraded_.size())));
}

// What a read fills in. The work writes here and not into the graph; the continuation hands it
// over afterwards.
struct HistoryGraph::Read {
    std::unique_ptr<GraphColumns> Columns;
    std::u16string Unreadable;
};

HistoryGraph::HistoryGraph(std::u16string path, HistoryOpener open, GraphSettings settings,
                           std::function<GraphNow()> now, std::u16string title,
                           std::shared_ptr<IBackgroundWork> reader)
    : path_(std::move(path)),
      open_(std::move(open)),
      settings_(settings),
      now_(std::move(now)),
      title_(std::move(title)),
      reader_(std::move(reader)),
      generation_(std::make_shared<std::atomic<uint64_t>>(0)) {}

HistoryGraph::~HistoryGraph() = default;

void HistoryGraph::Open(IGraphWindow& window) {
    // An open window only comes to the front; what it shows is current already.
    if (!window.IsOpen() || window_ != &window) {
        window_ = &window;
        // Until the user picks a span, each opening chooses one anew from the age of the oldest
        // poll.
        if (!userChose_) {
            chosen_ = OpeningSpan(OldestHistoryMs(path_, open_), now_().UtcMs);
        }
        Load(chosen_);
    }
    std::vector<std::u16string> captions;
    for (const GraphSpan& span : kGraphSpans) {
        captions.emplace_back(span.Caption);
    }
    GraphWindowEvents events;
    events.Scene = [this](const GraphCanvas& canvas) { return Scene(canvas); };
    events.SpanChosen = [this](int32_t index) { ChooseSpan(index); };
    // The height is ignored, so a purely vertical move costs no repaint.
    events.Pointer = [this](int32_t x, int32_t /*y*/) {
        if (x != pointerX_) {
            pointerX_ = x;
            if (window_) {
                window_->Invalidate();
            }
        }
    };
    // Read again at the next opening: the file has every poll by then.
    events.Closed = [this] { Forget(); };
    window.Open(title_, captions, chosen_, std::move(events));
}

void HistoryGraph::Load(int32_t index) {
    const GraphNow now = now_();
    const int64_t span = kGraphSpans[index].Ms;
    const HistoryQuery query{now.UtcMs - span, now.UtcMs, kWarmUpSamples};
    // A read still running for another span is not wanted any more.
    const uint64_t generation = ++*generation_;
    auto read = std::make_shared<Read>();
    read->Columns = std::make_unique<GraphColumns>(span, query.FromMs, settings_);
    columns_.reset();
    unreadable_.clear();
    pending_.clear();
    // Set before the read starts: without a reader, Loaded runs inside this call and clears it
    // again.
    reading_ = true;
    // Held weakly, so a read does not keep the counter alive: once the graph is gone, lock() gives
    // null and the read counts as unwanted.
    std::weak_ptr<std::atomic<uint64_t>> current = generation_;
    // Copies the path and the opener instead of capturing this, since the work may outlive the
    // graph.
    auto work = [read, query, path = path_, open = open_, current, generation] {
        GraphColumns& columns = *read->Columns;
        StreamHistory(
            path, open, query, [&columns](const HistoryRow& sample) { columns.Add(sample); },
            [current, generation] {
                const auto alive = current.lock();
                return alive && *alive == generation;
            },
            &read->Unreadable);
    };
    // Uses this only after the generation check has passed.
    auto then = [this, read, current, generation] {
        const auto alive = current.lock();
        if (alive && *alive == generation) {
            Loaded(*read);
        }
    };
    if (reader_) {
        reader_->Run(std::move(work), std::move(then));
    } else {
        work();
        then();
    }
}

void HistoryGraph::Loaded(Read& read) {
    columns_ = std::move(read.Columns);
    unreadable_ = std::move(read.Unreadable);
    reading_ = false;
    // The polls finished meanwhile that the file did not have yet.
    const int64_t last = columns_->Empty() ? INT64_MIN : columns_->LastMs();
    for (const HistoryRow& sample : pending_) {
        // A poll may be both in the file and in pending_; the strict comparison keeps it from
        // counting twice. With the file's last poll at 5000, pending polls at 4000 and 5000 are
        // dropped and 6000 is added. Empty columns take them all.
        if (sample.TimeMs > last) {
            columns_->Add(sample);
        }
    }
    pending_.clear();
    pending_.shrink_to_fit();
    if (window_ && window_->IsOpen()) {
        window_->Invalidate();
    }
}

void HistoryGraph::ChooseSpan(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kGraphSpans))) {
        return;
    }
    // Set even when the span is the one already shown, so later openings keep it.
    userChose_ = true;
    if (index != chosen_ || (!columns_ && !reading_)) {
        chosen_ = index;
        Load(index);
    }
    if (window_) {
        window_->Invalidate();
    }
}

bool HistoryGraph::TakesPolls() const {
    // When this holds and no read is running, columns_ is set; PollFinished relies on that.
    return window_ != nullptr && window_->IsOpen() && (columns_ || reading_);
}

void HistoryGraph::PollFinished(const HistoryRow& sample) {
    if (!TakesPolls()) {
        return;
    }
    if (reading_) {
        pending_.push_back(sample);
        return;
    }
    columns_->Add(sample);
    window_->Invalidate();
}

void HistoryGraph::Forget() {
    // Makes a running read stop before its next piece and its continuation do nothing. Loaded will
    // then not clear reading_, so it is cleared here.
    ++*generation_;
    columns_.reset();
    unreadable_.clear();
    reading_ = false;
    pending_.clear();
    pending_.shrink_to_fit();
    pointerX_ = -1;
}

void HistoryGraph::Close() {
    if (window_ && window_->IsOpen()) {
        window_->Close();
    }
    // May repeat what the window's Closed event did; a second run finds everything empty and just
    // raises the counter again. The chosen span survives both.
    Forget();
}

GraphScene HistoryGraph::Scene(const GraphCanvas& canvas) {
    const GraphNow now = now_();
    GraphView view;
    view.Width = canvas.Width;
    view.Height = canvas.Height;
    view.SpanMs = kGraphSpans[chosen_].Ms;
    view.NowMs = now.UtcMs;
    view.NowOffsetMinutes = now.OffsetMinutes;
    view.TextHeight = canvas.TextHeight;
    view.CharWidth = canvas.CharWidth;
    view.PointerX = pointerX_;
    view.Reading = reading_;
    view.Unreadable = unreadable_;
    // During a read, or after closing, empty columns for the same span go through the same
    // builder, with Reading and Unreadable telling it why.
    if (!columns_) {
        const GraphColumns none(view.SpanMs, now.UtcMs - view.SpanMs, settings_);
        return BuildGraphScene(none, view, settings_);
    }
    return BuildGraphScene(*columns_, view, settings_);
}

}  // namespace tw
