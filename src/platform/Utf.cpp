/*
 * Converts between UTF-8 and UTF-16 without ever reporting failure: malformed input is replaced
 * and the conversion goes on. Both decoders run through Decode and differ only in what they write
 * for bad bytes. The encoder turns every unpaired surrogate into U+FFFD, so bytes kept by
 * Utf8ToUtf16KeepingBadBytes do not come back through Utf16ToUtf8.
 */
#include "platform/Utf.h"

#include <cstdint>

namespace tw {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Splits the remaining 20 bits into two tens: U+1F600 leaves 0xF600, which gives 0xD83D
        // and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Writes the character at `p`; returns where the next one goes.
char* EncodeUtf8(char* p, char32_t cp) {
    // The caller must leave room for up to four bytes, as nothing is checked here. U+20AC, for
    // example, becomes E2 82 AC.
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

// `bad(out, bytes)` stands in for each malformed sequence.
template <typename Bad>
std::u16string Decode(std::string_view in, Bad bad) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit, even when it is malformed.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b0 = static_cast<uint8_t>(in[i]);
        int len = 0;
        char32_t cp = 0;
        // The smallest value that needs this length; it exposes overlong forms such as C0 80,
        // which decodes to 0, below 0x80.
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte or an impossible lead byte is bad by itself; decoding
            // resumes at the next byte.
            bad(out, in.substr(i, 1));
            ++i;
            continue;
        }
        int got = 1;
        // Stops before the first byte that is no continuation, so that byte is decoded afresh: E2
        // 82 41 gives one bad sequence of two bytes, then "A".
        while (got < len && i + got < in.size() &&
               (static_cast<uint8_t>(in[i + got]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<uint8_t>(in[i + got]) & 0x3F);
            ++got;
        }
        // Refuses truncated and overlong forms, values beyond Unicode and encoded surrogates.
        // `got` is at least 1, so the loop always advances.
        if (got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad(out, in.substr(i, static_cast<size_t>(got)));
            i += static_cast<size_t>(got);
            continue;
        }
        AppendUtf16(out, cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
    // One replacement for each bad sequence, however many bytes it has.
    return Decode(in, [](std::u16string& out, std::string_view) { out.push_back(kReplacement); });
}

std::u16string Utf8ToUtf16KeepingBadBytes(std::string_view in) {
    return Decode(in, [](std::u16string& out, std::string_view bytes) {
        for (char b : bytes) {
            // Bad bytes are all 0x80 or above, so they land in 0xDC80 to 0xDCFF as lone low
            // surrogates, which valid input never produces.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<uint8_t>(b)));
        }
    });
}

std::string Utf16ToUtf8(std::u16string_view in) {
    // Sized for the worst case (three bytes a unit; a pair of four) and cut to what was
    // written: paths and lines go through here at every write, and push_back a byte at a
    // time costs several times as much.
    std::string out(in.size() * 3, '\0');
    char* p = out.data();
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        // Only a high surrogate directly followed by a low one forms a pair, and the extra step
        // consumes the second half. Any other surrogate is replaced below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        p = EncodeUtf8(p, cp);
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

std::u16string DecimalText(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string Utf16LeBytesToText(std::span<const unsigned char> bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    // Only one leading byte order mark is dropped: FF FE 41 00 gives "A".
    if (!text.empty() && text.front() == u'\xFEFF') {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace tw
