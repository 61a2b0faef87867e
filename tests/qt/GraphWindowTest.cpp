// The graph window on the offscreen platform: one window, brought to the front when opened
// again; Escape and the close button tell the core, Close does not; the scene painted as
// given, at the canvas's size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "QtTestApp.h"
#include "platform/qt/QtGraphWindow.h"
#include "tray/HistoryGraph.h"

namespace tw::qt {
namespace {

// The tests take buttons by position in this list, so index 0 is the first label and 3 the last.
// The literal 4 in the button counts is this list's size.
const std::vector<std::u16string> kSpans = {u"10 мин", u"1 ч", u"24 ч", u"7 дней"};

class GraphWindowTest : public ::testing::Test {
protected:
    // Widgets can't be created before a QApplication exists, so it is ensured once, ahead of the
    // first test.
    static void SetUpTestSuite() { testing::EnsureApplication(); }

    // The callbacks capture the fixture and write into its fields, so the fixture must outlive the
    // window they are given to. Each test keeps its QtGraphWindow local, which ends before the
    // fixture does.
    GraphWindowEvents Events() {
        GraphWindowEvents events;
        events.Scene = [this](const GraphCanvas& canvas) {
            // Each request for a scene adds an entry, so a test can clear the list and then read
            // "not empty" as "the scene was asked for again".
            asked.emplace_back(canvas.Width, canvas.Height);
            text = {canvas.TextHeight, canvas.CharWidth};
            return build ? build(canvas) : scene;
        };
        events.Pointer = [this](int32_t x, int32_t y) { pointer.emplace_back(x, y); };
        events.SpanChosen = [this](int32_t index) { chosen.push_back(index); };
        events.Closed = [this] { ++closed; };
        return events;
    }

    // Hidden windows are left out, and so are top-level widgets with another object name, such as
    // the plain one a test puts in front.
    static std::vector<QWidget*> GraphWindows() {
        std::vector<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("tarnwell-graph") && widget->isVisible()) {
                found.push_back(widget);
            }
        }
        return found;
    }

    // Null when the window has no child of that name.
    static QWidget* Canvas(QWidget* window) {
        return window->findChild<QWidget*>(QStringLiteral("tarnwell-graph-canvas"));
    }

    // sendEvent delivers before it returns and doesn't take ownership, so the event can live on
    // the stack and its effect can be checked on the next line.
    static void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }

    // A real key press goes to the widget with the focus, so Escape starts there and has to reach
    // the window's handling from it. The window itself is the target only when nothing in it has
    // the focus.
    static void PressEscape(QWidget* window) {
        Press(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    }

    GraphScene scene;
    // When set, the scene is the core's for the canvas asked.
    std::function<GraphScene(const GraphCanvas&)> build;
    std::vector<std::pair<int32_t, int32_t>> asked;
    // Text height and character width from the latest request only; earlier ones are overwritten.
    std::pair<int32_t, int32_t> text;
    std::vector<std::pair<int32_t, int32_t>> pointer;
    std::vector<int32_t> chosen;
    int closed = 0;
};

TEST_F(GraphWindowTest, OpeningAgainBringsTheOneWindowToTheFrontAndChangesNothingElse) {
    QtGraphWindow graph;
    EXPECT_FALSE(graph.IsOpen());
    graph.Open(u"Tarnwell watch — график: host", kSpans, 2, Events());
    ASSERT_TRUE(graph.IsOpen());
    ASSERT_EQ(GraphWindows().size(), 1u);
    QWidget* window = GraphWindows()[0];
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Tarnwell watch — график: host"));
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    // Index 2 was given to Open, so only the third button may be checked.
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text().toStdU16String(), kSpans[static_cast<size_t>(i)]);
        EXPECT_EQ(buttons[i]->isChecked(), i == 2);
    }

    // Another window in front of it.
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation arrives through the event loop, hence the wait. The graph window must have lost
    // it first, or the later check that Open brings it back would pass without Open doing
    // anything.
    ASSERT_TRUE(testing::Spin([&] { return other.isActiveWindow(); }, 2000));
    EXPECT_FALSE(window->isActiveWindow());

    // Title, labels and index all differ from the first call, so anything taken over from this one
    // would show in the checks below.
    graph.Open(u"Another title", {u"A"}, 0, Events());
    ASSERT_EQ(GraphWindows().size(), 1u);
    EXPECT_EQ(GraphWindows()[0], window);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Tarnwell watch — график: host"));
    EXPECT_EQ(window->findChildren<QPushButton*>().size(), 4);
    EXPECT_TRUE(testing::Spin([&] { return window->isActiveWindow(); }, 2000));
    graph.Close();
}

TEST_F(GraphWindowTest, EscapeAndTheCloseButtonTellTheCoreOnceAndCloseDoesNot) {
    struct Case {
        const char* Name;
        std::function<void(QtGraphWindow&, QWidget*)> Shut;
        int Closed;
    };
    const Case cases[] = {
        {"Escape", [](QtGraphWindow&, QWidget* window) { PressEscape(window); }, 1},
        {"close button", [](QtGraphWindow&, QWidget* window) { window->close(); }, 1},
        {"Close", [](QtGraphWindow& graph, QWidget*) { graph.Close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases run in one fixture, so the count of the case before must not carry over.
        closed = 0;
        QtGraphWindow graph;
        graph.Open(u"t", kSpans, 0, Events());
        ASSERT_EQ(GraphWindows().size(), 1u);
        c.Shut(graph, GraphWindows()[0]);
        EXPECT_FALSE(graph.IsOpen());
        EXPECT_EQ(closed, c.Closed);
        // Nothing happens to a closed window, and it is gone once the loop turns.
        graph.Invalidate();
        // Closing again must not report either: after Escape the count stays 1, after Close it
        // stays 0.
        graph.Close();
        EXPECT_EQ(closed, c.Closed);
        EXPECT_TRUE(testing::Spin([] { return GraphWindows().empty(); }, 2000));
        // It opens anew afterwards.
        graph.Open(u"t", kSpans, 1, Events());
        EXPECT_TRUE(graph.IsOpen());
        graph.Close();
    }
}

TEST_F(GraphWindowTest, AnotherKeyOrEscapeWithAModifierLeavesTheWindowOpen) {
    QtGraphWindow graph;
    graph.Open(u"t", kSpans, 0, Events());
    QWidget* window = GraphWindows().at(0);
    Press(window, Qt::Key_A);
    Press(window, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(graph.IsOpen());
    EXPECT_EQ(closed, 0);
    graph.Close();
}

TEST_F(GraphWindowTest, ASpanButtonReportsItsIndex) {
    QtGraphWindow graph;
    graph.Open(u"t", kSpans, 2, Events());
    const QList<QPushButton*> buttons = GraphWindows().at(0)->findChildren<QPushButton*>();
    buttons[3]->click();
    buttons[0]->click();
    // Only the clicks are reported, in order; index 2, chosen by Open, is not among them.
    EXPECT_EQ(chosen, (std::vector<int32_t>{3, 0}));
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[3]->isChecked());
    graph.Close();
}

TEST_F(GraphWindowTest, TheSceneIsAskedAtTheCanvasSizeAndPaintedAsGiven) {
    scene.Background = 0x0000FF;
    // The rectangles share the edge x = 30: the red one ends at column 29 and the green one starts
    // at 30, so a pixel on either side shows who owns the edge.
    scene.Rects = {{10, 20, 30, 60, 0xFF0000}, {30, 20, 40, 60, 0x00FF00}};
    scene.Lines = {{{{50, 5}, {50, 45}}, 0xFFFF00}};
    QtGraphWindow graph;
    graph.Open(u"t", kSpans, 0, Events());
    QWidget* canvas = Canvas(GraphWindows().at(0));
    ASSERT_NE(canvas, nullptr);
    // Requests made while opening are dropped; grab() paints before it returns, so what follows
    // belongs to this image.
    asked.clear();
    const QImage image = canvas->grab().toImage();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_pair(canvas->width(), canvas->height()));
    // The mask drops the alpha byte, leaving 0xRRGGBB as in the scene's colours.
    auto at = [&](int x, int y) { return image.pixelColor(x, y).rgb() & 0xFFFFFF; };
    EXPECT_EQ(at(5, 5), 0x0000FFu);
    EXPECT_EQ(at(10, 20), 0xFF0000u);  // left and top inclusive
    EXPECT_EQ(at(29, 59), 0xFF0000u);
    EXPECT_EQ(at(30, 59), 0x00FF00u);  // right exclusive
    EXPECT_EQ(at(29, 60), 0x0000FFu);  // bottom exclusive
    EXPECT_EQ(at(50, 5), 0xFFFF00u);
    EXPECT_EQ(at(50, 45), 0xFFFF00u);
    EXPECT_EQ(at(51, 25), 0x0000FFu);  // a pixel wide
    EXPECT_EQ(at(49, 25), 0x0000FFu);

    // Invalidate paints again on the loop, not inside the call.
    asked.clear();
    graph.Invalidate();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(testing::Spin([&] { return !asked.empty(); }, 2000));
    graph.Close();
}

// Ten minutes of answers in 0 ms, a poll every 10 s, as the core draws them.
GraphScene ZeroMsScene(const GraphCanvas& canvas, int64_t* bottom) {
    constexpr int64_t kNow = 1797681600000;
    std::vector<HistoryRow> samples;
    // Both ends count: 590000 / 10000 + 1 = 60 samples, the last one at kNow.
    for (int64_t t = kNow - 590000; t <= kNow; t += 10000) {
        samples.push_back({t, 0, true, 0, 0, 1});
    }
    // The bottom computed below must agree with the layout BuildGraphScene makes from this view.
    // With a text height of 16 the space under the plot is 7 * 16 + 18 = 130 px, so a canvas 400
    // px high has its bottom at 270.
    GraphView view{canvas.Width, canvas.Height, 600000, kNow, 0};
    view.TextHeight = canvas.TextHeight;
    view.CharWidth = canvas.CharWidth;
    *bottom = canvas.Height - (7 * canvas.TextHeight + 18);
    return BuildGraphScene(samples, view, GraphSettings{});
}

TEST_F(GraphWindowTest, AZeroMsSeriesIsPaintedClearOfTheAxisAtTheFontsSize) {
    int64_t bottom = 0;
    // `bottom` is captured by reference and declared before the window, so it outlives the window
    // that calls this. Each request sets it again, so after the grab it fits the painted image.
    build = [&](const GraphCanvas& canvas) { return ZeroMsScene(canvas, &bottom); };
    QtGraphWindow graph;
    graph.Open(u"t", kSpans, 0, Events());
    QWidget* canvas = Canvas(GraphWindows().at(0));
    const QImage image = canvas->grab().toImage();
    const QFontMetrics metrics = canvas->fontMetrics();
    EXPECT_EQ(text, std::make_pair(metrics.height(), metrics.horizontalAdvance(QLatin1Char('0'))));
    auto at = [&](int x, int y) { return image.pixelColor(x, y).rgb() & 0xFFFFFF; };
    const int x = canvas->width() / 2;
    // The axis is the last row above the bottom: for a bottom of 270 it is row 269, the series is
    // expected at 264 and plain background in rows 265 to 268.
    const int axis = static_cast<int>(bottom) - 1;
    EXPECT_EQ(at(x, axis), kAxisColor);
    // The series 5 px above the axis, with the plot's background between.
    EXPECT_EQ(at(x, axis - 5), kSeriesColor);
    for (int y = axis - 4; y < axis; ++y) {
        EXPECT_EQ(at(x, y), kPlotBackground) << y;
    }
    graph.Close();
}

TEST_F(GraphWindowTest, TheChosenSpanIsFilledInTheSeriesColourAndTheOthersAreNot) {
    QtGraphWindow graph;
    graph.Open(u"t", kSpans, 1, Events());
    QWidget* window = GraphWindows().at(0);
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    // The percentage of pixels in exactly the series colour, rounded down: of 3000 pixels, 1200
    // give 40, while 29 still give 0.
    auto share = [](QPushButton* button) {
        const QImage image = button->grab().toImage();
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                found += (image.pixelColor(x, y).rgb() & 0xFFFFFF) == kSeriesColor ? 1 : 0;
            }
        }
        return found * 100 / (image.width() * image.height());
    };
    // Well below 100, as the label and the button's edges take pixels of their own.
    EXPECT_GE(share(buttons[1]), 40);
    EXPECT_EQ(share(buttons[0]), 0);
    EXPECT_EQ(share(buttons[2]), 0);
    // Clicked, another is marked the same way.
    buttons[3]->click();
    EXPECT_GE(share(buttons[3]), 40);
    EXPECT_EQ(share(buttons[1]), 0);
    graph.Close();
}

TEST_F(GraphWindowTest, ThePointerOverTheCanvasIsReportedAndItsLeavingToo) {
    QtGraphWindow graph;
    graph.Open(u"t", kSpans, 0, Events());
    QWidget* canvas = Canvas(GraphWindows().at(0));
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 40), QPointF(120, 40), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    // Leaving is reported as -1, -1, a position no pixel of the canvas has. The whole list is
    // compared, so an extra report would fail too.
    EXPECT_EQ(pointer, (std::vector<std::pair<int32_t, int32_t>>{{120, 40}, {-1, -1}}));
    graph.Close();
}

}  // namespace
}  // namespace tw::qt
