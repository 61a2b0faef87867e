#include "ShellLayer.h"

#include <stdlib.h>

#include "platform/posix/PosixShell.h"

namespace tw::test {

void PrepareShellLayer(const std::filesystem::path& scratch) {
    // GIO reads these once per process: empty folders, with the system's MIME database
    // but none of its applications, and no session bus.
    for (const char* folder : {"data", "sysdata", "config", "sysconfig"}) {
        std::filesystem::create_directories(scratch / folder);
    }
    std::filesystem::create_directory_symlink("/usr/share/mime", scratch / "sysdata" / "mime");
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (scratch / "sysdata").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (scratch / "sysconfig").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (scratch / "no-bus").string()).c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
}

std::unique_ptr<IShell> MakeLayerShell() {
    return std::make_unique<posix::PosixShell>();
}

std::string UnknownClassLimitation() {
    return "";
}

}  // namespace tw::test
