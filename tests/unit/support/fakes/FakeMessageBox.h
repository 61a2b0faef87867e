/*
 * Records each message box instead of showing it and answers OK at once.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

struct ShownBox {
    std::u16string Text;
    MessageIcon Icon;
};

class FakeMessageBox final : public IMessageBox {
public:
    int32_t Show(const std::u16string& text, MessageIcon icon) override {
        Shown.push_back({text, icon});
        // The box is recorded before the error is raised, so a test still sees its text.
        if (ThrowOnShow) {
            RaiseError(kErrInvalidCall, u"FakeMessageBox");
        }
        return kIdOk;
    }
    std::vector<ShownBox> Shown;
    bool ThrowOnShow = false;
};

}  // namespace tw::test
