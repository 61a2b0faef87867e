#pragma once
// Owners of Windows handles: each closes its handle with the call that matches it.

#include <utility>

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

// Traits: `Handle`, `Invalid()` and `Close(Handle)`.
template <typename Traits>
class UniqueOwner {
public:
    using Handle = typename Traits::Handle;

    UniqueOwner() = default;
    explicit UniqueOwner(Handle h) : h_(h) {}
    UniqueOwner(UniqueOwner&& other) noexcept : h_(std::exchange(other.h_, Traits::Invalid())) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.h_, Traits::Invalid()));
        }
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;
    ~UniqueOwner() { Reset(); }

    Handle Get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::Invalid(); }
    // Gives up ownership without closing.
    Handle Release() { return std::exchange(h_, Traits::Invalid()); }
    void Reset(Handle h = Traits::Invalid()) {
        if (h_ != Traits::Invalid()) {
            Traits::Close(h_);
        }
        h_ = h;
    }

private:
    Handle h_ = Traits::Invalid();
};

// CreateFileW and IcmpCreateFile fail with INVALID_HANDLE_VALUE; the others with null.
struct FileTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::CloseHandle(h); }
};
struct KernelTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::CloseHandle(h); }
};
struct IcmpTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::IcmpCloseHandle(h); }
};
struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DestroyIcon(h); }
};
struct MenuTraits {
    using Handle = HMENU;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DestroyMenu(h); }
};
struct WindowTraits {
    using Handle = HWND;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DestroyWindow(h); }
};

// Fonts, bitmaps, brushes and pens: DeleteObject, once nothing selects them any more.
template <typename GdiHandle>
struct GdiObjectTraits {
    using Handle = GdiHandle;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DeleteObject(h); }
};
// A memory DC of CreateCompatibleDC (a DC of GetDC or BeginPaint is released instead).
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::DeleteDC(h); }
};

using UniqueFile = UniqueOwner<FileTraits>;
using UniqueKernelHandle = UniqueOwner<KernelTraits>;
using UniqueIcmpHandle = UniqueOwner<IcmpTraits>;
using UniqueIcon = UniqueOwner<IconTraits>;
using UniqueMenu = UniqueOwner<MenuTraits>;
using UniqueWindow = UniqueOwner<WindowTraits>;
using UniqueFont = UniqueOwner<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueOwner<GdiObjectTraits<HBITMAP>>;
using UniqueMemoryDc = UniqueOwner<MemoryDcTraits>;

// Selects `object` into `dc` and puts the one it replaced back at the end of the scope, so
// an object is never deleted while a DC still holds it.
class SelectionGuard {
public:
    SelectionGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;
    ~SelectionGuard() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) {
            ::SelectObject(dc_, previous_);
        }
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace tw::win32
