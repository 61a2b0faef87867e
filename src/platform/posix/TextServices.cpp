#include "platform/TextServices.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace tw {

namespace {

// Case mapping by code point in the built-in UTF-8 locale, so it does not depend on the
// user's locale settings.
locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return l != locale_t{} ? l : newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }();
    return loc;
}

template <typename Map>
std::u16string MapCase(const std::u16string& text, Map map) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        bool pair = cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] <= 0xDFFF;
        if (pair) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        char32_t mapped = static_cast<char32_t>(map(static_cast<wint_t>(cp), Utf8Locale()));
        // Keep the length in code units: a mapping that would change it is not applied.
        if ((mapped >= 0x10000) != (cp >= 0x10000)) {
            mapped = cp;
        }
        if (mapped >= 0x10000) {
            mapped -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (mapped >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (mapped & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(mapped));
        }
    }
    return out;
}

}  // namespace

std::u16string UpperCase(const std::u16string& text) {
    return MapCase(text, towupper_l);
}
std::u16string LowerCase(const std::u16string& text) {
    return MapCase(text, towlower_l);
}

}  // namespace tw
