#include "platform/qt/ToolkitPlugins.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tw::qt {

namespace {

constexpr const char* kVariables[] = {
    "QT_PLUGIN_PATH",                        // more folders searched for plugins of every kind
    "QT_QPA_PLATFORM_PLUGIN_PATH",           // a folder of platform plugins
    "QT_QPA_PLATFORM",                       // which platform plugin (the display decides instead)
    "QT_QPA_PLATFORMTHEME",                  // which platform theme plugin
    "QT_STYLE_OVERRIDE",                     // which widget style plugin
    "QT_QPA_GENERIC_PLUGINS",                // generic plugins loaded at start
    "QT_IM_MODULE",                          // which input method plugin
    "QT_XCB_GL_INTEGRATION",                 // which GL integration plugin of the X11 platform
    "QT_WAYLAND_SHELL_INTEGRATION",          // the Wayland platform's plugins for the
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",  // shell protocol, buffers and window
    "QT_WAYLAND_DECORATION",                 // decorations
};

// Each takes a value, as the next argument or after '='.
constexpr std::string_view kArguments[] = {
    "platformpluginpath",  // a folder of platform plugins
    "platform",            // which platform plugin
    "platformtheme",       // which platform theme plugin
    "plugin",              // a generic plugin to load
    "style",               // which widget style plugin
};

// The option's name when `arg` is one of them ("-name", "--name", "-name=value"), with
// whether its value is inside it.
bool IsPluginArgument(std::string_view arg, bool& valueInside) {
    if (arg.size() < 2 || arg[0] != '-') {
        return false;
    }
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    const size_t equals = arg.find('=');
    valueInside = equals != std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    for (const std::string_view known : kArguments) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ForgetPluginChoices(int& argc, char** argv) {
    for (const char* name : kVariables) {
        ::unsetenv(name);
    }
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        bool valueInside = false;
        if (IsPluginArgument(argv[i], valueInside)) {
            if (!valueInside && i + 1 < argc) {
                ++i;
            }
            continue;
        }
        argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    argc = kept;
}

}  // namespace tw::qt
