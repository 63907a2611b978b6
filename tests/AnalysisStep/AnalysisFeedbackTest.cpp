/*
 * Checks how the pupil comment list reads a project: the state and text shown for a pupil, the
 * filtering by open comments and by search words, and the control at the bottom. Projects are
 * built in memory and passed straight to the AnalysisFeedback functions, with a WindowState where
 * the filter flag or chosen pupil matters. The second test depends on its order, since it fills in
 * comments and then changes the same state step by step.
 */
#include "Zervikon/AnalysisStep/AnalysisFeedback.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AnalysisFeedbackTest {

// A class whose pupils all take part (each holds a page).
Project participatingClass(const QStringList& names)
{
    // Page index i goes to pupil i, so the scan needs as many pages as there are names.
    Project project = classProject(names);
    const ScanFile scan = scanWithPages(names.size());
    project.scans.append(scan);
    for (qsizetype i = 0; i < project.students.size(); ++i)
        project.students[i].setPages({page(scan, i)});
    return project;
}

} // namespace AnalysisFeedbackTest

using namespace AnalysisFeedbackTest;
using AnalysisFeedback::CommentState;

TEST(AnalysisFeedbackList, CommentStatesAndTheReviewFilter)
{
    Project project = participatingClass({"Zoë van den Berg", "Daan de Boer", "Émile Dupré"});
    // These are references into the list, so the edits land in the project itself; adding a pupil
    // while they are in use could leave them dangling.
    Student& blankWithProposal = project.students[0];
    // Whitespace alone counts as no comment, which lets the proposal show through.
    blankWithProposal.generalComment = QStringLiteral("  \n ");
    blankWithProposal.generalCommentProposal = QStringLiteral("Mooi werk");
    Student& both = project.students[1];
    both.generalComment = QStringLiteral("Bevestigd");
    both.generalCommentProposal = QStringLiteral("Ouder voorstel");

    EXPECT_EQ(AnalysisFeedback::commentState(blankWithProposal), CommentState::proposal);
    EXPECT_EQ(AnalysisFeedback::shownText(blankWithProposal), QStringLiteral("Mooi werk"));
    EXPECT_EQ(AnalysisFeedback::commentState(both), CommentState::confirmed);
    EXPECT_EQ(AnalysisFeedback::shownText(both), QStringLiteral("Bevestigd"));
    EXPECT_EQ(AnalysisFeedback::commentState(project.students[2]), CommentState::missing);
    EXPECT_EQ(AnalysisFeedback::shownText(project.students[2]), QStringLiteral("Geen opmerking"));

    const auto names = [](const QList<Student>& list) {
        QStringList result;
        for (const Student& s : list)
            result.append(s.name);
        return result;
    };
    // A proposal does not settle a pupil: Zoë stays in the filtered list and only Daan, with a
    // confirmed comment, drops out.
    EXPECT_EQ(names(AnalysisFeedback::filteredStudents(project.students, {}, true)),
              (QStringList{"Zoë van den Berg", "Émile Dupré"}));
    // Search ignores case and accents, and the words need not be adjacent: "ZOE berg" skips over
    // "van den".
    EXPECT_EQ(names(AnalysisFeedback::filteredStudents(project.students, "ZOE berg", false)),
              (QStringList{"Zoë van den Berg"}));
    EXPECT_EQ(names(AnalysisFeedback::filteredStudents(project.students, "emil", false)), (QStringList{"Émile Dupré"}));
    // One name must contain all the words; Zoë lacks "boer" and Daan lacks "berg".
    EXPECT_TRUE(AnalysisFeedback::filteredStudents(project.students, "de berg boer", false).isEmpty());
}

TEST(AnalysisFeedbackList, BottomControlAndTheFilterSwitchingOff)
{
    // A class without pupils has nobody lacking a comment, yet that must not count as completion.
    Project empty = classProject({});
    const AnalysisFeedback::BottomControl none = AnalysisFeedback::bottomControl(empty, {});
    EXPECT_FALSE(none.completion);
    EXPECT_FALSE(none.enabled);
    EXPECT_EQ(none.reason, QStringLiteral("Er zijn geen nagekeken leerlingen meer zonder opmerking."));

    Project project = participatingClass({"Sanne Bakker", "Levi Janssen"});
    EXPECT_EQ(AnalysisFeedback::bottomControl(project, StudentFeedbackJobStatus{true}).reason,
              QStringLiteral("Er worden al opmerkingen gegenereerd."));
    WindowState state;
    state.feedbackIssuesOnly = true;
    EXPECT_TRUE(AnalysisFeedback::effectiveIssuesOnly(project, state));
    EXPECT_FALSE(AnalysisFeedback::switchOffIssuesFilter(project, state));

    for (Student& s : project.students)
        s.generalComment = QStringLiteral("Goed");
    EXPECT_TRUE(AnalysisFeedback::bottomControl(project, {}).completion);
    // The stored flag is still true here, but no longer has effect. This check has to precede the
    // switch-off, which clears the flag.
    EXPECT_FALSE(AnalysisFeedback::effectiveIssuesOnly(project, state));
    EXPECT_TRUE(AnalysisFeedback::switchOffIssuesFilter(project, state));
    EXPECT_FALSE(state.feedbackIssuesOnly);

    // An id that matches no pupil falls back to the first one.
    state.feedbackStudentID = QUuid::createUuid();
    EXPECT_EQ(AnalysisFeedback::activeStudent(project, state), project.students[0].id);
}
