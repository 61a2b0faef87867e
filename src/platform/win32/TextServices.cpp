#include "platform/TextServices.h"

#include "platform/win32/Win32Api.h"

namespace tw {

namespace {

// CharUpperBuffW and CharLowerBuffW map in place, so the length in code units stays.
template <typename Map>
std::u16string MapCase(const std::u16string& text, Map map) {
    std::wstring buffer = win32::Wide(text);
    if (!buffer.empty()) {
        map(buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    return win32::FromWide(buffer);
}

}  // namespace

std::u16string UpperCase(const std::u16string& text) {
    return MapCase(text, CharUpperBuffW);
}
std::u16string LowerCase(const std::u16string& text) {
    return MapCase(text, CharLowerBuffW);
}

}  // namespace tw
