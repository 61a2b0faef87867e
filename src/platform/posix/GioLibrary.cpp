/*
 * Loads GIO at run time and fills a table of function pointers from it. Load does the work once,
 * and Gio keeps its result, good or bad, for the life of the process.
 */
#include "platform/posix/GioLibrary.h"

#include <dlfcn.h>

#include <optional>

namespace tw::posix {

namespace {

template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

std::optional<GioFunctions> Load() {
    // Never closed: the functions stay in use until the process ends.
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return std::nullopt;
    }
    GioFunctions gio{};
    // All or nothing: one missing symbol rejects the whole table, so whoever gets a table need not
    // test its single pointers.
    if (!Find(library, "g_file_new_for_path", gio.FileNewForPath) ||
        !Find(library, "g_file_query_info", gio.FileQueryInfo) ||
        !Find(library, "g_file_info_get_content_type", gio.FileInfoGetContentType) ||
        !Find(library, "g_content_type_guess", gio.ContentTypeGuess) ||
        !Find(library, "g_app_info_get_default_for_type", gio.AppInfoGetDefaultForType) ||
        !Find(library, "g_app_info_launch", gio.AppInfoLaunch) ||
        !Find(library, "g_object_unref", gio.ObjectUnref) || !Find(library, "g_free", gio.Free) ||
        !Find(library, "g_error_free", gio.ErrorFree) ||
        !Find(library, "g_spawn_error_quark", gio.SpawnErrorQuark)) {
        return std::nullopt;
    }
    return gio;
}

}  // namespace

const GioFunctions* Gio() {
    // The language runs this initialiser once even when threads race for it. A failed load is
    // remembered too and not tried again.
    static const std::optional<GioFunctions> gio = Load();
    return gio ? &*gio : nullptr;
}

}  // namespace tw::posix
