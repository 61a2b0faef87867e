/*
 * Stands in front of Qt's tray item on the bus: it takes over the item's object path, answers the
 * host's calls, and draws on the Qt adaptor behind it for what it does not decide itself. TakeOver
 * finds Qt's connection, swaps the registered object and cuts Qt's own signal relay. From then on
 * reads go through Property, method calls through handleMessage, and the adaptor's signals leave
 * through Relay and RelayStatus. The adaptor pointer is tested before each use, because without it
 * only the fixed properties can still be answered.
 */
#include "platform/qt/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariantMap>

namespace tw::qt {

namespace {

constexpr char kInterface[] = "org.kde.StatusNotifierItem";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
// Qt names each tray icon's own bus connection after its service,
// "org.kde.StatusNotifierItem-<pid>-<n>", n counting the icons made so far.
constexpr int kMostIcons = 16;

constexpr char kPropertiesXml[] = R"(<interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
<method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
</interface>
)";

// The adaptor is recognised by the D-Bus interface in its class info, not by its class name. The
// result is null when no child serves that interface, and TakeOver then passes this connection
// over.
QObject* ItemInterface(QObject& item) {
    for (QObject* child : item.children()) {
        const QMetaObject* meta = child->metaObject();
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (qobject_cast<QDBusAbstractAdaptor*>(child) != nullptr && info >= 0 &&
            QLatin1String(meta->classInfo(info).value()) == QLatin1String(kInterface)) {
            return child;
        }
    }
    return nullptr;
}

// Qt's relay of the item's signals to the bus stays connected when the item leaves the
// bus: each signal would still wake the bus thread, which then finds nothing to send.
void DisconnectQtRelay(QObject& item) {
    for (QObject* child : item.children()) {
        const QMetaObject* meta = child->metaObject();
        if (qstrcmp(meta->className(), "QDBusAdaptorConnector") != 0) {
            continue;
        }
        // The index is -1 when the connector has no signal of this signature; nothing is
        // disconnected then.
        const int relay =
            meta->indexOfSignal("relaySignal(QObject*,const QMetaObject*,int,QVariantList)");
        if (relay >= 0) {
            // A null receiver and an empty method stand for every receiver of this one signal; the
            // connector's other connections stay.
            QObject::disconnect(child, meta->method(relay), nullptr, QMetaMethod());
        }
    }
}

}  // namespace

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::TakeOver(const QString& title) {
    const QString path = QLatin1String(kItemPath);
    // The newest icon has the highest number, so the search runs downwards. With connections 1 and
    // 3 open, 16 to 4 are skipped and 3 is tried first.
    for (int n = kMostIcons; n >= 1; --n) {
        QDBusConnection connection(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(n));
        if (!connection.isConnected()) {
            continue;
        }
        QObject* item = connection.objectRegisteredAt(path);
        QObject* adaptor = item != nullptr ? ItemInterface(*item) : nullptr;
        if (adaptor == nullptr) {
            continue;
        }
        std::unique_ptr<StatusNotifierItem> front(
            new StatusNotifierItem(connection, item, adaptor, title));
        // A path holds one object, so Qt's item has to leave before the front can be registered.
        connection.unregisterObject(path);
        if (!connection.registerVirtualObject(path, front.get())) {
            // Qt's item goes back as it was, with its relay still connected, since that is cut
            // only after success. The front is then destroyed, and as Covers() is false for it,
            // its destructor leaves the restored item alone.
            connection.registerObject(path, item, QDBusConnection::ExportAdaptors);
            return nullptr;
        }
        DisconnectQtRelay(*item);
        return front;
    }
    return nullptr;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QObject* item, QObject* adaptor,
                                       QString title)
    : connection_(std::move(connection)), item_(item), adaptor_(adaptor), title_(std::move(title)) {
    // Qt sends its item's signals only for an object on the bus; they are sent from here.
    const QMetaObject* meta = adaptor->metaObject();
    const QMetaMethod relay = metaObject()->method(metaObject()->indexOfSlot("Relay()"));
    const QMetaMethod relayStatus =
        metaObject()->method(metaObject()->indexOfSlot("RelayStatus(QString)"));
    // Starting at methodOffset() leaves out inherited signals. QObject's destroyed(), for one, can
    // be had without parameters and would otherwise be relayed to the bus.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod signal = meta->method(i);
        if (signal.methodType() != QMetaMethod::Signal) {
            continue;
        }
        // Relay can resend a signal without arguments by its name alone; NewStatus carries a text
        // and needs a slot that takes it.
        if (signal.parameterCount() == 0) {
            connect(adaptor, signal, this, relay);
        } else if (signal.methodSignature() == "NewStatus(QString)") {
            connect(adaptor, signal, this, relayStatus);
        }
    }
}

StatusNotifierItem::~StatusNotifierItem() {
    // Only the front's own registration is removed; another object that has taken the path since
    // then stays.
    if (Covers()) {
        connection_.unregisterObject(QLatin1String(kItemPath));
    }
}

bool StatusNotifierItem::Covers() const {
    // Turns false when the path is empty or held by another object, which tells the tray icon to
    // take over again.
    return item_ != nullptr && connection_.objectRegisteredAt(QLatin1String(kItemPath)) == this;
}

void StatusNotifierItem::RepeatNewIcon() {
    connection_.send(QDBusMessage::createSignal(QLatin1String(kItemPath), QLatin1String(kInterface),
                                                QStringLiteral("NewIcon")));
}

// The fixed answers come first and so win over the adaptor's values. The others are read from the
// adaptor at each call, never stored. An invalid variant means there is no such property.
QVariant StatusNotifierItem::Property(const QString& name) const {
    if (name == QLatin1String("Title")) {
        return title_;
    }
    if (name == QLatin1String("ItemIsMenu")) {
        return true;  // the host opens the menu on any click: the program has no other
    }
    if (adaptor_ == nullptr) {
        return {};
    }
    const QMetaObject* meta = adaptor_->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    // An unknown name gives -1 and QObject's objectName gives 0. Both lie below the offset, so
    // neither is shown on the bus.
    if (index < meta->propertyOffset()) {
        return {};
    }
    return meta->property(index).read(adaptor_);
}

// The properties interface is described here because handleMessage answers it; the item's own
// description is taken from the adaptor's class info.
QString StatusNotifierItem::introspect(const QString&) const {
    if (adaptor_ == nullptr) {
        return {};
    }
    const QMetaObject* meta = adaptor_->metaObject();
    const int info = meta->indexOfClassInfo("D-Bus Introspection");
    QString xml = QLatin1String(kPropertiesXml);
    if (info >= 0) {
        xml += QString::fromUtf8(meta->classInfo(info).value());
    }
    return xml;
}

// True means the message has been dealt with, including by an error reply; with false QtDBus
// answers with an error of its own.
bool StatusNotifierItem::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (interface == QLatin1String(kProperties)) {
        QDBusMessage reply;
        if (member == QLatin1String("Get") && args.size() == 2) {
            const QVariant value = Property(args[1].toString());
            reply = value.isValid()
                        ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                        : message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error."
                                                                  "UnknownProperty"),
                                                   args[1].toString());
        } else if (member == QLatin1String("GetAll") && adaptor_ != nullptr) {
            QVariantMap all;
            const QMetaObject* meta = adaptor_->metaObject();
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QString name = QLatin1String(meta->property(i).name());
                // Going through Property gives GetAll the same values as Get, fixed answers
                // included.
                all.insert(name, Property(name));
            }
            reply = message.createReply(QVariant::fromValue(all));
        } else {
            // Set ends up here, so a host cannot change the item.
            reply = message.createErrorReply(QDBusError::AccessDenied,
                                             QStringLiteral("The item's properties are read-only"));
        }
        connection.send(reply);
        return true;
    }
    if (interface != QLatin1String(kInterface) || adaptor_ == nullptr) {
        return false;
    }
    if (member == QLatin1String("Activate")) {
        // The program has no window to activate. A host that sends a left click here and
        // not to the menu (Plasma) opens the item's menu when the call fails, as it does
        // for items that have no such method.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("The item has only its menu")));
        return true;
    }
    bool done = false;
    const QByteArray name = member.toLatin1();
    // Only the names listed here, with the right number of arguments, are invoked on the adaptor;
    // a name from the bus is not passed on unchecked.
    if ((member == QLatin1String("ContextMenu") || member == QLatin1String("SecondaryActivate")) &&
        args.size() == 2) {
        // The arguments must match the adaptor's method in type, hence the conversions. The result
        // is false when the adaptor has no such method.
        done = QMetaObject::invokeMethod(adaptor_, name.constData(), Q_ARG(int, args[0].toInt()),
                                         Q_ARG(int, args[1].toInt()));
    } else if (member == QLatin1String("Scroll") && args.size() == 2) {
        done = QMetaObject::invokeMethod(adaptor_, name.constData(), Q_ARG(int, args[0].toInt()),
                                         Q_ARG(QString, args[1].toString()));
    } else if (member == QLatin1String("ProvideXdgActivationToken") && args.size() == 1) {
        done = QMetaObject::invokeMethod(adaptor_, name.constData(),
                                         Q_ARG(QString, args[0].toString()));
    }
    if (!done) {
        return false;
    }
    // A caller that asked for no reply gets none, but the call still counts as handled.
    if (!message.isReplyRequired()) {
        return true;
    }
    connection.send(message.createReply());
    return true;
}

// One slot serves all signals without arguments: when the adaptor emits NewIcon(),
// senderSignalIndex() leads back to that method and its name goes out on the bus. A call that does
// not come from a signal of the adaptor leaves the method invalid, and nothing is sent.
void StatusNotifierItem::Relay() {
    const QMetaMethod signal = adaptor_ != nullptr && sender() == adaptor_
                                   ? adaptor_->metaObject()->method(senderSignalIndex())
                                   : QMetaMethod();
    if (signal.isValid()) {
        connection_.send(QDBusMessage::createSignal(QLatin1String(kItemPath),
                                                    QLatin1String(kInterface),
                                                    QString::fromLatin1(signal.name())));
    }
}

void StatusNotifierItem::RelayStatus(const QString& status) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kItemPath), QLatin1String(kInterface), QStringLiteral("NewStatus"));
    // The status travels as the signal's single argument.
    signal << status;
    connection_.send(signal);
}

}  // namespace tw::qt
