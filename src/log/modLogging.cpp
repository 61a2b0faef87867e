/*
 * Turns a watched address into the name of a log file, starts the log there, and opens the log
 * folder on request. InitLogging makes the folder if it is missing, then cleans the address, steps
 * round device names, picks the extension and shortens the result. Shortening comes last because
 * it must measure the final prefix and extension. The parts go into the object behind gLog, from
 * which OpenLogsFolder later reads the folder back. The naming functions keep no state, so on the
 * same system an address leads to the same file in every run.
 */
#include "log/modLogging.h"

#include <algorithm>
#include <string_view>

#include "log/csLog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Shell.h"
#include "platform/SupportLibrary.h"
#include "platform/SupportPaths.h"
#include "platform/TextServices.h"
#include "platform/Utf.h"

namespace tw {

namespace {

constexpr char16_t kSource[] = u"modLogging";

std::u16string ReplaceAll(std::u16string text, char16_t from, char16_t to) {
    for (char16_t& c : text) {
        if (c == from) {
            c = to;
        }
    }
    return text;
}

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Fills from the right, four bits at a time; bits beyond `digits` are dropped. Hex(0x1F, 4) gives
// "001f".
std::u16string Hex(uint64_t value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text(static_cast<size_t>(digits), u'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

// U+DC80..U+DCFF is a byte that was not UTF-8; any other lone surrogate is given as the
// three bytes its code would take. Appended piece by piece: GCC 12, inlining
// `u"%" + Hex(...)`, takes its insertion at the front for an overlapping copy (-Wrestrict).
std::u16string PercentBytes(char16_t c) {
    std::u16string text;
    const auto byte = [&text](uint64_t value) {
        text += u'%';
        text += Hex(value, 2);
    };
    if (c >= 0xDC80 && c <= 0xDCFF) {
        // U+DCE9 stands for the byte 0xE9 and gives "%e9".
        byte(c - 0xDC00u);
        return text;
    }
    // The three-byte UTF-8 pattern: U+D800 gives "%ed%a0%80".
    byte(0xE0u | (c >> 12));
    byte(0x80u | ((c >> 6) & 0x3Fu));
    byte(0x80u | (c & 0x3Fu));
    return text;
}

// FNV-1a over the UTF-16 units: the same on every platform and every run.
std::u16string HashText(const std::u16string& text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char16_t c : text) {
        // The low byte goes first by explicit shifts, so the machine's byte order does not change
        // the hash.
        for (uint8_t byte : {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)}) {
            hash = (hash ^ byte) * 0x100000001B3ull;
        }
    }
    return Hex(hash, 16);
}

// Expects the part before the first dot. Only ASCII letters are folded, so no locale plays a part.
// "COM1" matches; "com0" and "com10" do not.
bool IsDeviceName(std::u16string_view stem) {
    std::u16string lower;
    for (const char16_t c : stem) {
        lower += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    if (lower == u"con" || lower == u"prn" || lower == u"aux" || lower == u"nul") {
        return true;
    }
    return lower.size() == 4 && (lower.starts_with(u"com") || lower.starts_with(u"lpt")) &&
           lower[3] >= u'1' && lower[3] <= u'9';
}

}  // namespace

std::u16string DeviceFreeLogFilePrefix(const std::u16string& prefix, bool devicesReserved) {
    // Without a dot, find gives npos and min makes it the whole length. "con.example" becomes
    // "con-.example", and "nul" becomes "nul-".
    const size_t dot = std::min(prefix.find(u'.'), prefix.size());
    if (!devicesReserved || !IsDeviceName(std::u16string_view(prefix).substr(0, dot))) {
        return prefix;
    }
    return prefix.substr(0, dot) + u"-" + prefix.substr(dot);
}

// The result has as many units as the address, except where a lone surrogate grows into %xx.
// "fe80::1" becomes "fe80--1".
std::u16string LogFilePrefix(const std::u16string& address) {
    std::u16string prefix = ReplaceAll(address, u':', u'-');
    prefix = ReplaceAll(prefix, u'\\', u'-');
    prefix = ReplaceAll(prefix, u'/', u'-');
    prefix = ReplaceAll(prefix, u'|', u'-');
    prefix = ReplaceAll(prefix, u'"', u'-');
    std::u16string safe;
    safe.reserve(prefix.size());
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char16_t c = prefix[i];
        if (IsControl(c)) {
            safe += u'-';
        } else if (IsHighSurrogate(c) && i + 1 < prefix.size() && IsLowSurrogate(prefix[i + 1])) {
            // A valid pair is copied whole, and `++i` skips its second half, which would otherwise
            // be taken for a lone surrogate.
            safe += c;
            safe += prefix[++i];
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            safe += PercentBytes(c);
        } else {
            safe += c;
        }
    }
    return safe;
}

// Lengths are counted in UTF-8 bytes, not UTF-16 units: a Cyrillic letter takes two.
std::u16string FittingLogFilePrefix(const std::u16string& prefix, const std::u16string& extension,
                                    const std::u16string& address) {
    const size_t tail = extension.empty() ? 0 : 1 + Utf16ToUtf8(extension).size();
    if (Utf16ToUtf8(prefix).size() + tail <= kLongestFileName) {
        return prefix;
    }
    // The hash is taken over the address, not the prefix, so long addresses that differ only past
    // the cut or in replaced characters still get different marks.
    const std::u16string mark = u"~" + HashText(address);
    // With "v2.log" the tail is 7 bytes and the mark 17, which leaves 255 - 7 - 17 = 231. The
    // subtraction is unsigned, so tail and mark together must not exceed 255.
    const size_t room = kLongestFileName - tail - mark.size();
    size_t used = 0;
    size_t end = 0;
    while (end < prefix.size()) {
        // A surrogate pair is measured and kept as one step, so the cut cannot split it.
        const size_t units = IsHighSurrogate(prefix[end]) && end + 1 < prefix.size() ? 2 : 1;
        const size_t bytes = Utf16ToUtf8(prefix.substr(end, units)).size();
        if (used + bytes > room) {
            break;
        }
        used += bytes;
        end += units;
    }
    return prefix.substr(0, end) + mark;
}

std::u16string LogFileExtension(const std::u16string& prefix) {
    return prefix == LowerCase(prefix) ? u"v2.log" : u"v2.LOG";
}

void InitLogging(const std::u16string& address) {
    std::u16string appData;
    RaiseOnFailure(tsGetSpecialFolder(kCsidlAppData, appData), kSource);
    std::u16string folder;
    RaiseOnFailure(tsBuildFileName(appData, u"Orvantis Works\\Tarnwell Watch", folder), kSource);
    bool exists = false;
    RaiseOnFailure(tsIsDirectoryExist(folder, exists), kSource);
    if (!exists) {
        int32_t ignored = 0;
        RaiseOnFailure(tsCreateComplexDirectory(folder, ignored), kSource);
    }
    const std::u16string whole =
        DeviceFreeLogFilePrefix(LogFilePrefix(address), FileSystemReservesDeviceNames());
    const std::u16string extension = LogFileExtension(whole);
    const std::u16string prefix = FittingLogFilePrefix(whole, extension, address);
    csLog& log = gLog();
    // Each setter rebuilds the file name, so Start comes last: its line is written at once and
    // must go to the finished name. Style 5 leaves out the date, so later runs append to the same
    // file, and a buffer limit of 1 writes events as they come.
    log.Path(folder);
    log.FileNamePrefix(prefix);
    log.FileNameExtension(extension);
    log.FileStyle(5);
    log.MaxBufferSize(1);
    log.Start(true);
}

void OpenLogsFolder() {
    IShell& shell = RequirePort(Platform().Shell);
    const WindowHandle owner = shell.ActiveWindow();
    const std::u16string folder = gLog().Path();
    const int32_t result = shell.Execute(owner, u"open", folder, u"", u"", kSwShowDefault);
    // As with ShellExecute on Windows, a value above 32 means success.
    if (result > 32) {
        return;
    }
    RequirePort(Platform().MessageBox)
        .Show(gLog().Path() + u"\r\n\r\n" + u"Не удалось открыть каталог журналов.",
              MessageIcon::Error);
}

}  // namespace tw
