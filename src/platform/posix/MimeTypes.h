#pragma once
// The MIME type of a file name, from the shared MIME database's glob patterns.

#include <string>

namespace tw::posix {

inline constexpr char kDirectoryMimeType[] = "inode/directory";

// The type whose pattern matches `fileName` (no folder) best; "application/octet-stream"
// when none does. Without any MIME database a .txt name is still text/plain.
std::string MimeTypeForName(const std::string& fileName);

}  // namespace tw::posix
