#pragma once
// The history graph's window on Qt: a plain widget that paints the core's scene with
// QPainter, a row of buttons for the span, and Escape or the close button to close it.

#include <QObject>

#include <memory>

#include "platform/GraphWindow.h"

class QWidget;

namespace tw::qt {

class GraphWidget;

class QtGraphWindow final : public IGraphWindow {
public:
    QtGraphWindow();
    QtGraphWindow(const QtGraphWindow&) = delete;
    QtGraphWindow& operator=(const QtGraphWindow&) = delete;
    ~QtGraphWindow() override;

    void Open(const std::u16string& title, const std::vector<std::u16string>& spans, int32_t chosen,
              GraphWindowEvents events) override;
    bool IsOpen() const override;
    void Invalidate() override;
    void Close() override;

    // The window while it is open (for tests).
    QWidget* Window() const;

private:
    // Kept hidden from its closing until the next event-loop turn, when it goes.
    std::unique_ptr<GraphWidget> window_;
    // The context of that deferred deletion, which ends with this object.
    std::unique_ptr<QObject> context_;
};

}  // namespace tw::qt
