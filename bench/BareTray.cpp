// The floor for the tray benchmark: the least a Qt 6 tray program does that shows one
// icon with a tooltip and wakes once a second.

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    QSystemTrayIcon icon{QIcon(picture)};
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Exit")), &QAction::triggered, &app,
                     &QApplication::quit);
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("127.0.0.1\nRTT: 0 ms, TR: 1"));
    icon.show();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        icon.setToolTip(QStringLiteral("127.0.0.1\nRTT: %1 ms, TR: 1").arg(++ticks % 2));
    });
    timer.start(1000);
    return QApplication::exec();
}
