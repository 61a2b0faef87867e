/*
 * Shows a single window with a row of span buttons above a canvas that draws rectangles, polylines
 * and labels. Open hands the caller's callbacks to a GraphWidget: each repaint asks Scene for the
 * whole picture again, mouse moves go to Pointer and button clicks to SpanChosen. Closing only
 * hides the widget and queues its deletion on context_, so for a while window_ can be set although
 * nothing is open. That is why the public methods test IsOpen, which looks at visibility, and not
 * the pointer alone.
 */
#include "platform/qt/QtGraphWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

#include "platform/qt/EventGuard.h"

namespace tw::qt {

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x1F5FAF gives 31, 95, 175. Higher
// bits are ignored.
QColor ToQColor(GraphColor color) {
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

// Painted back to front: background, rectangles, lines, then labels, so text is never covered by a
// line or a fill.
void PaintScene(QPainter& painter, const GraphScene& scene, const QSize& size) {
    painter.fillRect(QRect(QPoint(0, 0), size), ToQColor(scene.Background));
    for (const GraphRect& rect : scene.Rects) {
        // QRect takes a width and a height, which makes Right and Bottom exclusive: Left 10 and
        // Right 14 fill columns 10 to 13.
        painter.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                         ToQColor(rect.Fill));
    }
    for (const GraphLine& line : scene.Lines) {
        QPen pen(ToQColor(line.Color));
        pen.setWidth(1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        QPolygon points;
        points.reserve(static_cast<qsizetype>(line.Points.size()));
        for (const GraphPoint& point : line.Points) {
            points << QPoint(point.X, point.Y);
        }
        painter.drawPolyline(points);
    }
    // One line each, placed by its advance: the boxed drawText lays every label out as a
    // paragraph, which costs more than the rest of the scene together.
    const QFontMetrics metrics = painter.fontMetrics();
    // A label's Y is the top of its text, but drawText at a point expects the baseline. With Y 20
    // and an ascent of 12 the baseline is 32.
    const int ascent = metrics.ascent();
    for (const GraphLabel& label : scene.Labels) {
        painter.setPen(ToQColor(label.Color));
        const QString text = ToQString(label.Text);
        int x = label.X;
        if (label.Align != GraphAlign::Left) {
            const int advance = metrics.horizontalAdvance(text);
            // X is the label's middle or its right edge here. For X 100 and an advance of 41, a
            // centred label starts at 80 (41 / 2 is 20) and a right-aligned one at 59.
            x -= label.Align == GraphAlign::Center ? advance / 2 : advance;
        }
        painter.drawText(QPoint(x, label.Y + ascent), text);
    }
}

// The area the scene is drawn in: its size is the client size the core is asked about.
class CanvasWidget final : public QWidget {
public:
    explicit CanvasWidget(QWidget* parent) : QWidget(parent) {
        // Qt no longer clears the area before a paint, so every paint must cover all of it; the
        // background fill in PaintScene does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("tarnwell-graph-canvas"));
    }

    std::function<GraphScene(const tw::GraphCanvas&)> Scene;
    std::function<void(int32_t, int32_t)> Pointer;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        GraphScene scene;
        const QFontMetrics metrics = fontMetrics();
        // The text measures come from the widget's font, which the painter also starts with, so a
        // layout based on them fits what PaintScene draws.
        const tw::GraphCanvas canvas{width(), height(), metrics.height(),
                                     metrics.horizontalAdvance(QLatin1Char('0'))};
        RunGuarded([&] {
            if (Scene) {
                scene = Scene(canvas);
            }
        });
        QPainter painter(this);
        PaintScene(painter, scene, size());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        Report(at.x(), at.y());
    }

    // No point of the canvas has negative coordinates, so -1, -1 tells the listener that the
    // pointer has left.
    void leaveEvent(QEvent* /*event*/) override { Report(-1, -1); }

private:
    void Report(int32_t x, int32_t y) {
        RunGuarded([&] {
            if (Pointer) {
                Pointer(x, y);
            }
        });
    }
};

// The chosen span as plainly as on every platform: filled in the series' colour, its text
// bold and white. Painted here, as a style sheet costs more than the rest of the opening.
constexpr GraphColor kChosenFill = 0x1F5FAF;

class SpanButton final : public QPushButton {
public:
    SpanButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!isChecked()) {
            QPushButton::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(kChosenFill));
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

class GraphWidget final : public QWidget {
public:
    GraphWidget(const std::u16string& title, const std::vector<std::u16string>& spans,
                int32_t chosen, GraphWindowEvents events, std::function<void()> gone)
        : events_(std::move(events)), gone_(std::move(gone)) {
        setObjectName(QStringLiteral("tarnwell-graph"));
        setWindowTitle(ToQString(title));
        auto* layout = new QVBoxLayout(this);  // owned by the widget, as Qt's children are
        layout->setContentsMargins(6, 6, 6, 6);
        auto* row = new QHBoxLayout();
        layout->addLayout(row);
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        for (size_t i = 0; i < spans.size(); ++i) {
            auto* button = new SpanButton(ToQString(spans[i]), this);
            button->setCheckable(true);
            // If chosen matches no index, no button starts checked. Checking from code does not
            // emit idClicked, so SpanChosen hears of user clicks only.
            button->setChecked(static_cast<int32_t>(i) == chosen);
            button->setFocusPolicy(Qt::TabFocus);
            // The id is the index in spans, and SpanChosen receives it: the third button reports
            // 2.
            group->addButton(button, static_cast<int>(i));
            row->addWidget(button);
        }
        row->addStretch(1);
        connect(group, &QButtonGroup::idClicked, this, [this](int id) {
            RunGuarded([&] {
                if (events_.SpanChosen) {
                    events_.SpanChosen(id);
                }
            });
        });
        canvas_ = new CanvasWidget(this);
        canvas_->Scene = events_.Scene;
        canvas_->Pointer = events_.Pointer;
        // Without tracking, Qt sends mouse moves only while a button is held down.
        canvas_->setMouseTracking(true);
        layout->addWidget(canvas_, 1);
        setMinimumSize(360, 300);
        FitToScreen(QSize(760, 560));
    }

    // update() merges requests: several calls before the next paint lead to one call of Scene.
    void Repaint() { canvas_->update(); }

    // The size asked, but never more than the screen's work area.
    void FitToScreen(QSize wanted) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Each dimension is limited separately: a work area of 1024 by 600 allows 1008 by 552,
            // so 760 by 560 becomes 760 by 552.
            wanted = wanted.boundedTo(area.size() - QSize(16, 48));
        }
        resize(wanted);
    }

    // Closing by the core tells the core nothing.
    void CloseSilently() {
        // Set before close(), which runs closeEvent before it returns.
        silent_ = true;
        close();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (!silent_ && !closed_) {
            // Set ahead of the callback, so that another close event during it cannot report
            // Closed a second time.
            closed_ = true;
            RunGuarded([&] {
                if (events_.Closed) {
                    events_.Closed();
                }
            });
        }
        closed_ = true;
        // Runs for silent closes too. This widget is still on the call stack, so the callback may
        // only schedule its deletion.
        gone_();
    }

private:
    GraphWindowEvents events_;
    std::function<void()> gone_;
    CanvasWidget* canvas_ = nullptr;
    bool silent_ = false;
    bool closed_ = false;
};

QtGraphWindow::QtGraphWindow() : context_(std::make_unique<QObject>()) {}

// Defaulted here, where GraphWidget is complete, as unique_ptr needs that to delete it. context_
// is destroyed before window_, which drops any queued call that captured this object.
QtGraphWindow::~QtGraphWindow() = default;

void QtGraphWindow::Open(const std::u16string& title, const std::vector<std::u16string>& spans,
                         int32_t chosen, GraphWindowEvents events) {
    // While a window is open, the new title, spans, choice and callbacks are ignored and it is
    // only brought forward. A closed widget still awaiting deletion is replaced at once.
    if (!IsOpen()) {
        window_ = std::make_unique<GraphWidget>(title, spans, chosen, std::move(events), [this] {
            // Not inside its own close: the widget goes when the loop next turns.
            QMetaObject::invokeMethod(
                context_.get(),
                [this] {
                    // Open may have put a new, visible widget here since the close was queued;
                    // that one must stay.
                    if (window_ && !window_->isVisible()) {
                        window_.reset();
                    }
                },
                Qt::QueuedConnection);
        });
        window_->show();
    }
    // Qt counts a minimised window as visible, so IsOpen holds for it and it has to be restored
    // here.
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->raise();
    window_->activateWindow();
}

bool QtGraphWindow::IsOpen() const {
    return window_ && window_->isVisible();
}

void QtGraphWindow::Invalidate() {
    if (IsOpen()) {
        window_->Repaint();
    }
}

void QtGraphWindow::Close() {
    if (IsOpen()) {
        window_->CloseSilently();
    }
}

QWidget* QtGraphWindow::Window() const {
    return IsOpen() ? window_.get() : nullptr;
}

}  // namespace tw::qt
