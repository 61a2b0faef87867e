#pragma once
// Files of the user's own in a folder that nobody else can change: a folder another user
// can write to may hold a link, planted at the file's path, that makes an append land in
// any file the user may write.

#include <string>
#include <utility>

#include "platform/posix/UniqueFd.h"

namespace tw::posix {

struct OpenResult {
    UniqueFd Fd;
    int Error = 0;    // errno when Fd is empty
    std::string Why;  // for a refusal of ours, the rule the folder or file broke
};

// Opens `name` in `folder` with `flags` (O_NOFOLLOW and O_CLOEXEC are always added) and
// `mode` for a new file. The folder must belong to the user and be writable by nobody else;
// a link at the file's own path is never followed, and only a regular file is opened (a
// FIFO or a device there is refused without waiting). The descriptor is left blocking.
OpenResult OpenInOwnFolder(const std::string& folder, const std::string& name, int flags,
                           unsigned mode);

// The same for a full path, split at its last '/'.
OpenResult OpenInOwnFolder(const std::string& path, int flags, unsigned mode);

// The folder alone, opened for the *at calls once it passed the same checks.
OpenResult OpenOwnFolder(const std::string& folder);

// `path` split at its last '/' into its folder and its name.
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace tw::posix
