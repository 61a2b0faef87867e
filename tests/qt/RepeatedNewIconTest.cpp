// The icon's item says NewIcon once more a moment after it appears, where the panel is
// GNOME Shell's (which misses a change of the light while it still reads a new item), and
// never where the panel shows tooltips. The panel is a watcher in a process of its own
// whose name tells the host (named_panel.py). Offscreen Qt puts no item of its own on the
// bus, so the test stands in for it: an object with Qt's item interface on a connection
// named as Qt names an icon's own, which the icon takes over as it does Qt's.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "QtTestApp.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/StatusNotifierItem.h"
#include "support/Subprocess.h"

namespace tw::qt {
namespace {

using testing::EnsureApplication;
using testing::Spin;
using testing::TheBus;

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
// The repeat comes 1.5 s after the item appears; Qt's coarse timers may fire up to 5 %
// early, and the clock starts only once the item is on the bus.
constexpr qint64 kEarliestRepeatMs = 1350;
constexpr int kRepeatDeadlineMs = 5000;
// After the repeat, long enough for a second one to show.
constexpr int kNoSecondRepeatMs = 1500;
constexpr int kNoRepeatWaitMs = 2500;

// Qt's own item interface, whose signals the icon's item passes on.
class QtItemInterface final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")

public:
    explicit QtItemInterface(QObject* item) : QDBusAbstractAdaptor(item) {}

signals:
    void NewIcon();
};

// Every NewIcon on the item's path and interface from the item's connection, with the
// time it arrived.
class NewIconWatch final : public QObject {
    Q_OBJECT

public:
    NewIconWatch(QDBusConnection watching, const QString& sender, const QElapsedTimer& clock)
        : watching_(std::move(watching)), clock_(clock) {
        connected_ = watching_.connect(sender, QLatin1String(StatusNotifierItem::kItemPath),
                                       QLatin1String(kItemInterface), QStringLiteral("NewIcon"),
                                       this, SLOT(Seen()));
        // A round trip: the bus has the match rule before anything is sent.
        watching_.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    bool Connected() const { return connected_; }
    const std::vector<qint64>& Arrivals() const { return arrivals_; }

private slots:
    void Seen() { arrivals_.push_back(clock_.elapsed()); }

private:
    QDBusConnection watching_;
    const QElapsedTimer& clock_;
    bool connected_ = false;
    std::vector<qint64> arrivals_;
};

class RepeatedNewIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) {
            desktop_ = desktop;
        }
        qunsetenv("XDG_CURRENT_DESKTOP");
        itemConnection_ = QDBusConnection::connectToBus(TheBus().Address(), ItemConnectionName());
        ASSERT_TRUE(itemConnection_.isConnected());
        ASSERT_TRUE(itemConnection_.registerObject(QLatin1String(StatusNotifierItem::kItemPath),
                                                   &qtItem_, QDBusConnection::ExportAdaptors));
    }

    void TearDown() override {
        icon_.reset();
        watch_.reset();
        itemConnection_.unregisterObject(QLatin1String(StatusNotifierItem::kItemPath));
        QDBusConnection::disconnectFromBus(ItemConnectionName());
        QDBusConnection::disconnectFromBus(QStringLiteral("newicon-watch"));
        panel_.reset();
        if (desktop_) {
            qputenv("XDG_CURRENT_DESKTOP", desktop_->c_str());
        } else {
            qunsetenv("XDG_CURRENT_DESKTOP");
        }
    }

    // Qt calls an icon's connection after its service; the first icon of the process.
    static QString ItemConnectionName() {
        return QStringLiteral("org.kde.StatusNotifierItem-%1-1")
            .arg(QCoreApplication::applicationPid());
    }

    // A panel in a process named `processName` owns the watcher's name.
    void StartPanel(const std::string& processName) {
        panel_ = std::make_unique<tw::test::Background>(std::vector<std::string>{
            "/usr/bin/python3", TW_QT_TEST_DIR "/named_panel.py", processName});
        // Its standard error shares the pipe: warnings may come first.
        std::string line;
        do {
            line = panel_->ReadLine(10);
        } while (!line.empty() && line != "ready");
        ASSERT_EQ(line, "ready") << "the panel did not start";
    }

    // Shows the icon; the clock starts once the icon's item stands on the bus in front
    // of Qt's, and from then on every NewIcon of it is seen.
    void ShowIcon() {
        icon_ = std::make_unique<QtTrayIcon>(true, 2000);
        watch_ = std::make_unique<NewIconWatch>(
            QDBusConnection::connectToBus(TheBus().Address(), QStringLiteral("newicon-watch")),
            itemConnection_.baseService(), clock_);
        ASSERT_TRUE(watch_->Connected());
        icon_->IconVisible(true);
        clock_.start();
        ASSERT_TRUE(icon_->Shown());
        QObject* front =
            itemConnection_.objectRegisteredAt(QLatin1String(StatusNotifierItem::kItemPath));
        ASSERT_NE(front, nullptr);
        ASSERT_NE(front, &qtItem_) << "the icon's item did not take Qt's place";
    }

    const std::vector<qint64>& Arrivals() const { return watch_->Arrivals(); }

    QObject qtItem_;
    QtItemInterface qtInterface_{&qtItem_};
    QDBusConnection itemConnection_{QString()};
    std::unique_ptr<tw::test::Background> panel_;
    QElapsedTimer clock_;
    std::unique_ptr<NewIconWatch> watch_;
    std::unique_ptr<QtTrayIcon> icon_;
    std::optional<std::string> desktop_;
};

TEST_F(RepeatedNewIconTest, GnomeShellsIndicatorsGetNewIconOnceMoreOneAndAHalfSecondsLater) {
    ASSERT_NO_FATAL_FAILURE(StartPanel("gnome-shell"));
    ASSERT_NO_FATAL_FAILURE(ShowIcon());
    ASSERT_TRUE(Spin([&] { return !Arrivals().empty(); }, kRepeatDeadlineMs))
        << "no NewIcon within " << kRepeatDeadlineMs << " ms";
    RecordProperty("NewIconAfterMs", std::to_string(Arrivals()[0]));
    EXPECT_GE(Arrivals()[0], kEarliestRepeatMs);
    Spin([&] { return Arrivals().size() > 1; }, kNoSecondRepeatMs);
    EXPECT_EQ(Arrivals().size(), 1u);
    EXPECT_FALSE(icon_->ShowsTooltips());  // checked last: the repeat asked the host itself
}

// The process's name decides, not the desktop's: a GNOME session's items may be hosted by
// another panel or dock.
struct TooltipPanel {
    const char* ProcessName;
    const char* Desktop;  // XDG_CURRENT_DESKTOP, nullptr: unset
};

class TooltipPanelTest : public RepeatedNewIconTest,
                         public ::testing::WithParamInterface<TooltipPanel> {};

TEST_P(TooltipPanelTest, APanelThatShowsTooltipsGetsNoRepeatedNewIcon) {
    if (GetParam().Desktop != nullptr) {
        qputenv("XDG_CURRENT_DESKTOP", GetParam().Desktop);
    }
    ASSERT_NO_FATAL_FAILURE(StartPanel(GetParam().ProcessName));
    ASSERT_NO_FATAL_FAILURE(ShowIcon());
    Spin([&] { return !Arrivals().empty(); }, kNoRepeatWaitMs);
    EXPECT_TRUE(Arrivals().empty()) << "NewIcon after " << Arrivals()[0] << " ms";
    // Qt's own NewIcon still reaches the watch through the icon's item.
    emit qtInterface_.NewIcon();
    ASSERT_TRUE(Spin([&] { return !Arrivals().empty(); }, 2000));
    EXPECT_EQ(Arrivals().size(), 1u);
    EXPECT_TRUE(icon_->ShowsTooltips());
}

INSTANTIATE_TEST_SUITE_P(Panels, TooltipPanelTest,
                         ::testing::Values(TooltipPanel{"xfce4-panel", nullptr},
                                           TooltipPanel{"plank", "ubuntu:GNOME"}));

}  // namespace
}  // namespace tw::qt

#include "RepeatedNewIconTest.moc"
