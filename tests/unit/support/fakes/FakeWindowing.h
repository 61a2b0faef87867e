/*
 * Replaces the windowing layer with counters and lists a test can inspect. RegisterForm hands out
 * window handles counted up from kFirstFormWindow, and UnloadForm maps a handle back to its
 * callback; a window without a waiting callback goes to OnUnload instead. Icons come back as
 * NamedPicture, so a test can tell them apart by name.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

class FakeWindowing final : public IWindowing {
public:
    void InitCommonControls() override { ++CommonControlsInits; }
    WindowHandle MainWindowHandle() override { return 77; }
    bool SetWindowIcon(WindowHandle window, const std::u16string& iconName) override {
        WindowIcons.push_back({window, iconName});
        return true;
    }
    PictureRef LoadIconSmall(const std::u16string& iconName) override;
    WindowHandle RegisterForm(std::function<void()> unload) override {
        FormUnloads.push_back(std::move(unload));
        // The callback is in the list by now, hence the minus one: the first form gets 1001, the
        // second 1002.
        return kFirstFormWindow + static_cast<WindowHandle>(FormUnloads.size()) - 1;
    }
    bool UnloadForm(WindowHandle window) override {
        Unloaded.push_back(window);
        const auto form = static_cast<size_t>(window - kFirstFormWindow);
        // A handle below 1001 wraps to a huge index, and a form already unloaded has an empty
        // callback; both fall through to OnUnload.
        if (window >= kFirstFormWindow && form < FormUnloads.size() && FormUnloads[form]) {
            // Emptied before the call, so an unload that comes back here does not run its callback
            // twice.
            auto unload = std::move(FormUnloads[form]);
            FormUnloads[form] = nullptr;
            unload();
            return true;
        }
        return OnUnload ? (OnUnload(), true) : true;
    }
    static constexpr WindowHandle kFirstFormWindow = 1001;

    int CommonControlsInits = 0;
    std::vector<std::pair<WindowHandle, std::u16string>> WindowIcons;
    std::vector<WindowHandle> Unloaded;
    std::function<void()> OnUnload;
    std::vector<std::function<void()>> FormUnloads;
};

// A picture that remembers which icon it was loaded from.
struct NamedPicture final : Picture {
    explicit NamedPicture(std::u16string name) : Name(std::move(name)) {}
    std::u16string Name;
};

inline PictureRef FakeWindowing::LoadIconSmall(const std::u16string& iconName) {
    return std::make_shared<NamedPicture>(iconName);
}

}  // namespace tw::test
