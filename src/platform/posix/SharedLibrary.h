#pragma once
// A desktop library's functions found at run time, so that the program still runs where
// the library is missing.

#include <dlfcn.h>

namespace tw::posix {

// The library, opened for the rest of the process (its functions stay in use), or nullptr.
inline void* OpenLibraryForGood(const char* name) {
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

// Sets `function` to the library's `name`; false when the library has none.
template <typename F>
bool FindFunction(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace tw::posix
