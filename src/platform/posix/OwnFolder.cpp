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

OpenResult OpenInOwnFolder(const std::string& folder, const std::string& name, int flags,
                           unsigned mode) {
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

OpenResult OpenInOwnFolder(const std::string& path, int flags, unsigned mode) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return OpenInOwnFolder(".", path, flags, mode);
    }
    return OpenInOwnFolder(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), flags,
                           mode);
}

}  // namespace tw::posix
