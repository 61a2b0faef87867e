/*
 * Looks up GLib's key-file functions in the shared library at run time and hands them out as one
 * table, which the owners in the header also use to free what GLib returned.
 */
#include "platform/posix/GLibKeyFile.h"

#include <optional>

#include "platform/posix/SharedLibrary.h"

namespace tw::posix {

namespace {

// All or nothing: one missing function means no table, so callers check one pointer and not each
// member.
std::optional<KeyFileFunctions> Load() {
    void* library = OpenLibraryForGood("libglib-2.0.so.0");
    if (library == nullptr) {
        return std::nullopt;
    }
    KeyFileFunctions glib{};
    if (!FindFunction(library, "g_key_file_new", glib.New) ||
        !FindFunction(library, "g_key_file_free", glib.Free) ||
        !FindFunction(library, "g_key_file_load_from_file", glib.LoadFromFile) ||
        !FindFunction(library, "g_key_file_get_string", glib.GetString) ||
        !FindFunction(library, "g_key_file_set_string", glib.SetString) ||
        !FindFunction(library, "g_key_file_set_locale_string", glib.SetLocaleString) ||
        !FindFunction(library, "g_key_file_save_to_file", glib.SaveToFile) ||
        !FindFunction(library, "g_free", glib.GFree) ||
        !FindFunction(library, "g_error_free", glib.ErrorFree)) {
        return std::nullopt;
    }
    return glib;
}

}  // namespace

const KeyFileFunctions* GLibKeyFiles() {
    // Initialised once even when several threads call together; a failed load is remembered and
    // not tried again.
    static const std::optional<KeyFileFunctions> glib = Load();
    return glib ? &*glib : nullptr;
}

}  // namespace tw::posix
