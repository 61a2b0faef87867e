/*
 * Works out the configuration and data folders and the desktop names from the XDG environment
 * variables, and reads small text files. The folder lists come out in order of precedence: the
 * user's own folder first, then the system ones as listed. The folders are not checked for
 * existence, so a caller must expect some to be missing.
 */
#include "platform/posix/XdgDirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/posix/UniqueFd.h"

namespace tw::posix {

namespace {

std::string Home() {
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        return h;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return {};
}

// The absolute entries of a colon-separated list; relative ones are ignored, as the
// base-directory convention asks.
std::vector<std::string> SplitList(const char* value, const char* fallback) {
    // An empty variable counts as unset and takes the fallback. "/a:b:/c" gives "/a" and "/c".
    std::string list = value != nullptr && value[0] != '\0' ? value : fallback;
    std::vector<std::string> dirs;
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string dir = list.substr(begin, end - begin);
        if (!dir.empty() && dir[0] == '/') {
            dirs.push_back(dir);
        }
        // Without a further colon `end` is the list's size, so this step moves `begin` past it and
        // ends the loop.
        begin = end + 1;
    }
    return dirs;
}

std::string HomeDir(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    // A relative value is treated as if unset. With no home folder either, the result is empty and
    // WithHome leaves it out.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const std::string home = Home();
    return home.empty() ? std::string() : home + underHome;
}

std::vector<std::string> WithHome(std::string home, std::vector<std::string> dirs) {
    if (!home.empty()) {
        dirs.insert(dirs.begin(), std::move(home));
    }
    return dirs;
}

}  // namespace

std::vector<std::string> XdgConfigDirs() {
    return WithHome(HomeDir("XDG_CONFIG_HOME", "/.config"),
                    SplitList(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg"));
}

std::vector<std::string> XdgDataDirs() {
    return WithHome(HomeDir("XDG_DATA_HOME", "/.local/share"),
                    SplitList(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"));
}

// "ubuntu:GNOME" gives "ubuntu" and "gnome", in the order listed; an unset variable gives no
// names.
std::vector<std::string> XdgCurrentDesktops() {
    std::vector<std::string> names;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string list = value != nullptr ? value : "";
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string name = list.substr(begin, end - begin);
        for (char& c : name) {
            // The cast matters because tolower is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // A name with a slash could lead into another folder if it were made part of a file name,
        // so it is dropped.
        if (!name.empty() && name.find('/') == std::string::npos) {
            names.push_back(name);
        }
        begin = end + 1;
    }
    return names;
}

// False means the file could not be opened, a read failed or it is over the limit. In the last two
// cases `text` may hold part of the file, so use it only after true.
bool ReadTextFile(const std::string& path, std::string& text) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return false;
    }
    text.clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        text.append(buf, static_cast<size_t>(n));
        // Association files are small; a huge one is not one of them.
        if (text.size() > (8u << 20)) {
            return false;
        }
    }
}

}  // namespace tw::posix
