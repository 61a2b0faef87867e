#pragma once
// Desktop entry files (.desktop): what a handler is and how its command line is made.

#include <string>
#include <vector>

namespace tw::posix {

struct DesktopEntry {
    std::string Type;
    std::string Exec;  // already unescaped as a string value
    std::string TryExec;
    bool Hidden = false;
    bool Terminal = false;
    std::vector<std::string> MimeTypes;
};

// The [Desktop Entry] group of a file's text; false when there is none.
bool ParseDesktopEntry(const std::string& text, DesktopEntry& entry);

// The arguments of an Exec value for one local file: the quoting rules applied, %f and
// %F replaced by `path`, %u and %U by its file URL, %% by a percent sign, every other
// field code dropped. A command line without a file code gets the path as its last
// argument. false when the value is empty or its quoting is broken.
bool ExpandExec(const std::string& exec, const std::string& path, std::vector<std::string>& argv);

// file:// followed by the path with every byte outside the unreserved set percent-encoded.
std::string FileUrl(const std::string& path);

}  // namespace tw::posix
