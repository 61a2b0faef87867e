#include "platform/win32/Win32SystemEvents.h"

namespace tw::win32 {

namespace {

// The notification calls exist from Vista on and the sleep-free clock from Windows 7 on;
// they are looked up at run time so that the program still starts where they are
// missing, and runs there on the interval and the power broadcast alone.
using ChangeCallback = void(WINAPI*)(PVOID context, PVOID row, int notificationType);
using NotifyChange = DWORD(WINAPI*)(USHORT family, ChangeCallback callback, PVOID context,
                                    BOOLEAN initialNotification, HANDLE* handle);
using CancelNotify = DWORD(WINAPI*)(HANDLE handle);
using ReadUnbiasedTime = BOOL(WINAPI*)(PULONGLONG time);
using ReadTickCount64 = ULONGLONG(WINAPI*)();

template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
    HMODULE library = GetModuleHandleW(module);
    if (library == nullptr) {
        library = LoadLibraryW(module);
    }
    if (library == nullptr) {
        return nullptr;
    }
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

void WINAPI NetworkChanged(PVOID context, PVOID, int) {
    PostMessageW(static_cast<HWND>(context), kNetworkChangedMessage, 0, 0);
}

class Win32SystemWatch final : public ISystemWatch {
public:
    Win32SystemWatch(std::shared_ptr<HiddenWindow> window, ISystemEventsSink& sink)
        : window_(std::move(window)) {
        window_->On(WM_POWERBROADCAST, [&sink](WPARAM event, LPARAM) -> LRESULT {
            if (event == PBT_APMSUSPEND) {
                sink.SystemSuspending();
            } else if (event == PBT_APMRESUMEAUTOMATIC) {
                sink.SystemResumed();
            }
            return TRUE;
        });
        window_->On(kNetworkChangedMessage, [&sink](WPARAM, LPARAM) -> LRESULT {
            sink.NetworkChanged();
            return 0;
        });
        cancel_ = Lookup<CancelNotify>(L"iphlpapi.dll", "CancelMibChangeNotify2");
        if (cancel_ == nullptr) {
            return;
        }
        const HWND target = window_->Handle();
        for (const char* name : {"NotifyIpInterfaceChange", "NotifyRouteChange2"}) {
            const auto notify = Lookup<NotifyChange>(L"iphlpapi.dll", name);
            HANDLE handle = nullptr;
            if (notify != nullptr &&
                notify(AF_UNSPEC, NetworkChanged, target, FALSE, &handle) == NO_ERROR &&
                handle != nullptr) {
                notifications_.push_back(handle);
            }
        }
    }
    Win32SystemWatch(const Win32SystemWatch&) = delete;
    Win32SystemWatch& operator=(const Win32SystemWatch&) = delete;

    ~Win32SystemWatch() override {
        // Cancelling waits for a callback that is running, so none posts after this.
        for (HANDLE handle : notifications_) {
            cancel_(handle);
        }
        window_->On(kNetworkChangedMessage, nullptr);
        window_->On(WM_POWERBROADCAST, nullptr);
        // Changes posted before the cancel must not reach a sink that is gone.
        MSG msg;
        while (PeekMessageW(&msg, window_->Handle(), kNetworkChangedMessage, kNetworkChangedMessage,
                            PM_REMOVE)) {
        }
    }

private:
    std::shared_ptr<HiddenWindow> window_;
    CancelNotify cancel_ = nullptr;
    std::vector<HANDLE> notifications_;
};

}  // namespace

std::unique_ptr<ISystemWatch> Win32SystemEvents::Watch(ISystemEventsSink& sink) {
    return std::make_unique<Win32SystemWatch>(window_, sink);
}

SleepClocks Win32SystemEvents::ReadClocks() {
    static const auto unbiased =
        Lookup<ReadUnbiasedTime>(L"kernel32.dll", "QueryUnbiasedInterruptTime");
    static const auto ticks = Lookup<ReadTickCount64>(L"kernel32.dll", "GetTickCount64");
    ULONGLONG awake = 0;  // 100 ns units
    if (unbiased == nullptr || ticks == nullptr || !unbiased(&awake)) {
        return {};  // two clocks that never differ: no sleep is seen this way
    }
    return SleepClocks{static_cast<int64_t>(awake) * 100, static_cast<int64_t>(ticks()) * 1000000};
}

}  // namespace tw::win32
