#include "Zervikon/Chrome/WarningNotice.h"

#include <QMessageBox>
#include <QPushButton>

namespace zv {

void showWarningNotice(QWidget* over, const QString& text, const QString& detail, const QString& windowTitle)
{
    QMessageBox box(over ? over->window() : nullptr);
    box.setIcon(QMessageBox::Warning);
    if (!windowTitle.isEmpty())
        box.setWindowTitle(windowTitle);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(detail);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    if (over)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool confirmDestructive(QWidget* over, const QString& text, const QString& detail, const QString& destructive,
                        const QString& windowTitle)
{
    QMessageBox box(over ? over->window() : nullptr);
    box.setIcon(QMessageBox::Warning);
    if (!windowTitle.isEmpty())
        box.setWindowTitle(windowTitle);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(detail);
    QPushButton* confirm = box.addButton(destructive, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    if (over)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace zv
