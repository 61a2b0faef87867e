#include "platform/posix/OwnFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tw::posix {

namespace {

OpenResult Refused(int error, std::string why) {
    OpenResult result;
    result.Error = error;
    result.Why = std::move(why);
    return result;
}

}  // namespace

OpenResult OpenOwnFolder(const std::string& folder) {
    // The folder itself may be reached through links (a state folder moved elsewhere);
    // what counts is who owns the folder the file goes into.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return Refused(errno, {});
    }
    struct stat st {};
    if (::fstat(dir.Get(), &st) != 0) {
        return Refused(errno, {});
    }
    if (st.st_uid != ::geteuid()) {
        return Refused(EPERM, "the folder " + folder + " belongs to another user");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Refused(EPERM, "the folder " + folder + " can be written by other users");
    }
    OpenResult result;
    result.Fd = std::move(dir);
    return result;
}

OpenResult OpenInOwnFolder(const std::string& folder, const std::string& name, int flags,
                           unsigned mode) {
    OpenResult opened = OpenOwnFolder(folder);
    if (!opened.Fd) {
        return opened;
    }
    const UniqueFd dir = std::move(opened.Fd);
    struct stat st {};
    const std::string path = folder + "/" + name;
    // Without O_NONBLOCK a FIFO's open would wait for a reader, for ever if none comes.
    UniqueFd fd(
        ::openat(dir.Get(), name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
        const int err = errno;
        if (err == ELOOP) {
            return Refused(err, "a symbolic link stands at " + path);
        }
        // A FIFO without a reader or a socket; a regular file never gives this.
        if (err == ENXIO) {
            return Refused(EINVAL, path + " is not a regular file");
        }
        return Refused(err, {});
    }
    // A FIFO or a device would take the text somewhere else, or hold the writer.
    if (::fstat(fd.Get(), &st) != 0) {
        return Refused(errno, {});
    }
    if (!S_ISREG(st.st_mode)) {
        return Refused(EINVAL, path + " is not a regular file");
    }
    const int status = ::fcntl(fd.Get(), F_GETFL);
    if (status == -1 || ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) == -1) {
        return Refused(errno, {});
    }
    OpenResult result;
    result.Fd = std::move(fd);
    return result;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

OpenResult OpenInOwnFolder(const std::string& path, int flags, unsigned mode) {
    const auto [folder, name] = SplitPath(path);
    return OpenInOwnFolder(folder, name, flags, mode);
}

}  // namespace tw::posix
