/*
 * Finds a resource in the running module and turns its bytes into text. The lookup reports the
 * bytes together with the code page that fits the language they were found under. The wide loader
 * reads them as UTF-16LE and ignores the code page, while the ANSI loader decodes with it.
 */
#include "platform/win32/Resources.h"

#include "platform/SupportLibrary.h"
#include "platform/Utf.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

uint32_t AnsiCodePageOf(LANGID language) {
    DWORD codePage = 0;
    // With LOCALE_RETURN_NUMBER the system writes a DWORD into what it takes for a text buffer, so
    // the size is given in wchar_t units: 4 / 2 = 2.
    const int got = GetLocaleInfoW(
        MAKELCID(language, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
        reinterpret_cast<wchar_t*>(&codePage), sizeof codePage / sizeof(wchar_t));
    // A language without an ANSI code page reports 0, and the system's own page is used then, as
    // after a failed call.
    return got != 0 && codePage != 0 ? codePage : CP_ACP;
}

}  // namespace

ResourceBytes FindResourceBytes(const std::u16string& name, const std::u16string& type) {
    ResourceBytes result;
    const std::wstring wideName = Wide(name);
    const std::wstring wideType = Wide(type);
    HMODULE module = GetModuleHandleW(nullptr);
    // FindResourceExW takes the type before the name, while FindResourceW below takes the name
    // first.
    HRSRC info = FindResourceExW(module, wideType.c_str(), wideName.c_str(), kResourceLanguage);
    uint32_t codePage = AnsiCodePageOf(kResourceLanguage);
    if (info == nullptr) {
        info = FindResourceW(module, wideName.c_str(), wideType.c_str());
        codePage = CP_ACP;
    }
    if (info == nullptr) {
        return result;
    }
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return result;
    }
    result.Found = true;
    // The span points into the loaded module and copies nothing, so there is nothing to free.
    result.Bytes = {static_cast<const unsigned char*>(data), SizeofResource(module, info)};
    result.CodePage = codePage;
    return result;
}

}  // namespace tw::win32

namespace tw {

TsStatus tsLoadResTextW(const std::u16string& name, const std::u16string& type,
                        std::u16string& result) {
    const win32::ResourceBytes resource = win32::FindResourceBytes(name, type);
    if (!resource.Found) {
        // `result` keeps its earlier text when the resource is not found.
        return kTsResourceNotFound;
    }
    result = Utf16LeBytesToText(resource.Bytes);
    return kTsOk;
}

TsStatus tsLoadResTextA(const std::u16string& name, const std::u16string& type,
                        std::u16string& result) {
    const win32::ResourceBytes resource = win32::FindResourceBytes(name, type);
    if (!resource.Found) {
        return kTsResourceNotFound;
    }
    std::string_view text(reinterpret_cast<const char*>(resource.Bytes.data()),
                          resource.Bytes.size());
    // Only the part before the first NUL is text; without the cut, the NUL and what follows would
    // be decoded too.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    // The text is in the code page of the language it is stored under, which need not
    // be the system's.
    result = win32::FromCodePage(text, resource.CodePage);
    return kTsOk;
}

}  // namespace tw
