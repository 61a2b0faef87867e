/*
 * Asks for a host in a modal dialog prefilled from the given answer, blocks in a nested event loop
 * until the user decides, and returns the new answer or nothing.
 */
#include "platform/qt/QtHostQuestion.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppInfo.h"

namespace tw::qt {

std::optional<HostAnswer> QtHostQuestion::Ask(const HostAnswer& shown) {
    // Lives on the stack, so its child widgets are destroyed on either return; their values must
    // be read before that.
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdU16String(kAppTitle));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);  // the dialog owns its widgets
    auto* label =
        new QLabel(QStringLiteral("Какой узел наблюдать? Доменное имя или IP-адрес:"), &dialog);
    auto* address = new QLineEdit(QString::fromStdU16String(shown.Address), &dialog);
    address->setAccessibleName(QStringLiteral("Адрес"));
    label->setBuddy(address);
    auto* atLogin = new QCheckBox(QStringLiteral("Запускать при входе в систему"), &dialog);
    atLogin->setChecked(shown.StartAtLogin);
    auto* buttons = new QDialogButtonBox(&dialog);
    // As the default button, OK is also pressed by Enter in the address field.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(address);
    layout->addWidget(atLogin);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(360);
    address->setFocus();
    // Cancel, Escape and the window's close button all end here, and the caller gets no answer.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The text is returned as typed, neither trimmed nor checked: OK on an empty field gives an
    // empty Address, which differs from nullopt.
    return HostAnswer{address->text().toStdU16String(), atLogin->isChecked()};
}

}  // namespace tw::qt
