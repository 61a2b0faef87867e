/*
 * Looks up resources built into the program and turns their bytes into UTF-16 text. Both loaders
 * convert the name and type to UTF-8 and search the same table; they differ in how they read the
 * bytes, as UTF-16LE or as UTF-8.
 */
#include <strings.h>

#include "platform/SupportLibrary.h"
#include "platform/Utf.h"
#include "platform/posix/EmbeddedResources.h"

namespace tw::posix {

// Scans up to the entry with a null name and takes the first match, ignoring ASCII case. `found`
// tells a resource of zero length from a missing one, as both give an empty span.
std::span<const unsigned char> FindResource(const char* name, const char* type, bool& found) {
    for (const EmbeddedResource* r = kEmbeddedResources; r->Name != nullptr; ++r) {
        if (strcasecmp(r->Name, name) == 0 && strcasecmp(r->Type, type) == 0) {
            found = true;
            return {r->Data, r->Size};
        }
    }
    found = false;
    return {};
}

}  // namespace tw::posix

namespace tw {

namespace {

std::span<const unsigned char> Lookup(const std::u16string& name, const std::u16string& type,
                                      bool& found) {
    return posix::FindResource(Utf16ToUtf8(name).c_str(), Utf16ToUtf8(type).c_str(), found);
}

}  // namespace

TsStatus tsLoadResTextW(const std::u16string& name, const std::u16string& type,
                        std::u16string& result) {
    bool found = false;
    auto bytes = Lookup(name, type, found);
    if (!found) {
        // `result` keeps its old value when the resource is missing.
        return kTsResourceNotFound;
    }
    result = Utf16LeBytesToText(bytes);
    return kTsOk;
}

TsStatus tsLoadResTextA(const std::u16string& name, const std::u16string& type,
                        std::u16string& result) {
    bool found = false;
    auto bytes = Lookup(name, type, found);
    if (!found) {
        return kTsResourceNotFound;
    }
    // The Linux program's "ANSI" code page is UTF-8.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A UTF-8 byte order mark is three bytes; left in, it would become a U+FEFF at the start of
    // the text.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    result = Utf8ToUtf16(text);
    return kTsOk;
}

}  // namespace tw
