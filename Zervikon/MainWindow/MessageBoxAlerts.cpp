/*
 * Shows a window's alerts as QMessageBoxes and hands back the index of the clicked button.
 * present() first drops the box it opened earlier for the same window, builds the new one and
 * remembers it under the window as key, which is how dismiss() finds it. The answer function sits
 * in a shared slot that is emptied before the call, so it runs at most once.
 */
#include "Zervikon/MainWindow/MessageBoxAlerts.h"

#include "Platform/Document/PlainMessageBox.h"
#include "Zervikon/Chrome/WarningNotice.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <memory>

namespace zv {

namespace {

// A project window can be a page inside a larger window, so the top-level window around it becomes
// the parent. Null, or an object that is no widget, gives no parent.
QWidget* parentOf(QObject* window)
{
    auto* widget = qobject_cast<QWidget*>(window);
    return widget ? widget->window() : nullptr;
}

QMessageBox::ButtonRole roleOf(WindowAlertButton::Role role)
{
    switch (role) {
    case WindowAlertButton::Role::destructive: return QMessageBox::DestructiveRole;
    case WindowAlertButton::Role::cancel: return QMessageBox::RejectRole;
    case WindowAlertButton::Role::normal: break;
    }
    return QMessageBox::AcceptRole;
}

} // namespace

bool MessageBoxAlerts::confirm(QObject* window, const QString& title, const QString& message, const QString& destructive)
{
    return confirmDestructive(parentOf(window), title, message, destructive);
}

void MessageBoxAlerts::present(QObject* window, const WindowAlert& alert, std::function<void(std::optional<int>)> answered)
{
    dismiss(window);
    QWidget* parent = parentOf(window);
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("window-alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    const bool destructive = std::any_of(alert.buttons.cbegin(), alert.buttons.cend(), [](const WindowAlertButton& b) {
        return b.role == WindowAlertButton::Role::destructive;
    });
    // A question (it can be cancelled) or a destructive confirmation warns; a notice with no way
    // back reports a failure.
    const bool question = std::any_of(alert.buttons.cbegin(), alert.buttons.cend(), [](const WindowAlertButton& b) {
        return b.role == WindowAlertButton::Role::cancel;
    });
    box->setIcon(destructive || question ? QMessageBox::Warning : QMessageBox::Critical);
    setPlainTexts(*box, alert.title, alert.message);
    QList<QAbstractButton*> buttons;
    for (const WindowAlertButton& b : alert.buttons) {
        QPushButton* button = box->addButton(b.title, roleOf(b.role));
        button->setEnabled(b.enabled);
        button->setToolTip(b.help);
        buttons << button;
        if (b.role == WindowAlertButton::Role::cancel) {
            // The first cancel button becomes the default only while there is none, but a button
            // marked isDefault replaces it: with cancel first and a default "delete" second,
            // Return deletes and Escape still cancels.
            if (!box->defaultButton())
                box->setDefaultButton(button);
            box->setEscapeButton(button);
        }
        if (b.isDefault)
            box->setDefaultButton(button);
    }
    if (!box->defaultButton() && !buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    auto done = std::make_shared<std::function<void(std::optional<int>)>>(std::move(answered));
    // The role may move a button on screen, but `buttons` keeps the order of alert.buttons, so the
    // index fits the caller's list.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, buttons, done](QAbstractButton* clicked) {
        const auto call = std::exchange(*done, {});
        const int index = int(buttons.indexOf(clicked));
        box->disconnect();
        if (call)
            call(index >= 0 ? std::optional(index) : std::nullopt);
    });
    // Reached with a full slot only when the box finished without a reported click; the answer is
    // then nullopt.
    QObject::connect(box, &QDialog::finished, box, [done](int) {
        if (const auto call = std::exchange(*done, {}))
            call(std::nullopt);
    });
    shown_.insert(window, box);
    box->open();
}

void MessageBoxAlerts::dismiss(QObject* window)
{
    // The QPointer is null when the box has already deleted itself on closing.
    const QPointer<QMessageBox> box = shown_.take(window);
    if (!box)
        return;
    // Disconnected before closing, or finished would report nullopt for an alert that was
    // withdrawn.
    box->disconnect();
    box->close();
}

} // namespace zv
