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

} // namespace zv
