// What one change of the tooltip costs: the program's tray icon, whose item stands in front
// of Qt's on the bus and relays its signals, against a bare QSystemTrayIcon, each told a
// new text every few milliseconds, with the CPU time of each thread over those changes
// less the same loop's time with nothing changed.
//
// Usage: tw_tip_bench ours|bare [CHANGES]   (on a desktop with a notification area)

#include <dirent.h>

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/qt/QtTrayIcon.h"

namespace {

constexpr int kStepMs = 3;

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

// CPU milliseconds of each thread of this process, by thread name.
std::map<std::string, double> ThreadCpuMs() {
    std::map<std::string, double> out;
    const std::unique_ptr<DIR, CloseDir> tasks(opendir("/proc/self/task"));
    while (dirent* entry = readdir(tasks.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        std::ifstream stat(base + "/schedstat");
        double ns = 0;
        stat >> ns;
        out[name] += ns / 1e6;
    }
    return out;
}

// Runs the loop for `steps` timer ticks of kStepMs, calling `tick` with each step's number.
void Ticks(int steps, const std::function<void(int)>& tick) {
    QTimer timer;
    int done = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        tick(done);
        if (++done == steps) {
            QCoreApplication::exit(0);
        }
    });
    timer.start(kStepMs);
    QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tw_tip_bench ours|bare [CHANGES]\n", stderr);
        return 2;
    }
    const bool ours = std::string(argv[1]) == "ours";
    const int changes = argc > 2 ? std::max(10, std::atoi(argv[2])) : 400;
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    std::unique_ptr<tw::qt::QtTrayIcon> icon;
    std::unique_ptr<QSystemTrayIcon> bare;
    if (ours) {
        icon = std::make_unique<tw::qt::QtTrayIcon>(true);
        icon->IconVisible(true);
    } else {
        bare = std::make_unique<QSystemTrayIcon>(QIcon(picture));
        bare->show();
    }
    Ticks(300, [](int) {});  // the item registered and read by the panel
    const auto before = ThreadCpuMs();
    Ticks(changes, [&](int step) {
        const std::u16string tip = u"127.0.0.1\nRTT: " + std::u16string(1, u'0' + step % 10) +
                                   u" ms, TR: " + std::u16string(1, u'a' + step / 10 % 26);
        if (icon) {
            icon->TipText(tip);
        } else {
            bare->setToolTip(QString::fromStdU16String(tip));
        }
    });
    const auto changed = ThreadCpuMs();
    Ticks(changes, [](int) {});
    const auto idle = ThreadCpuMs();
    const auto at = [](const std::map<std::string, double>& times, const std::string& name) {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    };
    double total = 0;
    for (const auto& [name, ms] : idle) {
        const double busy = at(changed, name) - at(before, name);
        const double loop = ms - at(changed, name);
        const double perChange = (busy - loop) * 1000 / changes;
        total += perChange;
        std::printf("%s thread %s: %.1f us a change\n", argv[1], name.c_str(), perChange);
    }
    std::printf("%s: %.1f us a change, all threads\n", argv[1], total);
    return 0;
}
