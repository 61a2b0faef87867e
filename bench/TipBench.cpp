// What one change of the tooltip costs: the program's tray icon, whose item stands in front
// of Qt's on the bus and relays its signals, against a bare QSystemTrayIcon, each told a
// new text every few milliseconds: the CPU time of the call itself, and that of the
// toolkit's bus thread over those changes less its time with nothing changed.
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
#include <ctime>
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

struct ThreadUse {
    double CpuMs = 0;
    double Wakes = 0;  // voluntary context switches: each wait that ended
};

// The CPU time and the wakes of each thread of this process, by thread name.
std::map<std::string, ThreadUse> Threads() {
    std::map<std::string, ThreadUse> out;
    const std::unique_ptr<DIR, CloseDir> tasks(opendir("/proc/self/task"));
    while (dirent* entry = readdir(tasks.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        ThreadUse& use = out[name];
        std::ifstream stat(base + "/schedstat");
        double ns = 0;
        stat >> ns;
        use.CpuMs += ns / 1e6;
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                use.Wakes += std::stod(line.substr(line.find(':') + 1));
            }
        }
    }
    return out;
}

double ThisThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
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
    const int changes = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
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
    // The call's own part on this thread, timed around it; the rest happens on the
    // toolkit's bus thread, which is idle otherwise, from its total.
    double callMs = 0;
    const auto before = Threads();
    Ticks(changes, [&](int step) {
        const std::u16string tip = u"127.0.0.1\nRTT: " + std::u16string(1, u'0' + step % 10) +
                                   u" ms, TR: " + std::u16string(1, u'a' + step / 10 % 26);
        const double start = ThisThreadCpuMs();
        if (icon) {
            icon->TipText(tip);
        } else {
            bare->setToolTip(QString::fromStdU16String(tip));
        }
        callMs += ThisThreadCpuMs() - start;
    });
    const auto changed = Threads();
    Ticks(changes, [](int) {});
    const auto idle = Threads();
    const auto at = [](const std::map<std::string, ThreadUse>& threads, const std::string& name) {
        const auto found = threads.find(name);
        return found == threads.end() ? ThreadUse{} : found->second;
    };
    const double call = callMs * 1000 / changes;
    double total = call;
    std::printf("%s: the call itself %.1f us a change\n", argv[1], call);
    for (const auto& [name, use] : idle) {
        if (name.rfind("QDBus", 0) != 0) {
            continue;
        }
        const ThreadUse start = at(before, name);
        const ThreadUse middle = at(changed, name);
        const double perChange =
            ((middle.CpuMs - start.CpuMs) - (use.CpuMs - middle.CpuMs)) * 1000 / changes;
        const double wakes = ((middle.Wakes - start.Wakes) - (use.Wakes - middle.Wakes)) / changes;
        total += perChange;
        std::printf("%s: thread %s %.1f us and %.2f wakes a change\n", argv[1], name.c_str(),
                    perChange, wakes);
    }
    std::printf("%s: %.1f us a change, all threads\n", argv[1], total);
    return 0;
}
