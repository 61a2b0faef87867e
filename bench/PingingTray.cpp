// The second floor for the tray benchmark: the bare tray plus the least a pinging tray
// must do: one echo per second from the UI thread through a non-blocking ICMP socket
// watched by a notifier, a single-shot time-out timer, the tooltip set only when it
// changes. No lookup, no log, no matching beyond the identifier and sequence.
//
//   tw_pinging_tray ADDRESS TIMEOUT_MS

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstring>

namespace {

// The Internet checksum: the one's complement of the sum of big-endian 16-bit words, an odd last
// byte counting as a high half. Folding repeats because it can carry again: 0x2FFFE becomes
// 0x10000, then 1, and the result is 0xFFFE. It is returned in host order, so the caller converts
// it.
uint16_t Checksum(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (size % 2) {
        sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

}  // namespace

// Control goes round in a cycle: interval sends an echo and starts deadline, then either a reply
// or deadline calls done, which starts interval again. Both timers are single-shot, so one echo is
// awaited at a time. The handlers capture locals by reference, which live until the event loop
// returns.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 3) {
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, argv[1], &to.sin_addr);
    const int timeoutMs = std::atoi(argv[2]);

    bool raw = false;
    // On Linux a datagram ICMP socket needs no root but depends on the system's group setting, so
    // a raw socket is the second choice.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        return 1;
    }

    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    QSystemTrayIcon icon{QIcon(picture)};
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Exit")), &QAction::triggered, &app,
                     &QApplication::quit);
    icon.setContextMenu(&menu);
    icon.show();

    QString tip;
    const auto setTip = [&](const QString& text) {
        if (text != tip) {
            tip = text;
            icon.setToolTip(tip);
        }
    };
    const uint16_t id = static_cast<uint16_t>(getpid());
    uint16_t sequence = 0;
    // True from just before a send until done; replies outside that span are read and dropped.
    bool waiting = false;
    std::chrono::steady_clock::time_point sent;

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QTimer interval;
    interval.setSingleShot(true);
    interval.setTimerType(Qt::PreciseTimer);

    // Ends a probe however it went. Stopping deadline keeps it from overwriting a reply's text
    // later. The next send comes 1000 ms after the result, so a 40 ms reply makes a period of
    // about 1040 ms.
    const auto done = [&](const QString& status) {
        waiting = false;
        deadline.stop();
        setTip(QStringLiteral("%1\n%2").arg(QString::fromLatin1(argv[1]), status));
        interval.start(1000);
    };
    QObject::connect(&deadline, &QTimer::timeout, [&] { done(QStringLiteral("Err: 11010")); });

    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        uint8_t buffer[1500];
        // Read before any test, since the notifier would keep firing while a datagram is left in
        // the socket.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !waiting) {
            return;
        }
        // A raw IPv4 socket delivers the IP header too, its length in 32-bit words in the low four
        // bits: 0x45 gives 5 * 4 = 20 bytes to skip.
        const size_t offset = raw ? static_cast<size_t>(buffer[0] & 0x0F) * 4 : 0;
        if (static_cast<size_t>(n) < offset + 8 || buffer[offset] != ICMP_ECHOREPLY) {
            return;
        }
        uint16_t seq = 0;
        std::memcpy(&seq, buffer + offset + 6, 2);
        // A late reply to an earlier echo carries an older number and must not end the current
        // wait.
        if (ntohs(seq) != sequence) {
            return;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - sent)
                            .count();
        done(QStringLiteral("RTT: %1 ms, TR: 1").arg(ms));
    });

    QObject::connect(&interval, &QTimer::timeout, [&] {
        // The checksum field starts as zero, which the sum below requires.
        uint8_t packet[8 + 22] = {ICMP_ECHO, 0, 0, 0};
        const uint16_t wireId = htons(id);
        const uint16_t wireSeq = htons(++sequence);
        std::memcpy(packet + 4, &wireId, 2);
        std::memcpy(packet + 6, &wireSeq, 2);
        std::memcpy(packet + 8, "Konnichi-wa ~desu! ^_^", 22);
        // Computed last, over the finished packet; changing a byte afterwards would make it
        // invalid.
        const uint16_t sum = htons(Checksum(packet, sizeof packet));
        std::memcpy(packet + 2, &sum, 2);
        // Taken before the send so that the time spent in the call counts towards the round trip.
        sent = std::chrono::steady_clock::now();
        waiting = true;
        if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
            0) {
            // Going through done keeps the cycle alive: deadline has not started, so nothing else
            // would schedule the next echo.
            done(QStringLiteral("Err: 11050"));
            return;
        }
        deadline.start(timeoutMs);
    });
    // The first echo leaves as soon as the event loop runs.
    interval.start(0);
    return QApplication::exec();
}
