/*
 * Shows a model alert as a blocking message box and translates the click back into a position in
 * the alert's own button list. The caller gets an index, not a Qt button, so it depends only on
 * the order in which it listed the buttons.
 */
#include "Zervikon/Recognition/QwenModelAlertBox.h"

#include "Platform/Document/PlainMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace zv {

std::optional<int> QwenModelAlertBox::runModal(const QwenModelAlert& alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::NoIcon);
    setPlainTexts(box, alert.title, alert.message);
    // Filled in the same order as alert.buttons, which is what makes the index at the end
    // meaningful; Qt itself may lay the buttons out differently.
    QList<QPushButton*> buttons;
    for (const QwenModelAlert::Button& b : alert.buttons) {
        const QMessageBox::ButtonRole role = b.role == QwenModelAlert::Button::Role::destructive ? QMessageBox::DestructiveRole
                                             : b.role == QwenModelAlert::Button::Role::cancel   ? QMessageBox::RejectRole
                                                                                                : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(b.title, role);
        buttons.append(button);
        if (b.isDefault)
            box.setDefaultButton(button);
        if (b.isEscape)
            box.setEscapeButton(button);
    }
    // The title reads as a title, and the explanation gets a readable line length.
    if (auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    // The label is looked up by Qt's internal object name; if it is not found, the box just keeps
    // its default width.
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        text->setMinimumWidth(380);
    box.exec();
    // If no listed button was clicked, indexOf gives -1 and the caller receives nullopt.
    const int index = int(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
    return index >= 0 ? std::optional(index) : std::nullopt;
}

QwenModelAlertBox& QwenModelAlertBox::shared()
{
    static QwenModelAlertBox box;
    return box;
}

} // namespace zv
