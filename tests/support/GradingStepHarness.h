#pragma once
// The grading step mounted as a project window mounts it: the pane over a document of a project,
// a plain window state, and a scan canvas showing the selected pupil's pages with their marks,
// clicks on it going to the step's mark actions. Widget code: for the UI tests only.
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/GradingStep/GradingScanCanvas.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/WindowServices.h"

#include "Zervikon/Chrome/DisabledReason.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zv::test {

class GradingStepHarness {
public:
    explicit GradingStepHarness(const Project& project)
        : document(makeDocument(project))
    {
        state.workStep = WorkStep::marking;
        state.toolbarStep = WorkStep::marking;
        state.horizontal = false;
        GradingStepCallbacks callbacks;
        callbacks.updateState = [this](const std::function<void(WindowState&)>& change) {
            change(state);
            ++stateUpdates;
            if (pane)
                pane->refresh();
        };
        pane = std::make_unique<GradingStepPane>(services.contextFor(document), [this]() -> const WindowState& {
            return state;
        }, callbacks);
        canvas = new ScanScrollView;
        pane->setCanvas(canvas);
        QObject::connect(&document, &ProjectDocument::changed, pane.get(), [this](const ProjectChange&) { render(); });
    }

    // Selects an answer as a sidebar click does, then shows the pupil's pages.
    void select(qsizetype student, const QString& question)
    {
        const int row = pane->sidebarModel().indexOf(document.project().students[student].id, question);
        ASSERT_GE(row, 0) << question.toStdString();
        const QRect r = pane->sidebar()->list()->visualRect(pane->sidebarModel().index(row));
        pane->sidebar()->list()->scrollTo(pane->sidebarModel().index(row));
        QTest::mouseClick(pane->sidebar()->list()->viewport(), Qt::LeftButton, {},
                          pane->sidebar()->list()->visualRect(pane->sidebarModel().index(row)).center());
        Q_UNUSED(r);
        render();
    }

    // The canvas for the window state, as the window builds it.
    void render()
    {
        ScanCanvas c = GradingScanCanvas::make(document.project(), state, {});
        c.pageSizeCache = &sizes;
        c.callbacks.onMark = [this](PageRef page, QPointF point) { pane->actions().placeMark(page, point); };
        c.callbacks.onRemoveMark = [this](QUuid id) { pane->actions().removeMark(id); };
        c.callbacks.onSaveComment = [](QUuid, QString) {};
        canvas->update(c);
        // The canvas draws every mark it is given.
        for (const ErrorMark& m : c.marks)
            pane->actions().sounds().didDisplayPlacement(m.id);
    }

    // Waits until the page's image is drawn.
    ScanPaperView* waitForPage(const PageRef& page)
    {
        for (int i = 0; i < 500 && (!canvas->paper(page) || canvas->paper(page)->image().isNull()); ++i)
            QTest::qWait(10);
        return canvas->paper(page);
    }

    // A click at a unit point of a page of the canvas.
    void clickPage(const PageRef& page, QPointF unit)
    {
        ScanPaperView* view = canvas->paper(page);
        ASSERT_TRUE(view);
        const QPointF local = view->toWidget(view->state().viewPoint(unit));
        canvas->ensureVisible(qRound(view->x() + local.x()), qRound(view->y() + local.y()), 40, 40);
        QTest::qWait(20);
        const QPoint at = view->toWidget(view->state().viewPoint(unit)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
        // Past the double-click interval, so the next click is a new one.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    }

    static MarkingDocument makeDocument(const Project& project)
    {
        MarkingDocument d;
        d.project = project;
        return d;
    }

    WindowServices services;
    ProjectDocument document;
    WindowState state;
    ScanPageSizeCache sizes;
    std::unique_ptr<GradingStepPane> pane;
    ScanScrollView* canvas = nullptr;
    int stateUpdates = 0;
};

} // namespace zv::test
