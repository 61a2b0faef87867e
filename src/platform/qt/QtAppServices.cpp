/*
 * Builds the About box on the stack and runs it modally, so ShowAbout returns only when the user
 * has closed it.
 */
#include "platform/qt/QtAppServices.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/qt/QtPicture.h"

namespace tw::qt {

void QtAppServices::ShowAbout(WindowHandle /*owner*/, const ApplicationInfo& app,
                              const std::u16string& description, const PictureRef& picture,
                              const std::u16string& dedication) {
    QString text = QString::fromStdU16String(AboutText(app, description, dedication));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("О программе"), text, QMessageBox::Ok);
    // The cast gives nullptr for an empty picture as well as for one of another kind; both get the
    // application's window icon.
    const auto* qtPicture = dynamic_cast<const QtPicture*>(picture.get());
    const QIcon icon = qtPicture != nullptr ? qtPicture->Icon : QApplication::windowIcon();
    box.setIconPixmap(icon.pixmap(32, 32));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace tw::qt
