#pragma once
// The parts of the support library's file functions that are the same on every platform;
// each platform's SupportLibrary.cpp completes them with what its system differs in.

#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace tw {

// How a platform writes paths.
struct PathSyntax {
    char16_t Separator;                    // what joins a folder and a name
    std::u16string_view FolderSeparators;  // the characters that separate inside a folder
};

// `folder` and `name` joined by exactly one separator. Inside `name` both '\' and '/'
// separate (the program writes its own relative paths with '\') and become
// `syntax.Separator`; inside `folder` only `syntax.FolderSeparators` do, so a folder from
// the environment is taken literally.
std::u16string JoinFileName(std::u16string_view folder, std::u16string_view name,
                            const PathSyntax& syntax);

// Whether the platform's file system opens a device instead of a file for some names
// ("nul", "com1.txt"): each layer's SupportLibrary.cpp says.
bool FileSystemReservesDeviceNames();

// The running executable's path: found by tsRegisterAppPath, which keeps it here; asked
// for before that, it calls tsRegisterAppPath itself. Empty when the system cannot say.
std::u16string AppExecutablePath();
void KeepAppExecutablePath(std::u16string path);

// The support library's error log, beside the program's own log folder.
inline constexpr char16_t kErrorLogFolder[] = u"Orvantis Works";
inline constexpr char16_t kErrorLogName[] = u"support-errors.log";

// One entry of that log in UTF-8: "[yyyy-mm-dd hh:mm:ss] " and the text, then `lineEnd`.
std::string SupportErrorLogEntry(const SystemTime& now, std::u16string_view text,
                                 std::string_view lineEnd);

}  // namespace tw
