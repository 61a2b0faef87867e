#pragma once
// The desktop's default handler for a MIME type, found the way the XDG association
// convention describes: mimeapps.list defaults, then added associations, then any
// installed application that declares the type.

#include <optional>
#include <string>

#include "platform/posix/DesktopEntry.h"

namespace tw::posix {

struct Handler {
    std::string Id;    // desktop file id, such as org.example.Editor.desktop
    std::string File;  // the .desktop file
    DesktopEntry Entry;
};

std::optional<Handler> DefaultHandler(const std::string& mimeType);

// A program named on a command line: itself when it holds a slash, else the first
// executable of that name on $PATH. Empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace tw::posix
