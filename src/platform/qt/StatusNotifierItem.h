#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QSystemTrayIcon;

namespace tw::qt {

// The tray icon's StatusNotifierItem as the panel reads it. Qt's own item calls itself by
// the program's file name and says that it is no menu, so a host sends Activate on a left
// click and never shows its menu. This object takes Qt's place on the item's path and
// answers with the program's title and as a menu; everything else it reads from Qt's
// item, whose signals it passes on.
class StatusNotifierItem final : public QDBusVirtualObject {
    Q_OBJECT

public:
    static constexpr char kItemPath[] = "/StatusNotifierItem";

    // Puts itself in front of the Qt item of a shown icon; nullptr where Qt reaches the
    // panel over XEmbed (no item on the bus).
    static std::unique_ptr<StatusNotifierItem> TakeOver(const QString& title);
    ~StatusNotifierItem() override;

    // Whether Qt's item is still the one this object stands in front of (Qt makes a new
    // one each time the icon is shown again).
    bool Covers() const;

    // Says again that the icon changed, so a host reads it anew.
    void RepeatNewIcon();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private slots:
    void Relay();
    void RelayStatus(const QString& status);

private:
    StatusNotifierItem(QDBusConnection connection, QObject* item, QObject* adaptor, QString title);
    QVariant Property(const QString& name) const;

    QDBusConnection connection_;
    QPointer<QObject> item_;     // Qt's tray item, which no longer answers on the bus
    QPointer<QObject> adaptor_;  // its StatusNotifierItem interface
    QString title_;
};

}  // namespace tw::qt
