#include "Zervikon/Lists/ListAlerts.h"

#include "Zervikon/Chrome/WarningNotice.h"

#include <QMessageBox>
#include <QPushButton>

namespace zv {
namespace {

class MessageBoxListAlerts final : public ListAlerts {
public:
    bool confirm(QWidget* over, const QString& title, const QString& message, const QString& destructive) override
    {
        QMessageBox box(over ? over->window() : nullptr);
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.setText(title);
        box.setInformativeText(message);
        QPushButton* yes = box.addButton(destructive, QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        if (over)
            box.setWindowModality(Qt::WindowModal);
        box.exec();
        return box.clickedButton() == yes;
    }

    void notice(QWidget* over, const QString& title, const QString& message) override
    {
        showWarningNotice(over, title, message);
    }
};

} // namespace

ListAlerts& ListAlerts::messageBoxes()
{
    static MessageBoxListAlerts alerts;
    return alerts;
}

} // namespace zv
