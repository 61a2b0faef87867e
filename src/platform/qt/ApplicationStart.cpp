#include "platform/qt/ApplicationStart.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/StartWatchdog.h"

namespace tw::qt {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
constexpr char kFallback[] = "offscreen";
constexpr char kWaylandDefault[] = "wayland-0";
// Qt names each platform of the list that did not start in this category, in order.
constexpr char kPluginCategory[] = "qt.qpa.plugin";
constexpr char kNotFound[] = "Could not find";
// Well inside the 10 s a user waits for a program that seems to hang.
constexpr int kOpenLimitMs = 8000;

// The Debian package that holds a display's platform plugin.
struct PluginPackage {
    const char* Platform;
    const char* Package;
};
constexpr PluginPackage kPluginPackages[] = {
    {"wayland", "qt6-wayland"},
    {"xcb", "libqt6gui6"},
};

enum class Outcome { Untried, Refused, NoPlugin };

struct Candidate {
    QByteArray Entry;     // as it goes into Qt's list, arguments and all
    QByteArray Platform;  // its plugin's name, as Qt reports it
    QString Display;
    Outcome Result = Outcome::Untried;
};

// The start in progress, for Qt's message handler and category filter, which take no
// context of their own.
struct StartInProgress {
    std::vector<Candidate>* Candidates = nullptr;
    size_t Tried = 0;
    posix::StartWatchdog* Watchdog = nullptr;
    QtMessageHandler PreviousHandler = nullptr;
    QLoggingCategory::CategoryFilter PreviousFilter = nullptr;
};
StartInProgress gStart;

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
    return QString::fromLocal8Bit(platform);
}

std::vector<Candidate> Candidates(const QByteArray& chosen) {
    const bool x = !Variable("DISPLAY").isEmpty();
    const bool wayland = !Variable("WAYLAND_DISPLAY").isEmpty();
    std::vector<Candidate> result;
    const auto add = [&result](const QByteArray& entry) {
        const QByteArray platform = entry.split(':').first().trimmed().toLower();
        result.push_back({entry, platform, DisplayName(platform)});
    };
    const auto listed = [&result](const char* prefix) {
        for (const Candidate& candidate : result) {
            if (candidate.Platform.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    };
    for (const QByteArray& entry : chosen.split(';')) {
        const QByteArray name = entry.trimmed().toLower();
        if (name.isEmpty() || Headless(name) || (name.startsWith("xcb") && !x)) {
            continue;
        }
        add(entry.trimmed());
    }
    if (x && !listed("xcb")) {
        add("xcb");
    }
    if (wayland && !listed("wayland")) {
        add("wayland");
    }
    return result;
}

QString Quoted(const QString& display) {
    return u'"' + display + u'"';
}

const char* PackageOf(const QByteArray& platform) {
    for (const PluginPackage& known : kPluginPackages) {
        if (platform.startsWith(known.Platform)) {
            return known.Package;
        }
    }
    return nullptr;
}

QString Clause(const Candidate& candidate) {
    const char* package = PackageOf(candidate.Platform);
    if (candidate.Result == Outcome::NoPlugin && package != nullptr) {
        return QStringLiteral("не установлен модуль Qt для дисплея %1 (пакет %2)")
            .arg(Quoted(candidate.Display), QLatin1String(package));
    }
    return QStringLiteral("не удаётся подключиться к дисплею ") + Quoted(candidate.Display);
}

QString Capitalized(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// Each display tried, in the order Qt tried them.
QString Cause(const std::vector<Candidate>& candidates) {
    QStringList clauses;
    for (const Candidate& candidate : candidates) {
        clauses << Clause(candidate);
    }
    return Capitalized(clauses.join(QStringLiteral("; ")));
}

QString Unanswered(const Candidate& candidate) {
    return QStringLiteral("Дисплей %1 не отвечает").arg(Quoted(candidate.Display));
}

// A platform that cannot start says so on standard error in its own terms, some of its
// messages in no category; the program reports the display in its own words, so all but
// a fatal message of the platform's start stay unsaid. Qt's word on each platform that
// did not start tells whether its plugin was found, by Qt's own search.
void WatchPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (gStart.PreviousHandler != nullptr) {
            gStart.PreviousHandler(type, context, text);
        }
        return;
    }
    if (context.category == nullptr || std::strcmp(context.category, kPluginCategory) != 0 ||
        gStart.Tried >= gStart.Candidates->size()) {
        return;
    }
    Candidate& candidate = (*gStart.Candidates)[gStart.Tried];
    if (!text.contains(Quoted(QString::fromLatin1(candidate.Platform)))) {
        return;
    }
    candidate.Result =
        text.startsWith(QLatin1String(kNotFound)) ? Outcome::NoPlugin : Outcome::Refused;
    gStart.Watchdog->Stage(++gStart.Tried);
}

// The user's logging rules may silence the category the start is read from.
void HearPlatformStart(QLoggingCategory* category) {
    if (gStart.PreviousFilter != nullptr) {
        gStart.PreviousFilter(category);
    }
    if (std::strcmp(category->categoryName(), kPluginCategory) == 0) {
        category->setEnabled(QtWarningMsg, true);
        category->setEnabled(QtInfoMsg, true);
    }
}

}  // namespace

OpenedApplication OpenApplication(int& argc, char** argv, const UnansweredDisplay& unanswered) {
    OpenedApplication opened;
    const QByteArray chosen = qgetenv(kPlatformVariable);
    if (Headless(chosen)) {
        opened.App = std::make_unique<QApplication>(argc, argv);
        return opened;
    }
    std::vector<Candidate> candidates = Candidates(chosen);
    if (candidates.empty()) {
        return opened;
    }
    QByteArray list;
    std::vector<std::string> reports;
    for (const Candidate& candidate : candidates) {
        list += candidate.Entry + ';';
        reports.push_back(unanswered.Report(Unanswered(candidate)));
    }
    // Read by Qt only here; gone again before anything the program starts could see it.
    qputenv(kPlatformVariable, list + kFallback);
    std::unique_ptr<QApplication> app;
    {
        posix::StartWatchdog watchdog(kOpenLimitMs, std::move(reports), unanswered.Status);
        gStart = {&candidates, 0, &watchdog, nullptr, nullptr};
        gStart.PreviousFilter = QLoggingCategory::installFilter(HearPlatformStart);
        gStart.PreviousHandler = qInstallMessageHandler(WatchPlatformStart);
        app = std::make_unique<QApplication>(argc, argv);
        watchdog.Disarm();
        qInstallMessageHandler(gStart.PreviousHandler);
        QLoggingCategory::installFilter(gStart.PreviousFilter);
        gStart = {};
    }
    if (chosen.isNull()) {
        qunsetenv(kPlatformVariable);
    } else {
        qputenv(kPlatformVariable, chosen);
    }
    if (QGuiApplication::platformName() == QLatin1String(kFallback)) {
        opened.Cause = Cause(candidates);
        return opened;
    }
    opened.App = std::move(app);
    return opened;
}

}  // namespace tw::qt
