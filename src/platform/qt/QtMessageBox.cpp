/*
 * Shows a message in a Qt box or writes it as plain text; the caller gets kIdOk either way and
 * cannot tell which happened.
 */
#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QString>

#include "platform/AppInfo.h"
#include "platform/StandardError.h"

namespace tw::qt {

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::u16string QtMessageBox::StandardErrorText(const std::u16string& text) {
    std::u16string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a pair goes: "a\r\nb" becomes "a\nb", while a lone CR stays, even at the
        // very end.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;  // CR LF becomes a plain line break on a terminal
        }
        plain.push_back(text[i]);
    }
    return std::u16string(kAppTitle) + u"\n" + plain + u"\n\n";
}

int32_t QtMessageBox::Show(const std::u16string& text, MessageIcon icon) {
    // Must come before the box is built, since Qt aborts when a widget is created without a
    // QApplication.
    if (!haveDisplay_) {
        WriteToStandardError(StandardErrorText(text));
        return kIdOk;
    }
    QMessageBox box(ToQtIcon(icon), ToQString(kAppTitle), ToQString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // Runs a nested event loop, so timers still fire while the box is open.
    box.exec();
    return kIdOk;
}

}  // namespace tw::qt
