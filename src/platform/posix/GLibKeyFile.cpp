#include "platform/posix/GLibKeyFile.h"

#include <dlfcn.h>

#include <optional>

namespace tw::posix {

namespace {

template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

std::optional<KeyFileFunctions> Load() {
    // Never closed: the functions stay in use until the process ends.
    void* library = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return std::nullopt;
    }
    KeyFileFunctions glib{};
    if (!Find(library, "g_key_file_new", glib.New) ||
        !Find(library, "g_key_file_free", glib.Free) ||
        !Find(library, "g_key_file_load_from_file", glib.LoadFromFile) ||
        !Find(library, "g_key_file_get_string", glib.GetString) ||
        !Find(library, "g_key_file_set_string", glib.SetString) ||
        !Find(library, "g_key_file_set_locale_string", glib.SetLocaleString) ||
        !Find(library, "g_key_file_save_to_file", glib.SaveToFile) ||
        !Find(library, "g_free", glib.GFree) || !Find(library, "g_error_free", glib.ErrorFree)) {
        return std::nullopt;
    }
    return glib;
}

}  // namespace

const KeyFileFunctions* GLibKeyFiles() {
    static const std::optional<KeyFileFunctions> glib = Load();
    return glib ? &*glib : nullptr;
}

}  // namespace tw::posix
