#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

#include "platform/AppInfo.h"
#include "platform/Utf.h"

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

void WriteToStandardError(const std::u16string& text) {
    std::u16string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;  // CR LF becomes a plain line break on a terminal
        }
        plain.push_back(text[i]);
    }
    const std::string out = Utf16ToUtf8(std::u16string(kAppTitle) + u"\n" + plain + u"\n\n");
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int32_t QtMessageBox::Show(const std::u16string& text, MessageIcon icon) {
    if (!haveDisplay_) {
        WriteToStandardError(text);
        return kIdOk;
    }
    QMessageBox box(ToQtIcon(icon), ToQString(kAppTitle), ToQString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return kIdOk;
}

}  // namespace tw::qt
