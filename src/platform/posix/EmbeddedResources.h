#pragma once
// The table of resources compiled into the Linux program (see cmake/EmbedResources.cmake).

#include <cstddef>
#include <span>

namespace tw::posix {

struct EmbeddedResource {
    const char* Name;
    const char* Type;
    const unsigned char* Data;
    size_t Size;
};

// Ends with an entry whose Name is nullptr.
extern const EmbeddedResource kEmbeddedResources[];

// The bytes of a resource, compared by name and type case-insensitively as Windows
// does; empty with found=false when there is none.
std::span<const unsigned char> FindResource(const char* name, const char* type, bool& found);

}  // namespace tw::posix
