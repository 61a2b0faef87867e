#pragma once
// GIO, loaded when the first document is opened. Linked in, it and the libraries it
// brings along cost every start about 5 ms of the dynamic linker's time, for a menu
// command that many sessions never use. GLib itself comes with the toolkit and stays
// linked.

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
};

// Loads GIO on the first call (from any thread); nullptr when it cannot be loaded.
const GioFunctions* Gio();

}  // namespace tw::posix
