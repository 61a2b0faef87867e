#pragma once
// GIO, loaded when the first document is opened. Linked in, it and the libraries it
// brings along cost every start about 5 ms of the dynamic linker's time, for a menu
// command that many sessions never use. The few GLib functions used beside it are found
// through it too: GLib comes with the toolkit anyway, but named by the program it came
// first in the dynamic linker's search order, one more probe for every symbol of the
// start.

#include <gio/gio.h>

namespace tw::posix {

struct GioFunctions {
    decltype(&::g_file_new_for_path) FileNewForPath;
    decltype(&::g_file_query_info) FileQueryInfo;
    decltype(&::g_file_info_get_content_type) FileInfoGetContentType;
    decltype(&::g_content_type_guess) ContentTypeGuess;
    decltype(&::g_app_info_get_default_for_type) AppInfoGetDefaultForType;
    decltype(&::g_app_info_launch) AppInfoLaunch;
    decltype(&::g_object_unref) ObjectUnref;
    decltype(&::g_free) Free;
    decltype(&::g_error_free) ErrorFree;
    decltype(&::g_spawn_error_quark) SpawnErrorQuark;
};

// Loads GIO on the first call (from any thread); nullptr when it cannot be loaded.
const GioFunctions* Gio();

}  // namespace tw::posix
