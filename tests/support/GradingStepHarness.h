#pragma once
// The grading step mounted in a real project window over a document of a project: the window's
// own pane and scan canvas, its state and its keys. Widget code: for the UI tests only.
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/WindowServices.h"

#include "Zervikon/Chrome/DisabledReason.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zv::test {

class GradingStepHarness {
public:
    // The window shows the grade step of `project` at `size`, grading pupil by pupil.
    explicit GradingStepHarness(const Project& project, QSize size = QSize(1280, 800))
        : document(makeDocument(project))
    {
        // The window runs on a manual clock, on which the canvas's glides would never end.
        services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
        window = std::make_unique<ProjectMainWindow>(services.contextFor(document));
        window->resize(size);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        update([](WindowState& s) { s.horizontal = false; });
        controller().selectWorkStepNow(WorkStep::marking);
        pane = dynamic_cast<GradingStepPane*>(window->content()->workspace());
        EXPECT_TRUE(pane) << "the grade step is blocked";
        canvas = pane ? pane->findChild<ScanScrollView*>() : nullptr;
    }
    ~GradingStepHarness() { window->prepareToClose(); }

    ProjectWindowController& controller() const { return window->content()->controller(); }
    const WindowState& state() const { return controller().state(); }
    void update(const std::function<void(WindowState&)>& change) { controller().update(change); }

    // Selects an answer as a sidebar click does.
    void select(qsizetype student, const QString& question) { selectAnswer(*pane, document.project(), student, question); }

    // A key press as the keyboard delivers it: to the focus widget, else the window.
    void press(Qt::Key key, const QString& text)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &up);
    }

    ScanPaperView* waitForPage(const PageRef& page) { return waitForPageOf(*canvas, page); }
    void clickPage(const PageRef& page, QPointF unit) { clickPageOf(*canvas, page, unit); }
    InlineCommentView* openCommentOnNewMark(const PageRef& page, QPointF unit) { return openCommentOnNewMarkOf(*canvas, page, unit); }

    // The same on any mounted grading pane and its canvas.
    static void selectAnswer(GradingStepPane& pane, const Project& project, qsizetype student, const QString& question)
    {
        const int row = pane.sidebarModel().indexOf(project.students[student].id, question);
        ASSERT_GE(row, 0) << question.toStdString();
        QListView* list = pane.sidebar()->list();
        list->scrollTo(pane.sidebarModel().index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pane.sidebarModel().index(row)).center());
    }
    // Waits until the page's image is drawn.
    static ScanPaperView* waitForPageOf(ScanScrollView& canvas, const PageRef& page)
    {
        for (int i = 0; i < 500 && (!canvas.paper(page) || canvas.paper(page)->image().isNull()); ++i)
            QTest::qWait(10);
        return canvas.paper(page);
    }
    // A click at a unit point of a page of the canvas.
    static void clickPageOf(ScanScrollView& canvas, const PageRef& page, QPointF unit)
    {
        ScanPaperView* view = canvas.paper(page);
        ASSERT_TRUE(view);
        const QPointF local = view->toWidget(view->state().viewPoint(unit));
        const QPoint scrolled(canvas.horizontalScrollBar()->value(), canvas.verticalScrollBar()->value());
        canvas.ensureVisible(qRound(view->x() + local.x()), qRound(view->y() + local.y()), 40, 40);
        // After a scroll the stack may lay out the page anew.
        if (scrolled != QPoint(canvas.horizontalScrollBar()->value(), canvas.verticalScrollBar()->value()))
            QTest::qWait(20);
        view = canvas.paper(page);
        ASSERT_TRUE(view);
        const QPoint at = view->toWidget(view->state().viewPoint(unit)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
        // Past the double-click interval, so the next click is a new one.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    }
    // The widget point of a view point of a page, scrolled into sight first.
    QPoint pointOn(const PageRef& page, QPointF viewPoint) { return pointOnPageOf(*canvas, page, viewPoint); }
    static QPoint pointOnPageOf(ScanScrollView& canvas, const PageRef& page, QPointF viewPoint)
    {
        ScanPaperView* view = canvas.paper(page);
        if (!view)
            return {};
        const QPointF local = view->toWidget(viewPoint);
        canvas.ensureVisible(qRound(view->x() + local.x()), qRound(view->y() + local.y()), 60, 60);
        QTest::qWait(20);
        view = canvas.paper(page);
        return view ? view->toWidget(viewPoint).toPoint() : QPoint();
    }
    // A drag with the left button as the desktop delivers it: a press, moves in steps (each
    // followed by `step`, if given) and the release, all to the pressed widget, which holds the
    // mouse while the button is down.
    static void drag(QWidget* pressed, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {},
                     const std::function<void()>& step = {}, int steps = 8)
    {
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), pressed->mapToGlobal(QPointF(at)), button, buttons, modifiers);
            QApplication::sendEvent(pressed, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
            if (step)
                step();
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    }

    // Places a mark at a unit point of a page and opens its comment editor with a double click;
    // the editor, null when none opened.
    static InlineCommentView* openCommentOnNewMarkOf(ScanScrollView& canvas, const PageRef& page, QPointF unit)
    {
        clickPageOf(canvas, page, unit);
        ScanPaperView* view = canvas.paper(page);
        if (!view)
            return nullptr;
        // The events of a real double click: press, release, double-click press, release.
        const QPointF at = view->toWidget(view->state().viewPoint(unit));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(view, &event);
        }
        return view->commentEditor();
    }

    static MarkingDocument makeDocument(const Project& project)
    {
        MarkingDocument d;
        d.project = project;
        return d;
    }

    WindowServices services;
    ProjectDocument document;
    std::unique_ptr<ProjectMainWindow> window;
    GradingStepPane* pane = nullptr;
    ScanScrollView* canvas = nullptr;
};

} // namespace zv::test
