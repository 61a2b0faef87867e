#pragma once
// Owners for what GLib and GIO hand out: object references, errors and strings.

#include "platform/posix/GioLibrary.h"

#include <memory>

namespace tw::posix {

struct GObjectUnref {
    // Only GIO hands out these objects, so it is loaded when one is released.
    void operator()(gpointer object) const { Gio()->ObjectUnref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace tw::posix
