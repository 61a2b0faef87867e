// The graph's opening on a full history: from the menu's command (the history read, the
// window made and shown) to the first picture of the scene flushed to the display, against
// reading that file's last 24 h of lines alone, and against the toolkit's own floor, a bare
// window of the same size made, shown and painted once, in the same run.
//
// Usage: tw_graph_bench HISTORY_FILE [ROUNDS]   (on a display: DISPLAY or offscreen)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/PosixFileAppender.h"
#include "platform/qt/QtBackgroundWork.h"
#include "platform/qt/QtGraphWindow.h"
#include "tray/History.h"
#include "tray/HistoryGraph.h"
#include "tray/HistoryStream.h"

namespace {

// Sees the canvas's paint events go by, and when the first came on `clock`.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (paints == 0 && clock != nullptr) {
                firstMs = static_cast<double>(clock->nsecsElapsed()) / 1e6;
            }
            // The first paint with the history read is the graph drawn.
            if (drawnMs < 0 && clock != nullptr && (!ready || ready())) {
                drawnMs = static_cast<double>(clock->nsecsElapsed()) / 1e6;
            }
            ++paints;
        }
        return false;
    }
    int paints = 0;
    const QElapsedTimer* clock = nullptr;
    double firstMs = 0;
    double drawnMs = -1;
    std::function<bool()> ready;
};

tw::GraphNow Now() {
    const int64_t utc = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::time_t seconds = static_cast<std::time_t>(utc / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {utc, static_cast<int32_t>(local.tm_gmtoff / 60)};
}

// Runs the loop until `watch` has seen a paint; the milliseconds since `clock` started.
double UntilPainted(const PaintWatch& watch, const QElapsedTimer& clock) {
    // The paint happens inside the event processing that delivers the exposure, and is
    // flushed before that returns.
    while (watch.paints == 0 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (watch.paints == 0) {
        std::fputs("nothing was drawn\n", stderr);
        std::exit(1);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What a week on screen costs at every repaint, one each poll: the scene of a 7-day span at
// a 1 s interval, some polls silent and some slow, with the polls rated once when they were
// read (as the window's owner keeps them), against one pass over those polls that only
// takes their highest round trip (the least any scaled drawing must do). The rating itself
// is printed beside it.
void WeekScene(int rounds) {
    constexpr int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
    const tw::GraphNow now = Now();
    std::vector<tw::HistoryRow> week;
    week.reserve(static_cast<size_t>(kWeekMs / 1000));
    for (int64_t i = kWeekMs / 1000; i > 0; --i) {
        const bool answered = i % 97 != 0;
        const int32_t rtt = i % 400 < 8 ? 300 : 3 + static_cast<int32_t>(i % 17);
        week.push_back({now.UtcMs - i * 1000, now.OffsetMinutes, answered, answered ? rtt : 0,
                        answered ? 0 : 11010, 1});
    }
    tw::GraphSettings settings;
    settings.IntervalMs = 1000 + 500;
    settings.GapMs = 2 * settings.IntervalMs + 5000;
    settings.Thresholds = {150, 30};
    const tw::GraphView view{748, 390, kWeekMs, now.UtcMs, now.OffsetMinutes};
    std::vector<double> scenes;
    std::vector<double> passes;
    std::vector<double> ratings;
    size_t drawn = 0;
    int32_t highest = 0;
    tw::GraphQuality quality(settings);
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        quality.Replay(week);
        ratings.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        drawn += tw::BuildGraphScene(week, quality.Degraded(), view, settings).Rects.size();
        scenes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        for (const tw::HistoryRow& sample : week) {
            highest = std::max(highest, sample.Answered ? sample.RoundTripMs : 0);
        }
        passes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "scene of a 7-day span at 1 s polls (%zu polls): median %.2f ms, one pass over "
        "them %.2f ms, ratio %.1f (%zu rects, highest %d ms); rating them once when read: "
        "%.2f ms\n",
        week.size(), Median(scenes), Median(passes), Median(scenes) / Median(passes),
        drawn / static_cast<size_t>(rounds), highest, Median(ratings));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tw_graph_bench HISTORY_FILE [ROUNDS]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    // The history is opened through the platform's files, as the program opens it.
    tw::PlatformPorts ports;
    ports.Files = std::make_shared<tw::posix::PosixFileAppender>();
    tw::InstallPlatform(std::move(ports));
    const std::u16string path = QString::fromLocal8Bit(argv[1]).toStdU16String();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    tw::GraphSettings settings;
    settings.IntervalMs = 30000;
    settings.GapMs = 2 * settings.IntervalMs + 5000;
    settings.Thresholds = {150, 30};

    std::vector<double> opened;
    std::vector<double> shown;   // the command returned: the reading, the window made and shown
    std::vector<double> asked;   // the first paint event arrived
    std::vector<double> scenes;  // the scene worked out once more, alone
    std::vector<double> readAlone;
    std::vector<double> bare;
    size_t samples = 0;
    size_t readSamples = 0;
    int32_t span = 0;
    // The program's own worker, as the tray reads the history with.
    const auto reader = std::make_shared<tw::qt::QtBackgroundWork>();
    for (int round = 0; round < rounds; ++round) {
        // The floor: the reading of the day's lines, nothing drawn.
        {
            QElapsedTimer clock;
            clock.start();
            const tw::GraphNow now = Now();
            // The graph's own reading, the day's polls only kept (it gives a few before).
            const int64_t from = now.UtcMs - tw::kGraphSpans[2].Ms;
            std::vector<tw::HistoryRow> day;
            tw::StreamHistory(path, tw::OpenHistoryFile, {from, now.UtcMs, 0},
                              [&day, from](const tw::HistoryRow& sample) {
                                  if (sample.TimeMs >= from) {
                                      day.push_back(sample);
                                  }
                              });
            readAlone.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            readSamples = day.size();
        }
        // The command: the graph opens on its default span, a day.
        {
            tw::qt::QtGraphWindow window;
            tw::HistoryGraph graph(path, tw::OpenHistoryFile, settings, Now,
                                   u"Tarnwell watch — график", reader);
            PaintWatch watch;
            watch.ready = [&graph] { return !graph.Reading(); };
            QElapsedTimer clock;
            clock.start();
            graph.Open(window);
            shown.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            watch.clock = &clock;
            QWidget* canvas =
                window.Window()->findChild<QWidget*>(QStringLiteral("tarnwell-graph-canvas"));
            canvas->installEventFilter(&watch);
            UntilPainted(watch, clock);
            while (watch.drawnMs < 0 && clock.elapsed() < 20000) {
                QCoreApplication::processEvents(
                    QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            }
            opened.push_back(watch.drawnMs);
            asked.push_back(watch.firstMs);
            span = graph.Chosen();
            QElapsedTimer sceneClock;
            sceneClock.start();
            const tw::GraphScene scene = graph.Scene({canvas->width(), canvas->height()});
            scenes.push_back(static_cast<double>(sceneClock.nsecsElapsed()) / 1e6);
            if (scene.Lines.empty()) {
                std::fputs("the scene has no series\n", stderr);
                return 1;
            }
            samples = 0;
            if (graph.Columns() != nullptr) {
                for (const tw::GraphBucket& bucket : graph.Columns()->Buckets()) {
                    samples += static_cast<size_t>(bucket.Polls);
                }
            }
            if (samples == 0) {
                std::fputs("the graph read no polls\n", stderr);
                return 1;
            }
            graph.Close();
            QCoreApplication::processEvents();
        }
        // The toolkit's floor: a window of the graph's size, nothing in it.
        {
            PaintWatch watch;
            QElapsedTimer clock;
            clock.start();
            QWidget window;
            window.installEventFilter(&watch);
            window.resize(760, 560);
            window.show();
            bare.push_back(UntilPainted(watch, clock));
        }
        QCoreApplication::processEvents();
    }
    const double open = Median(opened);
    const double read = Median(readAlone);
    const double window = Median(bare);
    std::printf(
        "history: %s, %zu polls in the span the graph opened on (%s), %zu in the day "
        "read alone\n",
        argv[1], samples,
        QString::fromStdU16String(tw::kGraphSpans[span].Caption).toUtf8().constData(), readSamples);
    std::printf("menu command to graph drawn (read on the worker, painted): median %.2f ms\n",
                open);
    std::printf("reading the last 24 h of lines alone: median %.2f ms\n", read);
    std::printf("a bare window of that size made, shown and painted: median %.2f ms\n", window);
    std::printf("first opening of the run (cold): %.2f ms\n", opened.front());
    std::printf("ratio to the reading alone: %.2f (aim <= 2)\n", open / read);
    std::printf("ratio to the bare window: %.2f (aim <= 1.5)\n", open / window);
    WeekScene(std::max(3, rounds / 3));
    std::printf(
        "of the command: returned (reading, window made and shown) %.2f ms, first paint asked "
        "at %.2f ms, the scene alone %.2f ms\n",
        Median(shown), Median(asked), Median(scenes));
    return 0;
}
