#pragma once

#include "platform/MessageBox.h"

namespace tw::win32 {

// MessageBoxW with an OK button, the icon, and the application title as caption.
class Win32MessageBox final : public IMessageBox {
public:
    int32_t Show(const std::u16string& text, MessageIcon icon) override;
};

}  // namespace tw::win32
