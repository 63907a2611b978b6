#include "Zervikon/MainWindow/MessageBoxAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace zv {

bool MessageBoxAlerts::confirm(QObject* window, const QString& title, const QString& message, const QString& destructive)
{
    auto* widget = qobject_cast<QWidget*>(window);
    QWidget* parent = widget ? widget->window() : nullptr;
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(message);
    box.setTextFormat(Qt::PlainText);
    QPushButton* confirm = box.addButton(destructive, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace zv
