/*
 * Converts between the program's UTF-16 text and byte strings in an ANSI code page, asking the
 * system first for the length and then for the text. Empty input and a failed conversion both give
 * an empty string.
 */
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

std::string ToAnsi(std::u16string_view text) {
    // The text ends at its first NUL, as a C string does: "ab", NUL, "cd" converts as "ab".
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) {
        text = text.substr(0, nul);
    }
    if (text.empty()) {
        return {};
    }
    const std::wstring wide = Wide(text);
    const int wideLength = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, out.data(), size, nullptr, nullptr);
    return out;
}

std::u16string FromAnsi(std::string_view text) {
    return FromCodePage(text, CP_ACP);
}

std::u16string FromCodePage(std::string_view text, unsigned codePage) {
    if (text.empty()) {
        return {};
    }
    // The length is passed explicitly, so NULs inside the bytes are kept and no terminator is
    // counted in `size`.
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, out.data(), size);
    return FromWide(out);
}

}  // namespace tw::win32
