/*
 * Runs handlers behind a catch-all and reports what they throw. One flag, gEnding, is shared by
 * both entry points: once it is set they return without calling anything, until new handlers are
 * installed.
 */
#include "platform/qt/EventGuard.h"

namespace tw::qt {

namespace {
std::function<void()> gReport;
std::function<void()> gEnd;
bool gEnding = false;

void Report() {
    if (gReport) {
        gReport();  // reads the error being handled
    }
}

void End() {
    gEnding = true;
    if (gEnd) {
        gEnd();
    }
}
}  // namespace

void SetUncaughtErrorHandler(std::function<void()> report, std::function<void()> end) {
    gReport = std::move(report);
    gEnd = std::move(end);
    gEnding = false;
}

void RunGuarded(const std::function<void()>& handler) {
    if (gEnding) {
        return;
    }
    try {
        handler();
    } catch (...) {
        // Set before the report, which may run an event loop of its own: events arriving during it
        // then find the guard shut.
        gEnding = true;
        Report();
        End();
    }
}

void ReportUnlessResolved(const std::function<void()>& raise,
                          const std::function<bool()>& resolved) {
    if (gEnding) {
        return;
    }
    try {
        raise();
    } catch (...) {
        Report();
        if (!resolved()) {
            End();
        }
    }
}

}  // namespace tw::qt
