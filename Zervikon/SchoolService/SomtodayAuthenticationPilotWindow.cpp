/*
 * Keeps at most one sign-in check window registered and ties the check's life to it. Both show()
 * overloads bring a registered window forward, or else a new one is built, whose constructor
 * creates the model and the view and then starts the check. Closing cancels the check, clears the
 * registration and leaves the deletion to Qt.
 */
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotWindow.h"

#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotView.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace zv {

namespace {

// A QPointer turns null by itself when the window is destroyed without passing through
// closeEvent().
QPointer<SomtodayAuthenticationPilotWindow>& openWindow()
{
    static QPointer<SomtodayAuthenticationPilotWindow> window;
    return window;
}

// Takes a QWidget because the window class's static show() overloads hide QWidget::show().
void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

SomtodayAuthenticationPilotWindow::SomtodayAuthenticationPilotWindow(std::unique_ptr<SomtodayFeatureAccess> access,
                                                                     SomtodayBrowserSession::Factory makeSession)
    : QWidget(nullptr, Qt::Window)
{
    // The window owns itself: no caller deletes it, and closing it ends its life.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("somtoday-sign-in-check"));
    model_ = new SomtodayAuthenticationPilotModel(std::move(access), std::move(makeSession), this);
    setWindowTitle(QStringLiteral("Somtoday-aanmelding controleren"));
    setMinimumSize(800, 600);
    resize(1040, 760);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SomtodayAuthenticationPilotView(*model_, [self = QPointer<QWidget>(this)] {
        if (self)
            self->close();
    }, this);
    layout->addWidget(view);
    applyWorkspaceTheme(this, WorkStep::marking);
    // On a 1920 by 1080 area at the origin the centres are (959, 539) and (519, 379), which puts
    // the window at (440, 160).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Comes last so that the view is already connected when the first state change arrives.
    model_->start();
}

void SomtodayAuthenticationPilotWindow::show(ZervikonAccount& account)
{
    // Checked before the account is asked for an access object, which an open window would not
    // use.
    if (SomtodayAuthenticationPilotWindow* window = current()) {
        bringToFront(window);
        return;
    }
    show(account.somtodayFeatureAccess(), &SomtodayBrowserSession::create);
}

void SomtodayAuthenticationPilotWindow::show(std::unique_ptr<SomtodayFeatureAccess> access,
                                             SomtodayBrowserSession::Factory makeSession)
{
    // With a window open, the given access object is destroyed on return and the running check
    // goes on unchanged.
    if (SomtodayAuthenticationPilotWindow* window = current()) {
        bringToFront(window);
        return;
    }
    auto* window = new SomtodayAuthenticationPilotWindow(std::move(access), std::move(makeSession));
    openWindow() = window;
    bringToFront(window);
}

SomtodayAuthenticationPilotWindow* SomtodayAuthenticationPilotWindow::current() { return openWindow().data(); }

void SomtodayAuthenticationPilotWindow::closeEvent(QCloseEvent* event)
{
    model_->close();
    // Deletion on close is deferred, so the pointer would still find this window for a while.
    // Clearing it lets a show() in that gap create a new one.
    if (openWindow() == this)
        openWindow() = nullptr;
    QWidget::closeEvent(event);
}

} // namespace zv
