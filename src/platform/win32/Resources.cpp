#include "platform/win32/Resources.h"

#include "platform/SupportLibrary.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

std::span<const unsigned char> FindResourceBytes(const std::u16string& name,
                                                 const std::u16string& type, bool& found) {
    found = false;
    const std::wstring wideName = Wide(name);
    const std::wstring wideType = Wide(type);
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceExW(module, wideType.c_str(), wideName.c_str(), kResourceLanguage);
    if (info == nullptr) {
        // Any language, as the system would choose for the user.
        info = FindResourceW(module, wideName.c_str(), wideType.c_str());
    }
    if (info == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return {};
    }
    found = true;
    return {static_cast<const unsigned char*>(data), SizeofResource(module, info)};
}

}  // namespace tw::win32

namespace tw {

TsStatus tsLoadResTextW(const std::u16string& name, const std::u16string& type,
                        std::u16string& result) {
    bool found = false;
    auto bytes = win32::FindResourceBytes(name, type, found);
    if (!found) {
        return kTsResourceNotFound;
    }
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    // The stored text starts with a byte-order mark, which is not part of the text.
    if (!text.empty() && text.front() == u'\xFEFF') {
        text.erase(0, 1);
    }
    result = std::move(text);
    return kTsOk;
}

TsStatus tsLoadResTextA(const std::u16string& name, const std::u16string& type,
                        std::u16string& result) {
    bool found = false;
    auto bytes = win32::FindResourceBytes(name, type, found);
    if (!found) {
        return kTsResourceNotFound;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    result = win32::FromAnsi(text);
    return kTsOk;
}

}  // namespace tw
