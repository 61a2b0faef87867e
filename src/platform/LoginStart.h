#pragma once
// The user's start-at-login list: XDG autostart entries on Linux, the values of the Run key
// on Windows. The port stores and lists command lines; quoting them is the core's.

#include <string>
#include <vector>

namespace tw {

// How a stored command line is split into arguments.
enum class CommandSyntax {
    DesktopEntry,  // the Exec key of a desktop entry
    Windows,       // CommandLineToArgvW
};

struct LoginEntry {
    std::u16string Name;         // the entry's file name, or the Run value's name
    std::u16string CommandLine;  // as the desktop reads it (a key file's escapes undone)
};

class ILoginStart {
public:
    virtual ~ILoginStart() = default;
    virtual CommandSyntax Syntax() const = 0;
    // The running executable's full path.
    virtual std::u16string ProgramPath() const = 0;
    // Every entry of the list as it stands now; an unreadable entry is left out.
    virtual std::vector<LoginEntry> Entries() const = 0;
    // Creates or replaces the entry `name` that runs `commandLine` at login; `title` is
    // what a desktop's list of such entries shows. Returns why it failed, or empty text.
    virtual std::u16string Write(const std::u16string& name, const std::u16string& commandLine,
                                 const std::u16string& title) = 0;
    // Removes the entry `name`. Returns why it failed, or empty text.
    virtual std::u16string Remove(const std::u16string& name) = 0;
};

}  // namespace tw
