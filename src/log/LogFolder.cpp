/*
 * Finds the folder in a file's path and makes it again when it has gone, reporting success only
 * after a second look confirms it.
 */
#include "log/LogFolder.h"

#include <cstdint>

#include "platform/SupportLibrary.h"

namespace tw {

std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"/\\");
    // Also empty for a file directly under the root, such as "/a.log"; MakeFolderAgain refuses an
    // empty folder.
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

bool MakeFolderAgain(const std::u16string& folder) {
    if (folder.empty()) {
        return false;
    }
    bool exists = true;
    if (tsIsDirectoryExist(folder, exists) != kTsOk || exists) {
        return false;  // the folder is there: the write failed for another reason
    }
    int32_t made = -1;
    if (tsCreateComplexDirectory(folder, made) != kTsOk || made != 0) {
        return false;
    }
    return tsIsDirectoryExist(folder, exists) == kTsOk && exists;
}

}  // namespace tw
