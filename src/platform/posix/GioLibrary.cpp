/*
 * Looks up the GIO functions for opening documents at run time and hands them out as one table,
 * filled on the first call of Gio().
 */
#include "platform/posix/GioLibrary.h"

#include <optional>

#include "platform/posix/SharedLibrary.h"

namespace tw::posix {

namespace {

// Gives a table only when every function was found, so no member needs its own check.
// g_object_unref belongs to GObject and the last three to GLib, yet all are looked up with GIO's
// handle.
std::optional<GioFunctions> Load() {
    void* library = OpenLibraryForGood("libgio-2.0.so.0");
    if (library == nullptr) {
        return std::nullopt;
    }
    GioFunctions gio{};
    if (!FindFunction(library, "g_file_new_for_path", gio.FileNewForPath) ||
        !FindFunction(library, "g_file_query_info", gio.FileQueryInfo) ||
        !FindFunction(library, "g_file_info_get_content_type", gio.FileInfoGetContentType) ||
        !FindFunction(library, "g_content_type_guess", gio.ContentTypeGuess) ||
        !FindFunction(library, "g_app_info_get_default_for_type", gio.AppInfoGetDefaultForType) ||
        !FindFunction(library, "g_app_info_launch", gio.AppInfoLaunch) ||
        !FindFunction(library, "g_object_unref", gio.ObjectUnref) ||
        !FindFunction(library, "g_free", gio.Free) ||
        !FindFunction(library, "g_error_free", gio.ErrorFree) ||
        !FindFunction(library, "g_spawn_error_quark", gio.SpawnErrorQuark)) {
        return std::nullopt;
    }
    return gio;
}

}  // namespace

const GioFunctions* Gio() {
    // One load for all threads; its outcome, failure included, stays for the life of the process.
    static const std::optional<GioFunctions> gio = Load();
    return gio ? &*gio : nullptr;
}

}  // namespace tw::posix
