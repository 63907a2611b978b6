// The grading step for a class of 35 pupils and 25 questions: one mark placed end to end (the
// project write, the grading rules, the sidebar's row update and the badge) and the sidebar's
// full rebuild. Then the mounted window on the 4B class (offscreen): an answer switch to a pupil
// whose pages nobody drew yet (cold) and to the next answer once its pages were drawn ahead, each
// until every page in sight shows its image; a new mark until it is on screen; and entering the
// assign step from the grade step until its pages are drawn.
#include "Timing.h"

#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/AnalysisFixtures.h"

#include "Zervikon/GradingStep/GradingHeader.h"
#include "Zervikon/GradingStep/GradingSidebarModel.h"
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

using namespace zv;

namespace {

GradingSidebarModel::Inputs sidebarInputs(const Project& project, const WindowState& state)
{
    GradingSidebarModel::Inputs in;
    in.content.students = WindowLookups::gradingWorkflowStudents(project, state);
    in.content.questions = project.questions;
    in.content.horizontal = state.horizontal;
    in.content.studentID = state.studentID;
    in.content.questionNumber = state.questionNumber;
    // As the grading step passes them: rows draggable, no print range.
    in.dragging = true;
    return in;
}

// Turns the event loop until `done`; the milliseconds it took, or -1 after `limitMs`.
double turnUntil(const std::function<bool()>& done, double limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (bench::msSince(t) > limitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
    return bench::msSince(t);
}

double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct WindowFigures {
    QList<double> cold, prepared, mark, assignEntry, assignEntryLongestTurn;
};

// The mounted grading step on the 4B class: answer switches, new marks and entering Toewijzen.
WindowFigures windowFigures()
{
    WindowFigures out;
    test::WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    MarkingDocument value;
    value.project = test::analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
    if (value.project.students.isEmpty())
        return out;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ProjectWindowController& controller = window.content()->controller();
    const QString question = document.project().questions.first().number;
    controller.update([&](WindowState& s) {
        s.studentID = document.project().students.first().id;
        s.questionNumber = question;
    });
    controller.selectWorkStepNow(WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    auto* canvas = grading ? grading->findChild<ScanScrollView*>() : nullptr;
    if (!canvas)
        return out;
    const auto drawn = [canvas] {
        bool any = false;
        for (ScanPaperView* paper : canvas->papers())
            if (paper->isVisible() && !paper->visibleRegion().isEmpty()) {
                any = true;
                if (!paper->drawsImage())
                    return false;
            }
        return any;
    };
    const auto select = [&](const Student& pupil) {
        controller.update([&](WindowState& s) {
            s.studentID = pupil.id;
            s.questionNumber = question;
        });
    };
    turnUntil(drawn);
    const QList<Student> pupils = document.project().students;
    // Cold: a pupil three rows on, whose pages were not drawn ahead; then the next one, drawn ahead.
    for (qsizetype i = 3; i + 1 < pupils.size(); i += 3) {
        turnUntil([&] { return canvas->hasDrawnAhead(); });
        QElapsedTimer t;
        t.start();
        select(pupils[i]);
        if (turnUntil(drawn) < 0)
            continue;
        out.cold << bench::msSince(t);
        turnUntil([&] { return canvas->hasDrawnAhead(); });
        t.restart();
        select(pupils[i + 1]);
        if (turnUntil(drawn) < 0)
            continue;
        out.prepared << bench::msSince(t);
    }
    // A new mark on the first pupil's first page: from the click's action to the page's frame drawn
    // with it (then removed again).
    select(pupils.first());
    turnUntil(drawn);
    const PageRef page = canvas->stack().pages.value(0);
    const QRectF region(0.2, 0.3, 0.6, 0.4);
    ScanPaperView* view = canvas->paper(page);
    for (int i = 0; view && i < 15; ++i) {
        turnUntil([] { return false; }, 30);
        const qsizetype shown = view->state().marks.size();
        const int composes = view->layers().frameComposes();
        QElapsedTimer t;
        t.start();
        const QPointF at(region.left() + region.width() * (0.1 + 0.055 * i), region.top() + region.height() * (i % 2 ? 0.3 : 0.7));
        const std::optional<QUuid> placed = grading->actions().placeMark(page, at);
        if (!placed) {
            std::printf("mark %d: not placed\n", i);
            break;
        }
        if (turnUntil([&] { return view->state().marks.size() > shown && view->layers().frameComposes() > composes; },
                      2000) < 0) {
            std::printf("mark %d: not drawn (%lld -> %lld marks)\n", i, qint64(shown), qint64(view->state().marks.size()));
            break;
        }
        out.mark << bench::msSince(t);
        // Taken away again: the question's marks stay within its points.
        grading->actions().removeMark(*placed);
        turnUntil([&] { return view->state().marks.size() == shown; }, 2000);
    }
    // Entering Toewijzen from the grade step: from the step change until the assign step's scan
    // shows every page in sight drawn, with the longest single turn of the event loop on the way.
    const auto stepDrawn = [&] {
        QWidget* pane = window.content()->workspace();
        auto* scan = pane ? pane->findChild<ScanScrollView*>() : nullptr;
        bool any = false;
        for (ScanPaperView* paper : scan ? scan->papers() : QHash<PageRef, ScanPaperView*>())
            if (paper->isVisible() && !paper->visibleRegion().isEmpty()) {
                any = true;
                if (!paper->drawsImage())
                    return false;
            }
        return any;
    };
    for (int i = 0; i < 6; ++i) {
        controller.selectWorkStepNow(WorkStep::marking);
        turnUntil(stepDrawn);
        turnUntil([] { return false; }, 300);
        QElapsedTimer t, turn;
        t.start();
        turn.start();
        controller.selectWorkStepNow(WorkStep::assignment);
        double longest = bench::msSince(turn);
        bool shown = false;
        while (!(shown = stepDrawn()) && bench::msSince(t) < 20000) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            longest = std::max(longest, bench::msSince(turn));
            QThread::usleep(200);
        }
        if (shown) {
            out.assignEntry << bench::msSince(t);
            out.assignEntryLongestTurn << longest;
        }
    }
    window.prepareToClose();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // new projects draw the built-in exam paper
    const int students = 35, questions = 25;
    Project project = test::generatedClass(students, questions, students * 2);
    // The first questions are still to be graded.
    for (Student& s : project.students)
        for (int q = 0; q < 3; ++q)
            s.resetCorrection(project.questions[q].number);

    test::WindowServices services;
    MarkingDocument value;
    value.project = project;
    ProjectDocument document(value);
    WindowState state;
    state.workStep = WorkStep::marking;
    state.horizontal = false;
    GradingSidebarModel model;
    GradingStepActions actions(
        services.contextFor(document), [&]() -> const WindowState& { return state; },
        [&](const std::function<void(WindowState&)>& change) { change(state); });
    model.update(sidebarInputs(document.project(), state));

    // One mark: select an open answer, click inside its region, then update the sidebar and badge.
    const int runs = 60;
    int placed = 0, changedRows = 0;
    const double markMs = bench::median(runs, [&](int i) {
        const Student& s = document.project().students[i % students];
        const QString number = project.questions[(i / students) % 3].number;
        state.studentID = s.id;
        state.questionNumber = number;
        const auto range = document.derived().linking().ranges(s).linkedRange(number);
        if (!range || range->regions.isEmpty())
            return;
        const PageRef page = range->regions.firstKey();
        const PageRef pageRef = page;
        if (actions.placeMark(pageRef, range->regions.first().center()))
            ++placed;
        model.update(sidebarInputs(document.project(), state));
        changedRows += model.lastUpdate().changed;
        const GradingHeaderContent header = GradingHeader::content(document.project(), state);
        if (header.badgeLabel.isEmpty())
            std::printf("no badge\n");
    });

    // The full rebuild: a fresh model over the whole class.
    const double rebuildMs = bench::median(15, [&](int) {
        GradingSidebarModel fresh;
        fresh.update(sidebarInputs(document.project(), state));
    });

    std::printf("grading step, %d pupils x %d questions (%lld sidebar rows)\n", students, questions,
                qint64(model.rowCount()));
    std::printf("| figure | median |\n|---|---|\n");
    std::printf("| one mark end to end (%d of %d placed, %.1f rows signalled each) | %.3f ms |\n", placed, runs,
                double(changedRows) / runs, markMs);
    std::printf("| sidebar full rebuild | %.3f ms |\n", rebuildMs);
    std::printf("target mark end to end: %.3f <= 16 ms\n", markMs);
    std::printf("target sidebar rebuild: %.3f <= 16 ms\n", rebuildMs);

    const WindowFigures w = windowFigures();
    const double cold = medianOf(w.cold), prepared = medianOf(w.prepared), mark = medianOf(w.mark);
    std::printf("\nmounted grading step, 4B class, offscreen window 1280x800 (%lld cold and %lld prepared switches, "
                "%lld marks)\n",
                qint64(w.cold.size()), qint64(w.prepared.size()), qint64(w.mark.size()));
    std::printf("| figure | median | worst |\n|---|---|---|\n");
    const auto worst = [](const QList<double>& v) { return v.isEmpty() ? -1 : *std::max_element(v.begin(), v.end()); };
    std::printf("| answer switch to a drawn page, cold (baseline) | %.1f ms | %.1f ms |\n", cold, worst(w.cold));
    std::printf("| answer switch to a drawn page, next answer drawn ahead | %.1f ms | %.1f ms |\n", prepared,
                worst(w.prepared));
    std::printf("| new mark until its frame is drawn | %.1f ms | %.1f ms |\n", mark, worst(w.mark));
    std::printf("| entering Toewijzen until its pages are drawn (%lld times) | %.1f ms | %.1f ms |\n",
                qint64(w.assignEntry.size()), medianOf(w.assignEntry), worst(w.assignEntry));
    std::printf("| longest UI turn while entering Toewijzen | %.1f ms | %.1f ms |\n", medianOf(w.assignEntryLongestTurn),
                worst(w.assignEntryLongestTurn));
    std::printf("target answer_switch_prepared: %.1f <= 100 ms\n", prepared);
    std::printf("target answer_switch_prepared_over_cold: %.2f <= 0.3 ratio\n", cold > 0 ? prepared / cold : -1);
    std::printf("target new_mark_on_screen: %.1f <= 16 ms\n", mark);
    return placed == runs && !w.prepared.isEmpty() ? 0 : 1;
}
