#pragma once
// The log's folder, made again when a user or a cleaner removed it while the program runs.

#include <string>

namespace tw {

// The folder part of `path`: everything before its last '/' or '\'. A file name of the
// program's never holds either (both become hyphens), so the last one ends the folder.
std::u16string FolderOf(const std::u16string& path);

// Makes `folder` with its missing parents (each new one only for the user, 0700 on Linux)
// when it is gone. True when it was missing and exists now, so a write that failed on the
// missing folder is worth making once more; the write itself checks, as always, that the
// folder belongs to the user. Never fails towards the caller.
bool MakeFolderAgain(const std::u16string& folder);

}  // namespace tw
