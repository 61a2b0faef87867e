#pragma once
// The history graph's owner: it reads the history (on a worker) when the window opens,
// aggregated for the span shown, and keeps it current as polls finish.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/BackgroundWork.h"
#include "platform/GraphWindow.h"
#include "tray/GraphColumns.h"
#include "tray/GraphScene.h"
#include "tray/History.h"
#include "tray/LinkQuality.h"

namespace tw {

// The link's quality as the program judged it after each of `samples` (oldest first),
// one flag each: degraded or not. The quality windows start again after a gap, as they did
// in the program that was started again. A poll that sent no echo keeps the state before it.
class GraphQuality {
public:
    explicit GraphQuality(const GraphSettings& settings);
    // Judges `samples` from the start.
    void Replay(std::span<const HistoryRow> samples);
    // Judges one more poll after the last one judged.
    void Append(const HistoryRow& sample);
    // Forgets the first `count` flags: their polls left the samples.
    void DropFirst(size_t count);
    const std::vector<uint8_t>& Degraded() const { return degraded_; }

private:
    GraphSettings settings_;
    LinkQuality quality_;
    std::vector<uint8_t> degraded_;
    int64_t lastMs_ = 0;  // of the last poll judged
};

struct GraphNow {
    int64_t UtcMs = 0;
    int32_t OffsetMinutes = 0;
};

// Owns what the graph window shows while it is open.
class HistoryGraph {
public:
    // With `reader`, the history is read on its worker; without one, at once.
    HistoryGraph(std::u16string path, HistoryOpener open, GraphSettings settings,
                 std::function<GraphNow()> now, std::u16string title,
                 std::shared_ptr<IBackgroundWork> reader = nullptr);
    ~HistoryGraph();

    // Opens the window, reading the history, or brings it to the front.
    void Open(IGraphWindow& window);
    // Whether a finished poll is wanted now: only while the window is open, so the caller
    // reads the clock for a sample only then.
    bool TakesPolls() const;
    // A finished poll: kept while the window is open, and the window painted again.
    void PollFinished(const HistoryRow& sample);
    // Closes the window when it is open.
    void Close();

    GraphScene Scene(const GraphCanvas& canvas);
    // The span shown, and whether the user chose it.
    int32_t Chosen() const { return chosen_; }
    bool Reading() const { return reading_; }
    // The polls aggregated for the span shown; nothing while closed.
    const GraphColumns* Columns() const { return columns_.get(); }

private:
    struct Read;
    void Load(int32_t index);
    void Loaded(Read& read);
    void ChooseSpan(int32_t index);
    void Forget();

    std::u16string path_;
    HistoryOpener open_;
    GraphSettings settings_;
    std::function<GraphNow()> now_;
    std::u16string title_;
    std::shared_ptr<IBackgroundWork> reader_;
    IGraphWindow* window_ = nullptr;
    int32_t chosen_ = 0;
    // Kept while the program runs once the user picks a span.
    bool userChose_ = false;
    std::unique_ptr<GraphColumns> columns_;
    bool reading_ = false;
    // A line "PATH: why" for each file of the history that may not be read.
    std::u16string unreadable_;
    // Polls finished while a read runs, added when it ends.
    std::vector<HistoryRow> pending_;
    // Tells a read's continuation whether it is still wanted.
    std::shared_ptr<std::atomic<uint64_t>> generation_;
    int32_t pointerX_ = -1;
};

}  // namespace tw
