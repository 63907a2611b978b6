/*
 * Builds two kinds of top-level window around an ExamPaperLibraryView: a long-lived manage window
 * held by a plain pointer, and choose windows that delete themselves on close and are tracked
 * weakly. The static entry points create or raise a window, the constructor ties the keys to the
 * view's own buttons, and `present` puts the result on screen. The shared pointers have no locking
 * and refer to widgets, so the entry points belong on the UI thread.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"

#include "Zervikon/ExamPaperLibraryWindow/ExamPaperImportRequests.h"
#include "Zervikon/Session/ProjectExportSettings.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace zv {

namespace {

ExamPaperLibraryWindow* managerWindow = nullptr;
QPointer<ExamPaperLibraryWindow> chooserWindow;

std::optional<ExamPaperLibraryView::Services>& testServices()
{
    static std::optional<ExamPaperLibraryView::Services> services;
    return services;
}

// Hands out a copy, so changing the test services later leaves windows already made as they are.
ExamPaperLibraryView::Services services() { return testServices().value_or(ExamPaperLibraryView::Services{}); }

} // namespace

void ExamPaperLibraryWindow::show(ProjectExportSettings& projectExport, bool importImmediately)
{
    if (managerWindow) {
        managerWindow->present();
        if (importImmediately)
            ExamPaperImportRequests::center().post();
        return;
    }
    managerWindow = new ExamPaperLibraryWindow(&projectExport, false, importImmediately, services());
    managerWindow->present();
}

void ExamPaperLibraryWindow::choose(ProjectExportSettings& projectExport)
{
    if (!projectExport.selection())
        return;
    auto* window = new ExamPaperLibraryWindow(&projectExport, true, false, services());
    // Deletion on close also clears the QPointer, so `chooser()` gives null once this window is
    // gone.
    window->setAttribute(Qt::WA_DeleteOnClose);
    chooserWindow = window;
    window->present();
}

ExamPaperLibraryWindow* ExamPaperLibraryWindow::manager() { return managerWindow; }
ExamPaperLibraryWindow* ExamPaperLibraryWindow::chooser() { return chooserWindow; }

void ExamPaperLibraryWindow::setServicesForTesting(std::optional<ExamPaperLibraryView::Services> services)
{
    testServices() = std::move(services);
}

void ExamPaperLibraryWindow::discardForTesting()
{
    // The pointer is cleared before the delete runs, so `manager()` is already null during
    // destruction and the next `show` builds a new window.
    delete std::exchange(managerWindow, nullptr);
    delete chooserWindow.data();
}

ExamPaperLibraryWindow::ExamPaperLibraryWindow(ProjectExportSettings* projectExport, bool choosing,
                                               bool importImmediately, ExamPaperLibraryView::Services services)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    setObjectName(choosing ? QStringLiteral("examPaperChooseWindow") : QStringLiteral("examPaperManageWindow"));
    setWindowTitle(choosing ? QStringLiteral("Examenpapier kiezen") : QStringLiteral("Examenpapier beheren"));
    // Closing this window does not count when Qt decides whether the last window has closed and
    // the application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(contentSize);
    setMinimumSize(minimumContentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dismiss callback holds the window weakly, so a call after its destruction does nothing.
    QPointer<ExamPaperLibraryWindow> self(this);
    view_ = new ExamPaperLibraryView(projectExport, choosing, importImmediately, [self] {
        if (self)
            self->close();
    }, std::move(services), this);
    layout->addWidget(view_);

    // Escape: "Gereed" or "Annuleer"; Return: "Gebruik examenpapier" while it is enabled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Clicking the button keeps Escape on the same path as the mouse, and a disabled button blocks
    // the key too.
    connect(escape, &QShortcut::activated, this, [this] {
        if (QPushButton* b = view_->isChoosing() ? view_->cancelButton() : view_->doneButton(); b && b->isEnabled())
            b->click();
    });
    if (choosing)
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* enter = new QShortcut(QKeySequence(key), this);
            connect(enter, &QShortcut::activated, this, [this] {
                if (view_->useButton()->isEnabled())
                    view_->useButton()->click();
            });
        }

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Relies on the `resize` above: a 790 by 630 window in a 1920 by 1040 area at the origin
        // has centre (959, 519) and moves to (564, 204).
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void ExamPaperLibraryWindow::present()
{
    if (isMinimized())
        showNormal();
    // Qualified because the static `show` of this class hides the one of QWidget.
    QWidget::show();
    raise();
    activateWindow();
}

} // namespace zv
