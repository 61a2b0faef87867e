#include "platform/qt/ApplicationStart.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

namespace tw::qt {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
constexpr char kFallback[] = "offscreen";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

QtMessageHandler gPreviousHandler = nullptr;

// The display's platform says on failure that it could not connect; the program says
// that in its own words.
void QuietPlatformWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0 &&
        type == QtWarningMsg) {
        return;
    }
    if (gPreviousHandler != nullptr) {
        gPreviousHandler(type, context, text);
    }
}

}  // namespace

std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv) {
    const QByteArray chosen = qgetenv(kPlatformVariable);
    if (!chosen.isEmpty() && !chosen.startsWith("xcb")) {
        return std::make_unique<QApplication>(argc, argv);
    }
    const bool x11 = Set("DISPLAY");
    const bool wayland = Set("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
        return nullptr;
    }
    QByteArray platforms = x11 ? "xcb" : "wayland";
    platforms += ';';
    platforms += kFallback;
    // Read by Qt only here; gone again before anything the program starts could see it.
    qputenv(kPlatformVariable, platforms);
    gPreviousHandler = qInstallMessageHandler(QuietPlatformWarnings);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(gPreviousHandler);
    if (chosen.isNull()) {
        qunsetenv(kPlatformVariable);
    } else {
        qputenv(kPlatformVariable, chosen);
    }
    if (QGuiApplication::platformName() == QLatin1String(kFallback)) {
        return nullptr;
    }
    return app;
}

}  // namespace tw::qt
