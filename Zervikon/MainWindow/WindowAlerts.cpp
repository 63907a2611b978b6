/*
 * Asks for confirmation in a modal message box and hands out the alerts in use: the one set for
 * testing, or else the message box version, which lives until the program ends.
 */
#include "Zervikon/MainWindow/WindowAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace zv {

namespace {

class MessageBoxAlerts final : public WindowAlerts {
public:
    bool confirm(QWidget* window, const QString& title, const QString& message, const QString& destructive) override
    {
        QMessageBox box(window);
        box.setIcon(QMessageBox::Warning);
        box.setText(title);
        box.setInformativeText(message);
        box.setTextFormat(Qt::PlainText);
        QPushButton* confirm = box.addButton(destructive, QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
        // Enter and Escape both land on the cancel button, so neither key confirms by itself.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        if (window)
            box.setWindowModality(Qt::WindowModal);
        box.exec();
        // Closing the box counts as the escape button, so it gives false.
        return box.clickedButton() == confirm;
    }
};

WindowAlerts* g_testing = nullptr;

} // namespace

WindowAlerts& WindowAlerts::shared()
{
    static MessageBoxAlerts alerts;
    return g_testing ? *g_testing : alerts;
}

void WindowAlerts::setSharedForTesting(WindowAlerts* alerts) { g_testing = alerts; }

} // namespace zv
