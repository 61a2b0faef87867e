#include "platform/qt/ApplicationStart.h"

#include <QByteArray>

#include <cstdlib>

namespace tw::qt {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
constexpr char kFallback[] = "offscreen";
constexpr char kWaylandDefault[] = "wayland-0";

QByteArray Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? QByteArray(value) : QByteArray();
}

// Platforms that need no display: chosen on purpose, they are used as they are.
bool Headless(const QByteArray& platform) {
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// The display a platform connects to, as the user would name it.
QString DisplayName(const QByteArray& platform) {
    if (platform.startsWith("wayland")) {
        const QByteArray socket = Variable("WAYLAND_DISPLAY");
        return QString::fromLocal8Bit(socket.isEmpty() ? QByteArray(kWaylandDefault) : socket);
    }
    if (platform.startsWith("xcb")) {
        return QString::fromLocal8Bit(Variable("DISPLAY"));
    }
    const int end = platform.indexOf(';');
    return QString::fromLocal8Bit(end < 0 ? platform : platform.left(end));
}

QtMessageHandler gPreviousHandler = nullptr;

// A platform that cannot start says so on standard error in its own terms, some of its
// messages in no category; the program reports the display in its own words, so all but
// a fatal message of the platform's start stay unsaid.
void QuietPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        return;
    }
    if (gPreviousHandler != nullptr) {
        gPreviousHandler(type, context, text);
    }
}

}  // namespace

OpenedApplication OpenApplication(int& argc, char** argv) {
    OpenedApplication opened;
    const QByteArray chosen = qgetenv(kPlatformVariable);
    if (Headless(chosen)) {
        opened.App = std::make_unique<QApplication>(argc, argv);
        return opened;
    }
    // X asked for by name is still looked for: a session with Wayland alone gets Wayland.
    QByteArray wanted = chosen.startsWith("xcb") ? QByteArray() : chosen;
    if (wanted.isEmpty()) {
        if (!Variable("DISPLAY").isEmpty()) {
            wanted = "xcb";
        } else if (!Variable("WAYLAND_DISPLAY").isEmpty()) {
            wanted = "wayland";
        } else {
            return opened;
        }
    }
    // Read by Qt only here; gone again before anything the program starts could see it.
    qputenv(kPlatformVariable, wanted + ';' + kFallback);
    gPreviousHandler = qInstallMessageHandler(QuietPlatformStart);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(gPreviousHandler);
    if (chosen.isNull()) {
        qunsetenv(kPlatformVariable);
    } else {
        qputenv(kPlatformVariable, chosen);
    }
    if (QGuiApplication::platformName() == QLatin1String(kFallback)) {
        opened.RefusedDisplay = DisplayName(wanted);
        return opened;
    }
    opened.App = std::move(app);
    return opened;
}

}  // namespace tw::qt
