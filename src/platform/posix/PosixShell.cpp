#include "platform/posix/PosixShell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/Utf.h"
#include "platform/posix/GioPtr.h"

namespace tw::posix {

namespace {

// Any result above 32 means the handler started.
constexpr int32_t kOpened = 42;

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

// 0 when `full` can be handed to a handler, else the code that says why not.
int32_t CheckDocument(const std::string& full, bool fileOnly) {
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) {
        switch (errno) {
            case EACCES: return kSeErrAccessDenied;
            case ENOENT: return MissingCode(full);
            case ENOTDIR: return kSeErrPathNotFound;
            default: return kSeErrFileNotFound;
        }
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    if (isFolder && fileOnly) {
        return kSeErrFileNotFound;
    }
    return ::access(full.c_str(), isFolder ? (R_OK | X_OK) : R_OK) == 0 ? 0 : kSeErrAccessDenied;
}

std::string ContentTypeOfFile(const GioFunctions& gio, GFile* file) {
    GObjectPtr<GFileInfo> info(gio.FileQueryInfo(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? gio.FileInfoGetContentType(info.get()) : nullptr;
    return type != nullptr ? type : "";
}

// A class is a file extension such as ".txt": its type is that of any name ending so.
std::string ContentTypeOfClass(const std::u16string& fileClass) {
    const GioFunctions* gio = Gio();
    if (gio == nullptr) {
        return {};
    }
    const std::string name = "file" + Utf16ToUtf8(fileClass);
    GCharPtr type(gio->ContentTypeGuess(name.c_str(), nullptr, 0, nullptr));
    return type ? type.get() : "";
}

int32_t LaunchFailureCode(const GioFunctions& gio, const GError& error) {
    if (error.domain == gio.SpawnErrorQuark()) {
        switch (error.code) {
            case G_SPAWN_ERROR_ACCES:
            case G_SPAWN_ERROR_PERM: return kSeErrAccessDenied;
            case G_SPAWN_ERROR_NOMEM:
            case G_SPAWN_ERROR_FORK: return kSeErrOutOfMemory;
            default: break;
        }
    }
    // The handler is there but cannot be started: its program is gone, or it needs a
    // terminal and none is installed.
    return kSeErrAssocIncomplete;
}

// Opens `path` with the default application for `type` (for the file's own type when
// `type` is empty); `fileOnly` refuses folders.
int32_t Open(const std::string& path, const std::string& directory, std::string type,
             bool fileOnly) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return kSeErrFileNotFound;
    }
    // Absolute, so that a name starting with '-' is never taken for an option.
    const std::string full = Absolute(path, directory);
    if (full.empty()) {
        return kSeErrPathNotFound;
    }
    if (const int32_t refused = CheckDocument(full, fileOnly)) {
        return refused;
    }
    const GioFunctions* gio = Gio();
    if (gio == nullptr) {
        return kSeErrNoAssoc;  // nothing can find a handler
    }
    GObjectPtr<GFile> file(gio->FileNewForPath(full.c_str()));
    if (type.empty()) {
        type = ContentTypeOfFile(*gio, file.get());
    }
    GObjectPtr<GAppInfo> app(type.empty() ? nullptr
                                          : gio->AppInfoGetDefaultForType(type.c_str(), FALSE));
    if (!app) {
        return kSeErrNoAssoc;
    }
    GList files{file.get(), nullptr, nullptr};
    GError* failure = nullptr;
    if (gio->AppInfoLaunch(app.get(), &files, nullptr, &failure)) {
        return kOpened;
    }
    const GErrorPtr owned(failure);
    return owned ? LaunchFailureCode(*gio, *owned) : kSeErrAssocIncomplete;
}

}  // namespace

int32_t PosixShell::Execute(WindowHandle /*owner*/, const std::u16string& verb,
                            const std::u16string& file, const std::u16string& /*parameters*/,
                            const std::u16string& directory, int32_t /*show*/) {
    if (!IsOpenVerb(verb)) {
        return kSeErrNoAssoc;
    }
    return Open(Utf16ToUtf8(file), Utf16ToUtf8(directory), {}, false);
}

ShellExecuteOutcome PosixShell::ExecuteEx(const ShellExecuteInfo& info) {
    int32_t code = kSeErrNoAssoc;
    if (IsOpenVerb(info.Verb)) {
        const bool byClass = (info.Mask & kSeeMaskClassName) != 0;
        const std::string type = byClass ? ContentTypeOfClass(info.Class) : "";
        code = byClass && type.empty() ? kSeErrNoAssoc
                                       : Open(Utf16ToUtf8(info.File), {}, type, byClass);
    }
    return code > 32 ? ShellExecuteOutcome{true, code} : ShellExecuteOutcome{false, code};
}

}  // namespace tw::posix
