#pragma once
// Owners for what GLib and GIO hand out: object references, errors and strings.

#include "platform/posix/GioLibrary.h"

#include <memory>

namespace tw::posix {

// Only GIO hands these out, so it is loaded when one is released.
struct GObjectUnref {
    void operator()(gpointer object) const { Gio()->ObjectUnref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { Gio()->ErrorFree(error); }
};
struct GFree {
    void operator()(gpointer memory) const { Gio()->Free(memory); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace tw::posix
