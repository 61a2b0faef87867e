#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

// The graph window: what the core opened it with, and the user's doings when the test says.
class FakeGraphWindow final : public IGraphWindow {
public:
    struct Opening {
        std::u16string Title;
        std::vector<std::u16string> Spans;
        int32_t Chosen = 0;
        bool WasOpen = false;
    };
    void Open(const std::u16string& title, const std::vector<std::u16string>& spans, int32_t chosen,
              GraphWindowEvents events) override {
        Openings.push_back({title, spans, chosen, open_});
        if (!open_) {
            Events = std::move(events);
            open_ = true;
        }
    }
    bool IsOpen() const override { return open_; }
    void Invalidate() override {
        if (open_) {
            ++Invalidations;
        }
    }
    void Close() override {
        open_ = false;
        ++Closes;
    }
    // The user closes the window (Escape or its close button).
    void UserCloses() {
        open_ = false;
        if (Events.Closed) {
            Events.Closed();
        }
    }
    GraphScene Paint(int32_t width = 640, int32_t height = 400) {
        return Events.Scene(GraphCanvas{width, height});
    }

    std::vector<Opening> Openings;
    GraphWindowEvents Events;
    int Invalidations = 0;
    int Closes = 0;

private:
    bool open_ = false;
};

}  // namespace tw::test
