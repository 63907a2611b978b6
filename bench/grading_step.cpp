// The grading step for a class of 35 pupils and 25 questions: one mark placed end to end (the
// project write, the grading rules, the sidebar's row update and the badge) and the sidebar's
// full rebuild.
#include "Timing.h"

#include "Zervikon/GradingStep/GradingHeader.h"
#include "Zervikon/GradingStep/GradingSidebarModel.h"
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QGuiApplication>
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper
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
    return placed == runs ? 0 : 1;
}
