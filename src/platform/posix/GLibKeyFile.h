#pragma once
// GLib's key files, the format of desktop entries. GLib is in the process already (the
// toolkit's event loop runs on it); it is found at run time for the reason GioLibrary.h
// gives, so the program names no GLib library of its own.

#include <glib.h>

#include <memory>

namespace tw::posix {

struct KeyFileFunctions {
    decltype(&::g_key_file_new) New;
    decltype(&::g_key_file_free) Free;
    decltype(&::g_key_file_load_from_file) LoadFromFile;
    decltype(&::g_key_file_get_string) GetString;
    decltype(&::g_key_file_set_string) SetString;
    decltype(&::g_key_file_set_locale_string) SetLocaleString;
    decltype(&::g_key_file_save_to_file) SaveToFile;
    decltype(&::g_free) GFree;
    decltype(&::g_error_free) ErrorFree;
};

// Loads GLib on the first call (from any thread); nullptr when it cannot be loaded.
const KeyFileFunctions* GLibKeyFiles();

struct KeyFileFree {
    void operator()(GKeyFile* file) const { GLibKeyFiles()->Free(file); }
};
struct KeyFileErrorFree {
    void operator()(GError* error) const { GLibKeyFiles()->ErrorFree(error); }
};
struct KeyFileStringFree {
    void operator()(gchar* text) const { GLibKeyFiles()->GFree(text); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;
using KeyFileErrorPtr = std::unique_ptr<GError, KeyFileErrorFree>;
using KeyFileStringPtr = std::unique_ptr<gchar, KeyFileStringFree>;

}  // namespace tw::posix
