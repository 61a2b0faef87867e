/*
 * Joins paths, keeps the executable's path in one static string and formats log entries. The path
 * is filled on demand: AppExecutablePath calls tsRegisterAppPath, which hands its finding to
 * KeepAppExecutablePath.
 */
#include "platform/SupportPaths.h"

#include <cstdio>

#include "platform/SupportLibrary.h"
#include "platform/Utf.h"

namespace tw {

namespace {

std::u16string& KeptAppExecutable() {
    static std::u16string path;
    return path;
}

bool IsNameSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

}  // namespace

std::u16string JoinFileName(std::u16string_view folder, std::u16string_view name,
                            const PathSyntax& syntax) {
    const auto isFolderSeparator = [&](char16_t c) {
        return syntax.FolderSeparators.find(c) != std::u16string_view::npos;
    };
    std::u16string joined(folder);
    // Stops at one character so that a root survives: with '/' as separator "/a//" becomes "/a",
    // but "/" stays "/".
    while (joined.size() > 1 && isFolderSeparator(joined.back())) {
        joined.pop_back();
    }
    size_t start = 0;
    while (start < name.size() && IsNameSeparator(name[start])) {
        ++start;
    }
    // After the trimming only a root still ends in a separator, and it must not get a second one.
    if (joined.empty() || !isFolderSeparator(joined.back())) {
        joined += syntax.Separator;
    }
    for (char16_t c : name.substr(start)) {
        joined += IsNameSeparator(c) ? syntax.Separator : c;
    }
    return joined;
}

std::u16string AppExecutablePath() {
    // Empty doubles as "not found yet", so a search that found nothing is repeated at the next
    // call.
    if (KeptAppExecutable().empty()) {
        int32_t ignored = 0;
        tsRegisterAppPath(ignored);
    }
    return KeptAppExecutable();
}

void KeepAppExecutablePath(std::u16string path) {
    KeptAppExecutable() = std::move(path);
}

std::string SupportErrorLogEntry(const SystemTime& now, std::u16string_view text,
                                 std::string_view lineEnd) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", now.Year, now.Month,
                  now.Day, now.Hour, now.Minute, now.Second);
    return stamp + Utf16ToUtf8(text) + std::string(lineEnd);
}

}  // namespace tw
