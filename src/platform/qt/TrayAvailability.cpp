#include "platform/qt/TrayAvailability.h"

#include <fcntl.h>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/UniqueFd.h"

namespace tw::qt {

namespace {

constexpr int kBusTimeoutMs = 1000;

// One call: a missing watcher answers with an error from the bus itself.
QDBusMessage HostRegisteredQuestion() {
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool HostRegisteredIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool StatusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    return HostRegisteredIn(bus.call(HostRegisteredQuestion(), QDBus::Block, kBusTimeoutMs));
}

// The command name of process `pid` ("comm"), empty when it cannot be read. No C++
// streams here or below: their first use sets up the standard library's locale, which
// the start would pay for in time and in memory for good.
std::string ProcessName(uint32_t pid) {
    const posix::UniqueFd comm(
        ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    if (!comm) {
        return {};
    }
    char buffer[64];  // the kernel keeps 16 bytes of a command name
    const ssize_t got = ::read(comm.Get(), buffer, sizeof buffer);
    if (got <= 0) {
        return {};
    }
    const std::string_view name(buffer, static_cast<size_t>(got));
    return std::string(name.substr(0, name.find('\n')));
}

bool DesktopIsGnome() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr) {
        return false;
    }
    std::string_view rest(desktops);
    while (true) {
        const size_t colon = rest.find(':');
        if (rest.substr(0, colon) == "GNOME") {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(colon + 1);
    }
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool XEmbedTrayRunning() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
    if (connection == nullptr) {
        return false;
    }
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

HostQuestion::HostQuestion()
    : registered_(
          QDBusConnection::sessionBus().asyncCall(HostRegisteredQuestion(), kBusTimeoutMs)) {}

bool HostQuestion::Answer() {
    if (!answer_) {
        // Without a bus the call ends at once with an error: no host.
        registered_.waitForFinished();
        answer_ = HostRegisteredIn(registered_.reply());
    }
    return *answer_;
}

bool NotificationAreaRunning(HostQuestion* asked) {
    const bool registered = asked != nullptr ? asked->Answer() : StatusNotifierHostRegistered();
    if (std::getenv("WAYLAND_DISPLAY") != nullptr && std::getenv("DISPLAY") == nullptr) {
        return registered;
    }
    return registered || XEmbedTrayRunning();
}

TooltipQuestion::TooltipQuestion()
    : ownerProcess_(QDBusConnection::sessionBus().asyncCall(
          QDBusMessage::createMethodCall(
              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
              << QStringLiteral("org.kde.StatusNotifierWatcher"),
          kBusTimeoutMs)) {}

bool TooltipQuestion::Answer() {
    if (answer_) {
        return *answer_;
    }
    // GNOME Shell's indicator extension shows an item's picture and menu, never its
    // tooltip. The extension runs inside the shell, so the shell's own process owns the
    // watcher's name: the owner tells which host this is. XDG_CURRENT_DESKTOP alone would
    // not: it still says GNOME in a GNOME session whose items another panel or dock
    // hosts. Only where the owner's process cannot be seen (another process namespace, as
    // in a sandbox) does the desktop's name decide.
    // No watcher means an XEmbed tray, which shows tooltips.
    ownerProcess_.waitForFinished();
    const QDBusMessage reply = ownerProcess_.reply();
    uint32_t owner = 0;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        owner = reply.arguments().constFirst().toUInt();
    }
    if (owner == 0) {
        answer_ = true;
    } else if (const std::string name = ProcessName(owner); !name.empty()) {
        answer_ = name != "gnome-shell";
    } else {
        answer_ = !DesktopIsGnome();
    }
    return *answer_;
}

}  // namespace tw::qt
