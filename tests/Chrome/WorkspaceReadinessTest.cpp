/*
 * Pins the rules that decide which work steps a project is ready for, and the panels shown when a
 * step is still blocked. Projects are built with chosen files missing, then combined with counts
 * of assigned sets and, for the panels, of assessed answers. The resulting readiness value is what
 * the blocking rules and panel texts are derived from, so the later tests depend on the same rules
 * as the table.
 */
#include "Zervikon/Chrome/WorkspaceReadiness.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace WorkspaceReadinessTest {

using C = Project::Counts;

Project withFiles(bool lists, bool exercise, bool solution, bool scans)
{
    // Without lists the project starts empty, so it has neither students nor questions; the other
    // three flags each add one input.
    Project p = lists ? classProject() : Project{};
    if (exercise)
        p.exercise = QByteArray("%PDF-exercise");
    if (solution)
        p.solution = QByteArray("%PDF-solution");
    if (scans)
        p.scans.append(scanWithPages(6));
    return p;
}

TEST(WorkspaceReadiness, RulesTable)
{
    struct Case {
        const char* name;
        Project project;
        C sets;
        bool canLink, canGrade, canDiscuss;
        C progress;
    };
    // Progress gives each of four inputs the weight of all required sets, and the sets together
    // one more such weight. Two inputs and two of five sets give 2 * 5 + 2 = 12 out of 5 * 5 = 25.
    // With no required sets the weight is 1, so three inputs give 3 out of 5.
    const Case cases[] = {
        {"scans, none assigned", withFiles(true, true, true, true), {0, 3}, false, false, true, {12, 15}},
        {"no scans", withFiles(true, true, true, false), {0, 0}, false, false, true, {3, 5}},
        {"all assigned", withFiles(true, true, true, true), {3, 3}, true, true, true, {15, 15}},
        {"solution missing", withFiles(true, true, false, true), {3, 3}, false, true, false, {12, 15}},
        {"nothing", Project{}, {0, 0}, false, false, false, {0, 5}},
        {"two of five assigned", withFiles(true, false, false, true), {2, 5}, false, false, false, {12, 25}},
    };
    for (const Case& c : cases) {
        const auto r = WorkspaceReadiness::of(c.project, c.sets, {0, 0});
        EXPECT_EQ(r.canLink(), c.canLink) << c.name;
        EXPECT_EQ(r.canGrade(), c.canGrade) << c.name;
        EXPECT_EQ(r.canDiscuss(), c.canDiscuss) << c.name;
        EXPECT_EQ(r.assignmentProgress(), c.progress) << c.name;
        EXPECT_FALSE(blockedGoal(r, WorkStep::assignment).has_value()) << c.name;
    }
}

TEST(WorkspaceReadiness, ImportedFilesIgnoreEmptyBytes)
{
    Project p = classProject();
    p.exercise = QByteArray();
    p.workbook = QByteArray("PK");
    const auto r = WorkspaceReadiness::of(p, {0, 0});
    EXPECT_FALSE(r.isImported(InputKind::exercise));
    // The lists add nothing to this count, since the workbook alone gives 1 as well further down.
    // The two counts therefore measure different things and cannot replace each other.
    EXPECT_EQ(r.importedFileCount(), 1);
    EXPECT_EQ(r.completedRequirementCount(), 1); // the lists; the workbook does not count

    Project onlyWorkbook;
    onlyWorkbook.workbook = QByteArray("PK");
    const auto w = WorkspaceReadiness::of(onlyWorkbook, {0, 0});
    EXPECT_EQ(w.importedFileCount(), 1);
    EXPECT_EQ(w.completedRequirementCount(), 0);
}

TEST(WorkspaceReadiness, DiscussionNeedsOnlyQuestionsAndBothDocuments)
{
    Project p;
    p.questions = {question("1")};
    p.exercise = QByteArray("x");
    p.solution = QByteArray("y");
    const auto r = WorkspaceReadiness::of(p, {0, 0});
    EXPECT_TRUE(r.canDiscuss());
    EXPECT_FALSE(r.canLink());
    EXPECT_FALSE(r.canGrade());
    EXPECT_FALSE(r.canAnalyze());
    EXPECT_EQ(blockedGoal(r, WorkStep::discussion), std::nullopt);
    // The same readiness blocks three steps, each with a goal of its own, so the blocked panel can
    // name what it waits for.
    EXPECT_EQ(blockedGoal(r, WorkStep::linking), BlockedGoal::linking);
    EXPECT_EQ(blockedGoal(r, WorkStep::marking), BlockedGoal::grading);
    EXPECT_EQ(blockedGoal(r, WorkStep::analysis), BlockedGoal::analysis);
}

TEST(WorkspaceReadiness, AnalysisCountsOnlyScoresUnderCurrentLabels)
{
    Project p = classProject({"Anouk"}, {"1", "2"});
    // The stale score stays stored in the student's map; it must be left out when scores are
    // counted, not by relying on its removal.
    p.students[0].scores.insert("9", 2); // a label that is no longer a question
    EXPECT_FALSE(WorkspaceReadiness::of(p, {0, 0}).canAnalyze());
    p.students[0].scores.insert("1", 1);
    const auto r = WorkspaceReadiness::of(p, {0, 0});
    EXPECT_TRUE(r.canAnalyze());
    EXPECT_EQ(r.assessedQuestionCount, 1);
    EXPECT_EQ(r.assessmentCount, 2);
}

TEST(WorkspaceReadiness, GeneratedClassWithEverySetAssignedCanGrade)
{
    const Project p = generatedClass(4, 3, 8);
    const auto r = WorkspaceReadiness::of(p, assignmentSetCounts(p));
    // Guards the next check, which would also hold for 0 of 0 and then prove nothing.
    EXPECT_GE(r.requiredSetCount, 1);
    EXPECT_EQ(r.assignedSetCount, r.requiredSetCount);
    EXPECT_TRUE(r.canGrade());
    EXPECT_TRUE(r.canAnalyze());
}

TEST(WorkspaceBlocked, PanelsAndContinueButton)
{
    // Lists and scans, two of five sets assigned, waiting to grade.
    auto r = WorkspaceReadiness::of(withFiles(true, false, false, true), {2, 5}, {0, 6});
    auto files = WorkspaceBlocked::filePanel(BlockedGoal::grading, r);
    // The file panel lists only what its goal needs: two inputs for grading, four for linking.
    // Both are present here although exercise and solution are missing.
    EXPECT_EQ(files.count(), "2/2");
    ASSERT_EQ(files.rows.size(), 2);
    for (const auto& row : files.rows)
        EXPECT_EQ(row.status(), "Aanwezig");
    // The panel is optional and empty for the discussion goal, so it may be dereferenced only for
    // goals known to have one.
    auto sets = *WorkspaceBlocked::progressPanel(BlockedGoal::grading, r);
    EXPECT_EQ(sets.title, "Toegewezen sets");
    EXPECT_EQ(sets.count(), "2 van 5");
    EXPECT_TRUE(sets.showsBar);
    // Analysis waits for grading, but grading itself waits for three more sets, so the button
    // leads to the earliest step that can move things on.
    EXPECT_EQ(WorkspaceBlocked::continueTitle(BlockedGoal::analysis, r), "Naar Toewijzen");

    // Nothing at all, waiting to link.
    const auto empty = WorkspaceReadiness::of(Project{}, {0, 0});
    files = WorkspaceBlocked::filePanel(BlockedGoal::linking, empty);
    EXPECT_EQ(files.count(), "0/4");
    QStringList titles;
    for (const auto& row : files.rows) {
        titles << row.title;
        EXPECT_EQ(row.status(), "Ontbreekt");
    }
    EXPECT_EQ(titles, (QStringList{"Leerlingen en opgaven", "Correctiemodel", "Toetsopgaven", "Leerlingwerk"}));
    sets = *WorkspaceBlocked::progressPanel(BlockedGoal::linking, empty);
    EXPECT_EQ(sets.count(), "0 van 0");
    // Nothing is required yet, so there is no share to draw and the bar is left out while the
    // count still reads 0 van 0.
    EXPECT_FALSE(sets.showsBar);

    // Analysis waits for grading: to the grading step only when grading is possible.
    r = WorkspaceReadiness::of(withFiles(true, true, true, true), {3, 3}, {0, 6});
    const auto answers = *WorkspaceBlocked::progressPanel(BlockedGoal::analysis, r);
    EXPECT_EQ(answers.count(), "0 van 6");
    EXPECT_FALSE(answers.showsBar);
    EXPECT_EQ(WorkspaceBlocked::continueStep(BlockedGoal::analysis, r), WorkStep::marking);
    EXPECT_EQ(WorkspaceBlocked::continueTitle(BlockedGoal::analysis, r), "Naar Zervikon");
    // Grading is possible with this project, yet that does not redirect the discussion goal; its
    // button still leads to assigning.
    EXPECT_EQ(WorkspaceBlocked::continueTitle(BlockedGoal::discussion, r), "Naar Toewijzen");
    EXPECT_FALSE(WorkspaceBlocked::progressPanel(BlockedGoal::discussion, r).has_value());
}

} // namespace WorkspaceReadinessTest
