/*
 * Works out per-user base folders from the environment and creates folder chains on disk. Both
 * lookups share one helper that differs only in variable and suffix, and they touch nothing on
 * disk, so a returned folder may not exist yet.
 */
#include "platform/posix/PosixPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tw::posix {

namespace {

// The base folder named by `variable` when it is absolute (a relative one is ignored, as
// the base-directory convention says), else `fallback` under the home folder.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* folder = std::getenv(variable);
    if (folder != nullptr && folder[0] == '/') {
        return folder;
    }
    std::string home;
    // A relative or unset HOME falls through to the password database entry of the real user id.
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    if (home.empty()) {
        return {};
    }
    // Trailing slashes go because the fallback brings its own: "/home/u/" gives "/home/u/.config".
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home + fallback;
}

}  // namespace

std::string StateHome() {
    return BaseFolder("XDG_STATE_HOME", "/.local/state");
}

std::string ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

int MakeDirectories(const std::string& path) {
    if (path.empty()) {
        return -ENOENT;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash: "/a/b" tries "/a", then "/a/b".
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) {
            continue;
        }
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return -errno;
        }
    }
    // EEXIST also comes back for a plain file, so the final path must prove to be a folder.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return -errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

}  // namespace tw::posix
