#pragma once
// Sleep and resume from WM_POWERBROADCAST to the hidden window; network changes from the
// IP helper's interface and route notifications, which call back on a thread of the
// system and are passed to the hidden window as a message.

#include <memory>
#include <vector>

#include "platform/SystemEvents.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

class Win32SystemEvents final : public ISystemEvents {
public:
    explicit Win32SystemEvents(std::shared_ptr<HiddenWindow> window) : window_(std::move(window)) {}
    std::unique_ptr<ISystemWatch> Watch(ISystemEventsSink& sink) override;
    // The unbiased interrupt time leaves out sleep; the tick count does not.
    SleepClocks ReadClocks() override;

private:
    std::shared_ptr<HiddenWindow> window_;
};

}  // namespace tw::win32
