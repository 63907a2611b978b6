#include "Zervikon/Session/WorkflowReset.h"

#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

PageRef page(int index)
{
    static const QUuid scan = QUuid::createUuid();
    return PageRef{scan, index};
}

QList<WorkStep> stepsWithProgress(const Project& p)
{
    QList<WorkStep> out;
    for (WorkStep s : allWorkSteps)
        if (WorkflowReset::hasWorkflowProgress(p, s))
            out.append(s);
    return out;
}

} // namespace

TEST(WorkflowReset, ProgressPerStep)
{
    using S = WorkStep;
    struct Case {
        const char* name;
        std::function<void(Project&)> set;
        QList<WorkStep> expected;
    };
    const QList<S> all{S::assignment, S::linking, S::marking, S::analysis, S::discussion};
    const Case cases[] = {
        {"nothing but a class", [](Project&) {}, {}},
        {"recognised text only", [](Project& p) { p.ocr.insert(page(0), textOnlyAnalysis("Naam: Bram")); }, {S::assignment}},
        {"an assigned page", [](Project& p) { p.students[0].pages = {page(0)}; }, {S::assignment}},
        {"a reference page", [](Project& p) { p.questions[0].exercisePage = 0; }, {S::assignment, S::linking}},
        {"a question search that finished",
         [](Project& p) {
             PageAnalysis a = textOnlyAnalysis("1.");
             a.questionSearchComplete = true;
             p.ocr.insert(page(0), a);
         },
         {S::assignment, S::linking}},
        {"a score", [](Project& p) { p.students[0].scores.insert("1", 2); }, {S::assignment, S::linking, S::marking}},
        {"not attempted, no missing work",
         [](Project& p) { p.students[0].notAttempted = QSet<QString>{"2a"}; },
         {S::assignment, S::linking, S::marking}},
        {"missing work counts for linking only",
         [](Project& p) {
             p.students[0].notAttempted = QSet<QString>{"2a"};
             p.students[0].missingWorkQuestions = QSet<QString>{"2a"};
         },
         {S::assignment, S::linking}},
        {"an empty general comment is none", [](Project& p) { p.students[0].generalComment = QString(); }, {}},
        {"an empty proposal is progress",
         [](Project& p) { p.students[0].generalCommentProposal = QString(); },
         {S::assignment, S::linking, S::marking, S::analysis}},
        {"discussed", [](Project& p) { p.discussionCompleted = true; }, all},
    };
    for (const auto& c : cases) {
        Project p = classProject();
        c.set(p);
        EXPECT_EQ(stepsWithProgress(p), c.expected) << c.name;
    }
}

TEST(WorkflowReset, ResetWithoutProgressChangesNothing)
{
    Project p = classProject();
    const Project before = p;
    EXPECT_FALSE(WorkflowReset::resetWorkflow(p, WorkStep::assignment));
    EXPECT_EQ(encodeJson(p), encodeJson(before));
}

TEST(WorkflowReset, DiscussionOnlyReopensTheDiscussion)
{
    Project p = classProject();
    p.discussionCompleted = true;
    p.students[0].scores.insert("1", 1);
    ASSERT_TRUE(WorkflowReset::resetWorkflow(p, WorkStep::discussion));
    EXPECT_EQ(p.discussionCompleted, false);
    EXPECT_EQ(p.students[0].scores.value("1"), 1);
}

TEST(WorkflowReset, MarkingKeepsLinkingWorkAndMissingWork)
{
    Project p = classProject({"Anouk"}, {"1", "2"});
    Student& s = p.students[0];
    s.pages = {page(0)};
    s.questionPages.insert("1", page(0));
    s.notAttempted = QSet<QString>{"1", "2"};
    s.missingWorkQuestions = QSet<QString>{"1", "2"};
    s.scores.insert("1", 3);
    s.marks.append(ErrorMark::create("1", page(0), 0.5, 0.5));
    s.generalComment = QString("Goed gedaan");
    p.workbook = QByteArray("PK");
    p.gradesFinalized = true;
    ASSERT_TRUE(WorkflowReset::resetWorkflow(p, WorkStep::marking));
    const Student& after = p.students[0];
    EXPECT_EQ(after.questionPages.size(), 1);
    EXPECT_EQ(after.notAttempted, (QSet<QString>{"1", "2"}));
    EXPECT_EQ(after.missingWorkQuestions, (QSet<QString>{"1", "2"}));
    EXPECT_TRUE(after.scores.isEmpty());
    EXPECT_TRUE(after.marks.isEmpty());
    EXPECT_EQ(after.generalComment, QString(""));
    // Every question is missing work: the snapshot holds -1 for each.
    EXPECT_EQ(after.generalCommentResetScores, (QMap<QString, qint64>{{"1", -1}, {"2", -1}}));
    EXPECT_FALSE(p.gradesFinalized);
    EXPECT_EQ(p.clearUnassessedWorkbookScores, true);
    EXPECT_EQ(p.discussionCompleted, false);
}

TEST(WorkflowReset, LinkingClearsRegionsAndMissingWork)
{
    Project p = classProject({"Anouk", "Bram"}, {"1"});
    p.students[0].pages = {page(0)};
    p.students[0].notAttempted = QSet<QString>{"1"};
    p.students[0].missingWorkQuestions = QSet<QString>{"1"};
    Question& q = p.questions[0];
    q.solutionPage = 1;
    q.solutionRegions = QMap<qint64, QRectF>{{1, QRectF(0, 0, 1, 0.5)}};
    q.solutionFrameOrigin = Question::ReferenceFrameOrigin::manual;
    q.suppressedExercisePages = QSet<qint64>{0};
    PageAnalysis a = textOnlyAnalysis("1. Bereken");
    a.questions.insert("1", 0);
    a.questionRecognitionModels = QSet<LocalRecognitionModel>{};
    p.ocr.insert(page(0), a);
    ASSERT_TRUE(WorkflowReset::resetWorkflow(p, WorkStep::linking));
    EXPECT_EQ(p.students[0].pages.size(), 1); // the assignment stays
    EXPECT_FALSE(p.students[0].notAttempted);
    EXPECT_FALSE(p.students[0].missingWorkQuestions);
    EXPECT_FALSE(p.questions[0].solutionPage);
    EXPECT_FALSE(p.questions[0].solutionRegions);
    EXPECT_FALSE(p.questions[0].solutionFrameOrigin);
    EXPECT_FALSE(p.questions[0].suppressedExercisePages);
    ASSERT_TRUE(p.ocr.contains(page(0)));
    EXPECT_TRUE(p.ocr[page(0)].questions.isEmpty());
    EXPECT_EQ(p.ocr[page(0)].questionSearchComplete, false);
    EXPECT_EQ(p.ocr[page(0)].text, "1. Bereken");
    // Without a workbook the flag stays as it was.
    EXPECT_FALSE(p.clearUnassessedWorkbookScores);
    EXPECT_FALSE(WorkflowReset::hasWorkflowProgress(p, WorkStep::linking));
}

TEST(WorkflowReset, AssignmentStartsOver)
{
    Project p = classProject();
    p.students[1].pages = {page(0)};
    p.students[1].assignmentStatus = StudentAssignmentStatus::exempt;
    p.ocr.insert(page(0), textOnlyAnalysis("tekst"));
    p.manualLinkingSets = QList<QList<PageRef>>{{page(0)}};
    ASSERT_TRUE(WorkflowReset::resetWorkflow(p, WorkStep::assignment));
    EXPECT_TRUE(p.students[1].pages.isEmpty());
    EXPECT_FALSE(p.students[1].assignmentStatus);
    EXPECT_TRUE(p.ocr.isEmpty());
    EXPECT_FALSE(p.manualLinkingSets);
    EXPECT_EQ(p.students.size(), 2);
    EXPECT_EQ(p.questions.size(), 3);
}

TEST(WorkflowReset, TextsAndConfirmation)
{
    EXPECT_EQ(WorkflowReset::resetMenuTitle(WorkStep::marking), "Zervikon resetten…");
    EXPECT_EQ(WorkflowReset::resetConfirmation(WorkStep::linking), "Reset koppelingen en volgende stappen");
    EXPECT_EQ(WorkflowReset::resetWarningTitle(WorkStep::discussion), "Toetsbespreking opnieuw openen?");
    EXPECT_TRUE(WorkflowReset::confirmationMessage(WorkStep::analysis).endsWith("\n\nJe kunt dit ongedaan maken met Ctrl+Z."));
}

TEST(WorkflowResetCommands, ItemFollowsTheFocusedAction)
{
    const auto none = WorkflowResetCommands::item(std::nullopt);
    EXPECT_EQ(none, (MenuItemState{"Toewijzingen resetten…", false, "Open een project om de voortgang te resetten."}));
    WorkflowResetAction action;
    action.step = WorkStep::analysis;
    EXPECT_EQ(WorkflowResetCommands::item(action),
              (MenuItemState{"Opmerkingen resetten…", false, "Er is nog geen voortgang om te resetten."}));
    action.disabledReason = QString("Wacht tot de werkstap is geladen.");
    EXPECT_EQ(WorkflowResetCommands::item(action).help, "Wacht tot de werkstap is geladen.");
    action.isEnabled = true;
    int confirmed = 0;
    action.confirm = [&] { ++confirmed; };
    EXPECT_EQ(WorkflowResetCommands::item(action), (MenuItemState{"Opmerkingen resetten…", true, ""}));
    WorkflowResetCommands::choose(action);
    WorkflowResetCommands::choose(std::nullopt);
    EXPECT_EQ(confirmed, 1);
}
