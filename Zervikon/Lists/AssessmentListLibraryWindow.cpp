/*
 * Keeps one top-level window per list kind and fills it with a library view. The static show()
 * finds or makes the window through slot() and hands over to present(), which builds a new view if
 * the window was hidden and then brings it to the front.
 */
#include "Zervikon/Lists/AssessmentListLibraryWindow.h"

#include "Zervikon/Lists/AssessmentListLibraryView.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace zv {
namespace {

// Returns a reference to the pointer itself, so that show() can store a new window through it.
AssessmentListLibraryWindow*& slot(ManualAssessmentEntryKind kind)
{
    static AssessmentListLibraryWindow* students = nullptr;
    static AssessmentListLibraryWindow* questions = nullptr;
    return kind == ManualAssessmentEntryKind::students ? students : questions;
}

} // namespace

void AssessmentListLibraryWindow::show(ManualAssessmentEntryKind kind, ProjectExportSettings& projectExport)
{
    AssessmentListLibraryWindow*& window = slot(kind);
    if (!window)
        window = new AssessmentListLibraryWindow(kind);
    window->present(&projectExport);
}

AssessmentListLibraryWindow* AssessmentListLibraryWindow::existing(ManualAssessmentEntryKind kind) { return slot(kind); }

AssessmentListLibraryWindow::AssessmentListLibraryWindow(ManualAssessmentEntryKind kind)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      kind_(kind)
{
    setObjectName(kind == ManualAssessmentEntryKind::students ? QStringLiteral("class-list-library")
                                                              : QStringLiteral("question-list-library"));
    setWindowTitle(kind == ManualAssessmentEntryKind::students ? QStringLiteral("Bewaarde klassenlijsten")
                                                               : QStringLiteral("Bewaarde opgavelijsten"));
    // Qt leaves this window out when it decides whether the last window has closed and the app
    // should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(560, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// present() alone assigns view_, with this type, so the cast holds; null before the first
// present().
AssessmentListLibraryView* AssessmentListLibraryWindow::view() const
{
    return static_cast<AssessmentListLibraryView*>(view_.data());
}

void AssessmentListLibraryWindow::present(ProjectExportSettings* projectExport)
{
    if (isMinimized())
        showNormal();
    // A window already on screen keeps its view, with the selection and any edit in it.
    if (!isVisible()) {
        delete view_;
        view_ = new AssessmentListLibraryView(kind_, projectExport, [self = QPointer(this)] {
            if (self)
                self->close();
        }, AssessmentListLibraryView::Services{}, this);
        layout()->addWidget(view_);
        QScreen* screen = QApplication::activeWindow() ? QApplication::activeWindow()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // An available area of 1920 by 1040 at the origin has its centre at (959, 519), which
            // puts this window at (679, 309).
            move(area.center().x() - width() / 2, area.center().y() - height() / 2);
        }
    }
    // Qualified, because the static show() of this class hides the inherited one.
    QWidget::show();
    raise();
    activateWindow();
}

} // namespace zv
