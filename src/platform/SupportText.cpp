// The support library's functions that need nothing of the operating system.

#include <cstdio>
#include <string>

#include "platform/ErrorRecord.h"
#include "platform/SupportLibrary.h"
#include "platform/Utf.h"

namespace tw {

namespace {

// Only these ASCII blanks and NUL count; a no-break space, for one, is kept.
bool IsTrimmedBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
           c == u'\0';
}

// Narrows the half-open range [begin, end) from both sides. A text of trimmed characters alone
// ends with begin == end and gives an empty string. The result is a new string, so callers may
// pass the same object as input and output.
template <typename Pred>
std::u16string TrimBoth(const std::u16string& text, Pred isTrimmed) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Widens byte by byte without decoding, so it is right only for ASCII input such as formatted
// digits.
std::u16string Ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Two is the least width, not a limit: 7 gives "07", 123 gives "123".
std::u16string TwoDigits(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return Ascii(buf);
}

}  // namespace

// Zero and positive statuses pass; the negative status itself becomes the error number.
void RaiseOnFailure(TsStatus status, std::u16string_view source) {
    if (status < 0) {
        RaiseError(status, std::u16string(source), TsStatusDescription(status));
    }
}

TsStatus tsTrimEx(const std::u16string& text, std::u16string& result) {
    result = TrimBoth(text, IsTrimmedBlank);
    return kTsOk;
}

// Blanks are kept and also stop the trimming: "\r\n a \r\n" becomes " a ".
TsStatus tsTrimCRLF(const std::u16string& text, std::u16string& result) {
    result = TrimBoth(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    return kTsOk;
}

TsStatus tsUNICODEToUTF8(const std::u16string& text, std::u16string& result) {
    const std::string utf8 = Utf16ToUtf8(text);
    result.assign(utf8.size(), u'\0');
    for (size_t i = 0; i < utf8.size(); ++i) {
        // The cast to unsigned char prevents sign extension where char is signed: byte 0xC3 must
        // become 0x00C3, not 0xFFC3. So "é" gives the two characters 0xC3 and 0xA9.
        result[i] = static_cast<unsigned char>(utf8[i]);
    }
    return kTsOk;
}

TsStatus tsStrConvB(const std::u16string& text, std::vector<uint8_t>& result) {
    // Filled apart from `result`, so a character above 0xFF fails the call and leaves the caller's
    // bytes as they were.
    std::vector<uint8_t> bytes(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0xFF) {
            return kTsInvalidArgument;
        }
        bytes[i] = static_cast<uint8_t>(text[i]);
    }
    result = std::move(bytes);
    return kTsOk;
}

TsStatus tsSystemTimeToStringTime2(const SystemTime& t, std::u16string& result) {
    result = TwoDigits(t.Hour) + u":" + TwoDigits(t.Minute) + u":" + TwoDigits(t.Second);
    return kTsOk;
}

// Day first, with a year of at least four digits: 5 March 2024 gives "05.03.2024". The flags have
// no effect on the form.
TsStatus tsSystemTimeToStringDate2(const SystemTime& t, int32_t /*flags*/, std::u16string& result) {
    char year[8];
    std::snprintf(year, sizeof year, "%04d", static_cast<int>(t.Year));
    result = TwoDigits(t.Day) + u"." + TwoDigits(t.Month) + u"." + Ascii(year);
    return kTsOk;
}

TsStatus tsFormatVersion(int16_t major, int16_t minor, int16_t revision, std::u16string& result) {
    result = DecimalText(major) + u"." + DecimalText(minor) + u"." + DecimalText(revision);
    return kTsOk;
}

TsStatus tsFormatLong(int32_t number, std::u16string& result) {
    result = DecimalText(number);
    return kTsOk;
}

TsStatus tsGetErrorNumber(int32_t number, std::u16string& result) {
    result = DecimalText(number);
    return kTsOk;
}

TsStatus tsDebugPrint(const std::u16string& text) {
    return tsOutputDebugString(text);
}

// Tries the library's own codes first, then the system's text, and last the bare number, so the
// description is never empty.
std::u16string TsStatusDescription(TsStatus status) {
    switch (status) {
        case kTsInvalidArgument: return u"Support library: invalid argument";
        case kTsResourceNotFound: return u"Support library: resource not found";
        case kTsUnknownFolder: return u"Support library: unknown special folder";
        case kTsNoWindowSystem: return u"Support library: no window system";
        case kTsWindowNotFound: return u"Support library: no such window";
        default: break;
    }
    if (const std::u16string system = TsSystemStatusText(status); !system.empty()) {
        return u"Support library: " + system;
    }
    return u"Support library: failure " + DecimalText(status);
}

}  // namespace tw
