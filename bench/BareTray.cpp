// The floor for the tray benchmark: the least a Qt 6 tray program does that shows one
// icon with a tooltip and a menu, and wakes once a second.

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
    // Wakes as often as the program's poll timer, and changes nothing the panel sees.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&icon] { icon.setVisible(true); });
    timer.start(1000);
    return QApplication::exec();
}
