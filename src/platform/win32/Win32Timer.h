#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/Timer.h"
#include "platform/win32/HiddenWindow.h"

namespace tw::win32 {

// SetTimer timers of the hidden window; WM_TIMER carries the id of the timer that ticked.
class Win32TimerFactory final : public ITimerFactory {
public:
    explicit Win32TimerFactory(std::shared_ptr<HiddenWindow> window);
    ~Win32TimerFactory() override;
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) override;

    // The ticks of the living timers, by id.
    using TickTable = std::map<UINT_PTR, std::function<void()>>;

private:
    std::shared_ptr<HiddenWindow> window_;
    std::shared_ptr<TickTable> ticks_ = std::make_shared<TickTable>();
    UINT_PTR nextId_ = 1;
};

}  // namespace tw::win32
