#include "platform/posix/PosixShell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/Utf.h"
#include "platform/posix/DetachedLaunch.h"
#include "platform/posix/MimeApps.h"
#include "platform/posix/MimeTypes.h"

namespace tw::posix {

namespace {

bool IsOpenVerb(const std::u16string& verb) {
    return verb.empty() || verb == u"open";
}

std::string Absolute(const std::string& path, const std::string& directory) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    std::string base = directory;
    if (base.empty() || base[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            return {};
        }
        base = base.empty() ? std::string(cwd) : std::string(cwd) + "/" + base;
    }
    return base + "/" + path;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// What is missing: the file itself (2) or a folder on its way (3).
int32_t MissingCode(const std::string& path) {
    struct stat st {};
    const std::string parent = ParentOf(path);
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kSeErrFileNotFound
                                                                   : kSeErrPathNotFound;
}

int32_t LaunchCode(int err) {
    switch (err) {
        case 0: return kShellOpened;
        case EACCES:
        case EPERM: return kSeErrAccessDenied;
        case ENOMEM:
        case EAGAIN: return kSeErrOutOfMemory;
        default: return kSeErrAssocIncomplete;
    }
}

}  // namespace

int32_t OpenWithHandler(const std::string& path, const std::string& directory,
                        const std::string& mimeType, bool fileOnly) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return kSeErrFileNotFound;
    }
    // Absolute, so that a name starting with '-' is never taken for an option.
    const std::string full = Absolute(path, directory);
    if (full.empty()) {
        return kSeErrPathNotFound;
    }
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) {
        const int err = errno;
        if (err == EACCES) {
            return kSeErrAccessDenied;
        }
        return err == ENOENT ? MissingCode(full)
                             : (err == ENOTDIR ? kSeErrPathNotFound : kSeErrFileNotFound);
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    if (isFolder && fileOnly) {
        return kSeErrFileNotFound;
    }
    if (::access(full.c_str(), isFolder ? (R_OK | X_OK) : R_OK) != 0) {
        return kSeErrAccessDenied;
    }
    std::string type = mimeType;
    if (type.empty()) {
        type = isFolder ? kDirectoryMimeType : MimeTypeForName(full.substr(full.rfind('/') + 1));
    }
    const std::optional<Handler> handler = DefaultHandler(type);
    if (!handler) {
        return kSeErrNoAssoc;
    }
    std::vector<std::string> argv;
    if (!ExpandExec(handler->Entry.Exec, full, argv)) {
        return kSeErrAssocIncomplete;
    }
    std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        struct stat prog {};
        const bool exists =
            argv[0].find('/') != std::string::npos && ::stat(argv[0].c_str(), &prog) == 0;
        return exists ? kSeErrAccessDenied : kSeErrAssocIncomplete;
    }
    if (handler->Entry.Terminal) {
        std::string terminal = FindProgram("x-terminal-emulator");
        if (terminal.empty()) {
            terminal = FindProgram("xterm");
        }
        if (terminal.empty()) {
            return kSeErrAssocIncomplete;
        }
        argv[0] = program;
        argv.insert(argv.begin(), {terminal, "-e"});
        program = terminal;
    }
    return LaunchCode(LaunchDetached(program, argv));
}

int32_t PosixShell::Execute(WindowHandle /*owner*/, const std::u16string& verb,
                            const std::u16string& file, const std::u16string& /*parameters*/,
                            const std::u16string& directory, int32_t /*show*/) {
    if (!IsOpenVerb(verb)) {
        return kSeErrNoAssoc;
    }
    return OpenWithHandler(Utf16ToUtf8(file), Utf16ToUtf8(directory), {}, false);
}

ShellExecuteOutcome PosixShell::ExecuteEx(const ShellExecuteInfo& info) {
    int32_t code = kSeErrNoAssoc;
    if (IsOpenVerb(info.Verb)) {
        const bool byClass = (info.Mask & kSeeMaskClassName) != 0;
        // A class is a file extension such as ".txt": its type is that of any name ending so.
        const std::string type = byClass ? MimeTypeForName("file" + Utf16ToUtf8(info.Class)) : "";
        code = OpenWithHandler(Utf16ToUtf8(info.File), {}, type, byClass);
    }
    return code > 32 ? ShellExecuteOutcome{true, code} : ShellExecuteOutcome{false, code};
}

}  // namespace tw::posix
