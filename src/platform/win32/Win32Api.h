#pragma once
// The one place that includes the Windows headers, so every file sees the same settings:
// wide (W) forms of every call that takes text, no min/max macros, no rarely used parts.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

// The order matters: winsock2.h (and ws2tcpip.h) before windows.h (or windows.h pulls in
// the old winsock.h), the rest after it, and iphlpapi.h before icmpapi.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

// The platform ports have a member of this name; the wide call is always spelled out.
#undef MessageBox

#include <string>
#include <string_view>

namespace tw::win32 {

// UTF-16 in both: on Windows wchar_t is one UTF-16 code unit.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring Wide(std::u16string_view text) {
    return {text.begin(), text.end()};
}
inline std::u16string FromWide(std::wstring_view text) {
    return {text.begin(), text.end()};
}
inline std::u16string FromWide(const wchar_t* text) {
    return text == nullptr ? std::u16string() : FromWide(std::wstring_view(text));
}

// The text in the system's ANSI code page, for the calls that exist only in ANSI form.
// Ends at the first NUL of `text`, as a C string would.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);
std::u16string FromCodePage(std::string_view text, unsigned codePage);

}  // namespace tw::win32
