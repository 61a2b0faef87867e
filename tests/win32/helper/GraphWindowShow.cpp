// Shows the graph window with the layer test's fixed scene, so that a test outside Wine
// can look at it on the X display and use it with the real mouse and keyboard:
//
//   tw_win32_graph_show
//       opens the window; once it has painted, prints where its plot is on the screen
//       (plot: left top right bottom) and each span button (button: left top right bottom
//       caption), then "shown"; "span: N" for each span chosen, "closed" when the window
//       closed, and ends with status 0.
//
// Texts are printed as UTF-8, one "name: value" line each.

#include <cstdio>
#include <string>

#include "../layer/GraphTestScene.h"
#include "platform/Utf.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32GraphWindow.h"

namespace {

using namespace tw::win32;

void PrintRect(const char* name, RECT rect, const std::wstring& text = {}) {
    std::printf("%s: %ld %ld %ld %ld%s%s\n", name, rect.left, rect.top, rect.right, rect.bottom,
                text.empty() ? "" : " ", tw::Utf16ToUtf8(FromWide(text)).c_str());
    std::fflush(stdout);
}

RECT OnScreen(HWND window, RECT rect) {
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

int wmain() {
    auto hidden = std::make_shared<HiddenWindow>();
    Win32GraphWindow graph(hidden);
    Win32EventLoop loop;
    bool painted = false;
    tw::GraphWindowEvents events;
    events.Scene = [&](const tw::GraphCanvas&) {
        if (!painted) {
            painted = true;
            // Told once the paint is on the screen, not while it is being drawn.
            PostMessageW(hidden->Handle(), WM_APP + 60, 0, 0);
        }
        return graphtest::FixedScene();
    };
    events.SpanChosen = [](int32_t index) {
        std::printf("span: %d\n", static_cast<int>(index));
        std::fflush(stdout);
    };
    events.Closed = [&] {
        std::printf("closed\n");
        std::fflush(stdout);
        loop.Quit();
    };
    hidden->On(WM_APP + 60, [&](WPARAM, LPARAM) -> LRESULT {
        HWND window = graph.Window();
        PrintRect("plot", OnScreen(window, graph.PlotRect()));
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT rect{};
            GetWindowRect(child, &rect);
            wchar_t text[256] = {};
            GetWindowTextW(child, text, 256);
            PrintRect("button", rect, text);
        }
        std::printf("shown\n");
        std::fflush(stdout);
        return 0;
    });
    graph.Open(graphtest::kTitle, graphtest::kSpans, 0, std::move(events));
    Win32EventLoop::Run(*hidden);
    return 0;
}
