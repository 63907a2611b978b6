/*
 * Drives the comment actions through a WorkflowFixture and reads the project back after the calls.
 * The undo count shows whether a call wrote anything: a refused or unchanged text must add no
 * step. Most cases start from one pupil with a score of 2, a tick and a note on question 1, and
 * cover length limits, emptied texts, clamped positions and the general comment with its proposal
 * and stored scores.
 */
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>
#include <cmath>

namespace zv {
namespace CommentActionsTest {

using test::WorkflowFixture;

// One pupil with two pages and question 1 graded 2 out of 3; the tick and the note "oud" both lie
// on her first page.
Project gradedAnswer()
{
    test::ProjectBuilder b;
    b.scan(2);
    b.student(QStringLiteral("Anouk"), b.pages(0, {0, 1}));
    b.question(QStringLiteral("1"), 3);
    Project p = b.project;
    Student& s = p.students[0];
    s.scores = {{"1", 2}};
    ErrorMark tick = test::mark("1", s.pages[0], CorrectionMarkKind::deduction);
    s.marks = {tick};
    s.questionNotes = QList{test::note("1", "oud", s.pages[0])};
    return p;
}

// Looks the pupil up again at each use, so an expectation sees the project as the last action left
// it.
const Student& anouk(const WorkflowFixture& f) { return f.project().students[0]; }

TEST(CommentActions, TwoHundredCharacterRuleAndEmptyTexts)
{
    WorkflowFixture f(gradedAnswer());
    const QUuid note = anouk(f).questionNotes->at(0).id;
    const QUuid tick = anouk(f).marks[0].id;

    // One character over the limit: the note keeps its old text instead of being cut to 200.
    f.actions->saveComment(QString(201, u'x'), note);
    EXPECT_EQ(anouk(f).questionNotes->at(0).comment, "oud");
    // Trimming comes before counting. The input has 203 characters, 200 once the spaces and the
    // newline are gone, so it is accepted.
    f.actions->saveComment(QStringLiteral("  ") + QString(200, u'y') + QStringLiteral("\n"), note);
    EXPECT_EQ(anouk(f).questionNotes->at(0).comment, QString(200, u'y'));
    EXPECT_EQ(anouk(f).questionNotes->at(0).commentPlacedAt, Timestamp{1000});
    // The same text again is no edit. The refused text and this repeat add no undo step, which
    // leaves the count at 1.
    f.actions->saveComment(QString(200, u'y'), note);
    EXPECT_EQ(f.undoCount(), 1);

    // Tick comments have no limit; only spaces removes the comment, its time and position.
    f.actions->saveComment(QString(201, u'z'), tick);
    EXPECT_EQ(anouk(f).marks[0].comment, QString(201, u'z'));
    f.actions->saveComment(QStringLiteral("   "), tick);
    EXPECT_FALSE(anouk(f).marks[0].comment);
    EXPECT_FALSE(anouk(f).marks[0].commentPlacedAt);
    EXPECT_EQ(anouk(f).marks.size(), 1);
    // Only spaces on a note removes the note, and the emptied list.
    f.actions->saveComment(QStringLiteral(" "), note);
    EXPECT_FALSE(anouk(f).questionNotes);
    // The four steps are the new note text, the tick comment, its removal and the removal of the
    // note.
    EXPECT_EQ(f.undoCount(), 4);
}

TEST(CommentActions, ScoreCommentsNeedAwardedPoints)
{
    Project p = gradedAnswer();
    p.questions.append(test::question("2", 2));
    // The three questions cover the three states: 1 has a score, 2 is not attempted and 3 is still
    // ungraded.
    p.students[0].notAttempted = QSet<QString>{"2"};
    p.questions.append(test::question("3", 2));
    WorkflowFixture f(p);
    const QUuid id = anouk(f).id;
    f.actions->saveScoreComment(QStringLiteral("goed"), "3", id);
    EXPECT_FALSE(anouk(f).scoreComments);
    // Not attempted counts as graded, so this comment is accepted where the one on question 3 was
    // refused.
    f.actions->saveScoreComment(QStringLiteral("geen poging"), "2", id);
    EXPECT_EQ(anouk(f).scoreComments->value("2").text, "geen poging");
    // Question 1 has no score comment to remove, so clearing it writes nothing and the count stays
    // at 1.
    f.actions->saveScoreComment(QString(), "1", id);
    EXPECT_EQ(f.undoCount(), 1);
    f.actions->saveScoreComment(QString(), "2", id);
    // With its last entry gone the map itself is unset, not left behind empty.
    EXPECT_FALSE(anouk(f).scoreComments);
}

TEST(CommentActions, PositionsAreClampedAndNonFinitePositionsCancel)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    WorkflowFixture f(gradedAnswer());
    // moveScore is not told whose score it moves; the marking step and the selected pupil have to
    // be set first.
    f.state.workStep = WorkStep::marking;
    f.state.studentID = anouk(f).id;
    const PageRef page = anouk(f).pages[0];
    // The origin (1.3, -0.2) is clamped to the page as (1, 0). The snapped centre 1.2 is also out
    // of range, but it is dropped and not clamped to 1.
    f.actions->moveScore("1", page, {1.3, -0.2}, 1.2);
    ASSERT_TRUE(anouk(f).scorePlacements);
    const ScorePlacement placed = anouk(f).scorePlacements->value("1");
    EXPECT_EQ(placed.origin, QPointF(1, 0));
    EXPECT_FALSE(placed.snappedCenterX);
    const qsizetype steps = f.undoCount();
    const QUuid tick = anouk(f).marks[0].id;
    // One non-finite coordinate is enough to cancel, even when the other is fine. Clamping alone
    // would not do: it would turn an infinity into a page edge.
    for (QPointF bad : {QPointF(nan, 0.5), QPointF(0.5, inf), QPointF(-inf, nan)}) {
        f.actions->moveScore("1", page, bad, std::nullopt);
        f.actions->moveStroke(tick, bad);
        f.actions->moveComment(anouk(f).questionNotes->at(0).id, bad, std::nullopt);
        f.actions->addQuestionComment("x", "1", page, bad, {0.5, 0.5}, anouk(f).id);
        f.actions->moveScoreComment("1", page, bad, anouk(f).id);
    }
    EXPECT_EQ(f.undoCount(), steps);

    // The note's position (-1, 2) becomes (0, 1) and its text origin (0.9, 1.5) becomes (0.9, 1);
    // the text is trimmed as well.
    f.actions->addQuestionComment(QStringLiteral(" let op "), "1", page, {-1, 2}, {0.9, 1.5}, anouk(f).id);
    const ErrorMark note = anouk(f).questionNotes->last();
    EXPECT_EQ(note.comment, "let op");
    EXPECT_EQ(QPointF(note.x, note.y), QPointF(0, 1));
    EXPECT_EQ(note.commentOrigin, QPointF(0.9, 1));
    EXPECT_TRUE(note.noteOnly.value_or(false));

    // A move with an owner edits only while an analysis preview is editable.
    f.state.workStep = WorkStep::analysis;
    f.state.analysisMode = AnalysisWorkspaceMode::statistics;
    f.actions->moveStroke(tick, {0.1, 0.1}, anouk(f).id);
    EXPECT_EQ(anouk(f).marks[0].x, 0.5);
    f.state.analysisMode = AnalysisWorkspaceMode::document;
    f.actions->moveStroke(tick, {0.1, 0.1}, anouk(f).id);
    EXPECT_EQ(anouk(f).marks[0].x, 0.1);
}

TEST(CommentActions, GeneralCommentClearRevokeAndProposal)
{
    Project p = gradedAnswer();
    p.students[0].generalComment = QStringLiteral("Netjes");
    p.students[0].generalCommentProposal = QStringLiteral("voorstel");
    WorkflowFixture f(p);
    const QUuid id = anouk(f).id;
    // Equal to the confirmed comment, but a proposal waits: the proposal goes.
    f.actions->saveGeneralComment(QStringLiteral(" Netjes "), id);
    EXPECT_FALSE(anouk(f).generalCommentProposal);
    // Now the text is equal and no proposal waits, so nothing is written and the undo count stays
    // at 1.
    f.actions->saveGeneralComment(QStringLiteral("Netjes"), id);
    EXPECT_EQ(f.undoCount(), 1);
    // Revoking turns the confirmed text back into a proposal, leaves the comment empty and stores
    // the scores of that moment.
    f.actions->revokeGeneralCommentConfirmation(id);
    EXPECT_EQ(anouk(f).generalComment, QString());
    EXPECT_EQ(anouk(f).generalCommentProposal, "Netjes");
    EXPECT_EQ(anouk(f).generalCommentResetScores, (QMap<QString, qint64>{{"1", 2}}));
}

TEST(CommentActions, ClearingAndRevokingStoreMinusOneForANotAttemptedQuestion)
{
    Project p = gradedAnswer();
    p.questions.append(test::question(QStringLiteral("2"), 3));
    const QString open = QStringLiteral("2");
    p.students[0].notAttempted = QSet<QString>{open};
    p.students[0].generalComment = QStringLiteral("Netjes");
    WorkflowFixture f(p);
    const QUuid id = anouk(f).id;
    // Question 2 has no score to store, so -1 stands for it; that keeps it apart from a question
    // that earned 0 points.
    const QMap<QString, qint64> expected{{"1", 2}, {open, -1}};
    f.actions->revokeGeneralCommentConfirmation(id);
    EXPECT_EQ(anouk(f).generalCommentResetScores, expected);
    f.actions->saveGeneralComment(QStringLiteral("Netjes"), id);
    EXPECT_FALSE(anouk(f).generalCommentResetScores) << "a written comment removes it";
    // Emptying the comment stores the same scores as revoking it does.
    f.actions->saveGeneralComment(QString(), id);
    EXPECT_EQ(anouk(f).generalCommentResetScores, expected);
}

} // namespace CommentActionsTest
} // namespace zv
