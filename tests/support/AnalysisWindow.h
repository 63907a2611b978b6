#pragma once
// A project window over a class, shown, active and in the analysis step with its mounted pane;
// helpers to wait for the preview, click sidebar rows and read the A4 export. For widget tests
// only (header-only: the support library has no widgets).
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

namespace zv::test {

struct AnalysisWindow {
    explicit AnalysisWindow(Project project, AnalysisWorkspaceMode mode, QSize size = QSize(1280, 820),
                            ZervikonAccount* account = nullptr)
        : document(documentOf(std::move(project))), window((prepare(services, account), services.contextFor(document)))
    {
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        controller().update([mode](WindowState& s) { s.analysisMode = mode; });
        controller().selectWorkStepNow(WorkStep::analysis);
    }
    ~AnalysisWindow() { window.prepareToClose(); }

    ProjectWindowController& controller() { return window.content()->controller(); }
    const WindowState& state() { return controller().state(); }
    const Project& project() const { return document.project(); }
    WorkflowActions& actions() { return window.content()->workflowActions(); }
    AnalysisStepPane* pane() const { return window.content()->workspace()->findChild<AnalysisStepPane*>(); }
    AnalysisDocumentPreviewView* preview() const { return pane() ? pane()->preview() : nullptr; }
    ReferencePDFView* viewer() const { return preview() ? preview()->viewer() : nullptr; }

    // Until the preview shows its document with the pages in view drawn and no glide running.
    bool waitForPreview(int milliseconds = 30000)
    {
        // What was asked just now (a fit, a page, a focus) runs on the next turns of the loop.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        return QTest::qWaitFor([&] { return preview() && preview()->pagesReady() && !viewer()->isAnimating(); },
                               milliseconds);
    }
    // The sidebar row with this text (after row `from`), -1 when none.
    int row(const QString& text, int from = 0) const
    {
        QListWidget* list = pane()->list();
        for (int i = from; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == text)
                return i;
        return -1;
    }
    void clickRow(int index, Qt::KeyboardModifiers modifiers = {})
    {
        QListWidget* list = pane()->list();
        list->scrollToItem(list->item(index));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(index)).center());
    }
    // A key as the teacher types it into the window: to its focus widget, else to the window.
    void key(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &window ? focus : static_cast<QWidget*>(&window), key);
    }
    // The A4 export as the export menu writes it, one PDF per scan file.
    QList<QByteArray> a4Export()
    {
        QList<QByteArray> files;
        for (const PDFExportFiles::Item& item : actions().a4ExportFiles())
            files.append(item.build());
        return files;
    }

    static MarkingDocument documentOf(Project project)
    {
        MarkingDocument value;
        value.project = std::move(project);
        return value;
    }
    // The window runs on a manual clock, on which glides would never end.
    static int prepare(WindowServices& services, ZervikonAccount* account)
    {
        services.account = account;
        services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
        return 0;
    }

    WindowServices services;
    ProjectDocument document;
    ProjectMainWindow window;
};

} // namespace zv::test
