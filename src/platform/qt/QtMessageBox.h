#pragma once

#include "platform/MessageBox.h"

namespace tw::qt {

// A modal QMessageBox when there is a display; without one, the caption and text go to
// standard error and the box counts as answered with OK.
class QtMessageBox final : public IMessageBox {
public:
    explicit QtMessageBox(bool haveDisplay) : haveDisplay_(haveDisplay) {}
    int32_t Show(const std::u16string& text, MessageIcon icon) override;
    // What a box with `text` writes to standard error without a display.
    static std::u16string StandardErrorText(const std::u16string& text);

private:
    bool haveDisplay_;
};

}  // namespace tw::qt
