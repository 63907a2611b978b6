// One pupil's assignment, scores and resets, and whether a second correction still applies.
#include "Zervikon/Model/Student.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using test::mark;
using test::note;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace student_operations_test {

namespace {
// Checks the rules for one pupil: taking part, scores, notes, resets, and whether a stored second
// correction may still be used. Optional fields are absent until first needed, and the tests keep
// absent apart from present but empty. Not attempted overrides a stored score wherever points are
// read. A second correction remembers the answer it was based on and is returned only while the
// current answer gives an equal basis. The operations change one question and must leave the
// others alone.
const QString q1 = QStringLiteral("1");
const QString q2 = QStringLiteral("2a");
// The tests need only a non-empty page list, so one shared reference will do.
const PageRef somePage{QUuid::createUuid(), 0};
} // namespace

TEST(Student, NewStudentNeedsOnlyAName)
{
    const Student s = Student::create(QStringLiteral("Ada"));
    EXPECT_FALSE(s.id.isNull());
    // The name does not identify a student; two with the same name still get different ids.
    EXPECT_NE(s.id, Student::create(QStringLiteral("Ada")).id);
    EXPECT_TRUE(s.scores.isEmpty() && s.pages.isEmpty() && s.marks.isEmpty());
    EXPECT_FALSE(s.assignmentStatus || s.notAttempted || s.questionNotes || s.secondCorrections);
}

TEST(Student, PagesClearTheStatus)
{
    Student s = Student::create(QStringLiteral("Ada"));
    s.assignmentStatus = StudentAssignmentStatus::missing;
    s.setPages({somePage});
    EXPECT_FALSE(s.assignmentStatus);

    Student t = Student::create(QStringLiteral("Bo"));
    t.assignmentStatus = StudentAssignmentStatus::exempt;
    // An empty page list assigns nothing, so the status stays.
    t.setPages({});
    EXPECT_EQ(t.assignmentStatus, StudentAssignmentStatus::exempt);
}

TEST(Student, AssignmentAndParticipation)
{
    using S = StudentAssignmentStatus;
    // Pages outrank any status. Without pages, makeup and exempt take the pupil out of grading.
    // Missing stays in and needs links, so that the work can be scored, and no status at all takes
    // part but needs no links yet.
    const struct {
        bool hasPages;
        std::optional<S> status;
        bool participates;
        bool needsLinks;
        std::optional<QString> exportText;
    } cases[] = {
        {true, std::nullopt, true, true, std::nullopt},
        {true, S::exempt, true, true, std::nullopt}, // a stale status in the file
        {false, std::nullopt, true, false, QStringLiteral("Nog toe te wijzen")},
        {false, S::missing, true, true, QStringLiteral("Ontbrekend")},
        {false, S::makeup, false, false, QStringLiteral("Inhalen")},
        {false, S::exempt, false, false, QStringLiteral("Vrijstelling")},
    };
    for (const auto& c : cases) {
        Student s = Student::create(QStringLiteral("Ada"));
        // The field is assigned directly because setPages would clear the status, and a row with
        // both pages and a status could not be built.
        if (c.hasPages)
            s.pages = {somePage};
        s.assignmentStatus = c.status;
        // -1 in the message means no status.
        const auto what = testing::Message() << "pages " << c.hasPages << " status " << (c.status ? int(*c.status) : -1);
        // The stored status is not changed when pages exist; it is only left out of the answer.
        EXPECT_EQ(s.assignmentDisposition(), c.hasPages ? std::nullopt : c.status) << what;
        EXPECT_EQ(s.participatesInGrading(), c.participates) << what;
        EXPECT_EQ(s.requiresQuestionLinking(), c.needsLinks) << what;
        EXPECT_EQ(s.assignmentStatusForExport(), c.exportText) << what;
    }
}

TEST(Student, ScoresAndTheirTexts)
{
    Student s = Student::create(QStringLiteral("Ada"));
    s.scores = {{q1, 3}, {q2, -2}, {QStringLiteral("3"), 0}};
    s.notAttempted = QSet<QString>{q1};
    // The stored score is 3, but not attempted wins: 0 points and the text N.
    EXPECT_EQ(s.awardedPoints(q1), 0);
    EXPECT_EQ(s.scoreText(q1), QStringLiteral("N"));
    EXPECT_EQ(s.scoreText(q2), QStringLiteral("-2"));
    EXPECT_EQ(s.awardedPoints(q2), -2);
    EXPECT_EQ(s.scoreText(QStringLiteral("3")), QStringLiteral("0"));
    // No score gives an empty result and not 0, so an ungraded question stays distinct from one
    // graded 0.
    EXPECT_FALSE(s.awardedPoints(QStringLiteral("4")));
    EXPECT_FALSE(s.scoreText(QStringLiteral("4")));

    // Missing work needs both sets.
    s.missingWorkQuestions = QSet<QString>{q2};
    // q2 is in missingWorkQuestions but not in notAttempted, so it does not count. Clearing it
    // must then leave the whole student as it was, the stray entry included.
    EXPECT_FALSE(s.isMissingWork(q2));
    const Student before = s;
    s.clearMissingWork(q2);
    EXPECT_EQ(s, before);
}

TEST(Student, FullyGraded)
{
    Student s = Student::create(QStringLiteral("Ada"));
    // Without questions there is nothing to have graded, so the answer is false and not trivially
    // true.
    EXPECT_FALSE(s.isFullyGraded({}));
    const QList<Question> questions{test::question(q1), test::question(q2)};
    s.scores = {{q1, 1}};
    s.marks = {mark(q2)};
    EXPECT_FALSE(s.isFullyGraded(questions)); // marks without a score do not count
    s.notAttempted = QSet<QString>{q2};
    EXPECT_TRUE(s.isFullyGraded(questions));
}

TEST(Student, WhatAnAnswerHolds)
{
    Student s = Student::create(QStringLiteral("Ada"));
    // A note in questionNotes is a correction, but it touches no points and draws no glyph.
    s.questionNotes = QList<ErrorMark>{note(q1, QStringLiteral("let op"))};
    EXPECT_FALSE(s.hasPointCorrection(q1));
    EXPECT_TRUE(s.hasCorrection(q1));
    EXPECT_FALSE(s.hasGradingGlyph(q1));

    s.marks = {note(q2, QStringLiteral("n"))};
    EXPECT_TRUE(s.hasPointCorrection(q2)); // a note kept in marks counts
    // The list decides about points, while the mark itself decides about the glyph, so a note in
    // marks gives true for one and false for the other.
    EXPECT_FALSE(s.hasGradingGlyph(q2));
    s.marks.append(mark(q2));
    EXPECT_TRUE(s.hasGradingGlyph(q2));

    Student t = Student::create(QStringLiteral("Bo"));
    EXPECT_FALSE(t.hasCorrection(q1));
    // A placed score is enough to count as a correction, even without marks.
    t.scorePlacements = QMap<QString, ScorePlacement>{{q1, ScorePlacement{somePage}}};
    EXPECT_TRUE(t.hasCorrection(q1));
    EXPECT_FALSE(t.hasPointCorrection(q1));
}

TEST(Student, PaperMarksAndGeneralComment)
{
    Student s = Student::create(QStringLiteral("Ada"));
    const ErrorMark a = mark(q1), b = note(q1, QStringLiteral("ft")), c = note(q2, QStringLiteral("qn"));
    s.marks = {a};
    s.followThroughNotes = QList<ErrorMark>{b};
    s.questionNotes = QList<ErrorMark>{c};
    // The order is fixed: marks, then follow-through notes, then question notes.
    EXPECT_EQ(s.paperMarks(), (QList<ErrorMark>{a, b, c}));

    s.generalComment = QStringLiteral("  \n \t ");
    // Trimming serves only to see whether anything is left. The text itself is returned with its
    // outer spaces and line breaks.
    EXPECT_FALSE(s.confirmedGeneralComment());
    s.generalComment = QStringLiteral("  Goed gedaan \n");
    EXPECT_EQ(s.confirmedGeneralComment(), QStringLiteral("  Goed gedaan \n"));
}

TEST(Student, ResetCorrectionRemovesTheWholeAnswerOnly)
{
    Student s = Student::create(QStringLiteral("Ada"));
    // The marks of both questions alternate, so the reset has to remove every match, not just the
    // first, and keep the rest in order.
    const ErrorMark m1 = mark(q2), m2 = mark(q1), m3 = mark(q2), m4 = mark(q1);
    s.marks = {m1, m2, m3, m4};
    s.scores = {{q1, 2}, {q2, 1}};
    s.notAttempted = QSet<QString>{q1};
    s.missingWorkQuestions = QSet<QString>{q1};
    s.followThroughNotes = QList<ErrorMark>{note(q1, QStringLiteral("a")), note(q2, QStringLiteral("b"))};
    s.questionNotes = QList<ErrorMark>{note(q1, QStringLiteral("c"))};
    s.scorePlacements = QMap<QString, ScorePlacement>{{q1, ScorePlacement{somePage}}};
    s.scoreComments = QMap<QString, ScoreComment>{{q1, ScoreComment{QStringLiteral("x")}}};
    s.secondCorrections = QMap<QString, SecondCorrection>{{q1, SecondCorrection{}}};
    s.questionGradingMethods = QMap<QString, GradingMethod>{{q1, GradingMethod::additive}};
    s.questionPages = {{q1, somePage}};
    s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{q1, QuestionBoundaryOverride{}}};
    s.generalComment = QStringLiteral("blijft");

    s.resetCorrection(q1);
    EXPECT_EQ(s.scores, (QMap<QString, qint64>{{q2, 1}}));
    EXPECT_EQ(s.notAttempted, QSet<QString>()); // present and empty, not absent
    EXPECT_EQ(s.missingWorkQuestions, QSet<QString>());
    EXPECT_EQ(s.marks, (QList<ErrorMark>{m1, m3}));
    EXPECT_EQ(s.followThroughNotes->size(), 1);
    // The entry left belongs to q2, so the list is filtered by question and not simply emptied.
    EXPECT_EQ(s.followThroughNotes->first().questionID, q2);
    EXPECT_EQ(s.questionNotes, QList<ErrorMark>());
    EXPECT_EQ(s.scorePlacements, (QMap<QString, ScorePlacement>()));
    EXPECT_EQ(s.scoreComments, (QMap<QString, ScoreComment>()));
    EXPECT_EQ(s.secondCorrections, (QMap<QString, SecondCorrection>()));
    EXPECT_FALSE(s.automaticGradingProposals); // absent stays absent
    // Links, regions, the remembered method and comments stay.
    EXPECT_EQ(s.questionGradingMethods->value(q1), GradingMethod::additive);
    EXPECT_TRUE(s.questionPages.contains(q1));
    EXPECT_TRUE(s.questionBoundaryOverrides->contains(q1));
    EXPECT_EQ(s.generalComment, QStringLiteral("blijft"));

    Student t = Student::create(QStringLiteral("Bo"));
    t.scores = {{q1, 1}};
    t.resetCorrection(q1);
    // Resetting must not create the optional fields either: what was absent before is absent
    // after.
    EXPECT_FALSE(t.notAttempted);
    EXPECT_FALSE(t.scoreComments);
}

TEST(Student, MissingWorkIsClearedWhenUnassigned)
{
    Student s = Student::create(QStringLiteral("Ada"));
    s.notAttempted = QSet<QString>{q1, q2};
    // Each question covers another overlap: q1 is in both sets, q2 only in notAttempted, and 9
    // only in missingWorkQuestions.
    s.missingWorkQuestions = QSet<QString>{q1, QStringLiteral("9")};
    s.pages = {somePage};
    s.clearMissingWorkIfUnassigned();
    EXPECT_TRUE(s.isMissingWork(q1)); // a pupil with pages keeps it
    s.pages.clear();
    s.clearMissingWorkIfUnassigned();
    EXPECT_FALSE(s.isMissingWork(q1));
    // Only q1 was in both sets, so only q1 is removed from them. q2 was marked not attempted for
    // its own sake and keeps that.
    EXPECT_EQ(s.notAttempted, QSet<QString>{q2});
    EXPECT_EQ(s.missingWorkQuestions, QSet<QString>{QStringLiteral("9")});
}

TEST(Student, RememberGradingMethod)
{
    Student s = Student::create(QStringLiteral("Ada"));
    s.rememberGradingMethod(GradingMethod::additive, q1);
    s.rememberGradingMethod(GradingMethod::deductive, q1);
    // The first call creates the map and the second replaces the entry, so the last method
    // remembered wins.
    EXPECT_EQ(s.questionGradingMethods, (QMap<QString, GradingMethod>{{q1, GradingMethod::deductive}}));
}

// --- Second correction ---

namespace {
// q1 has a score, a mark, a note and a score comment, while q2 has a score and a mark that must
// never show up in q1's basis. Later tests rely on the order: marks[0] belongs to q1 and marks[1]
// to q2.
Student gradedStudent()
{
    Student s = Student::create(QStringLiteral("Ada"));
    s.scores = {{q1, 2}, {q2, 1}};
    s.marks = {mark(q1), mark(q2)};
    s.questionNotes = QList<ErrorMark>{note(q1, QStringLiteral("let op"))};
    s.scoreComments = QMap<QString, ScoreComment>{{q1, ScoreComment{QStringLiteral("netjes")}}};
    return s;
}
// Builds a second correction on the answer as it stands now. The question must have a score or be
// marked not attempted, because the basis is dereferenced without a check.
SecondCorrection openedOn(const Student& s, const QString& q)
{
    SecondCorrection c;
    c.basis = *s.secondCorrectionBasis(q);
    c.maximum = 3;
    c.explanation = note(q, QStringLiteral("Tweede corrector\nKlopt niet"));
    return c;
}
} // namespace

TEST(SecondCorrection, Basis)
{
    Student s = gradedStudent();
    const auto basis = s.secondCorrectionBasis(q1);
    ASSERT_TRUE(basis);
    EXPECT_EQ(basis->score, 2);
    EXPECT_FALSE(basis->notAttempted);
    // The basis gathers q1's marks first and its notes after them; q2's mark is left out.
    EXPECT_EQ(basis->marks, (QList<ErrorMark>{s.marks[0], s.questionNotes->at(0)}));
    EXPECT_EQ(basis->scoreComment->text, QStringLiteral("netjes"));

    s.scores[q1] = 4;
    s.notAttempted = QSet<QString>{q1};
    // The basis holds the awarded points, so not attempted turns the stored 4 into 0.
    EXPECT_EQ(s.secondCorrectionBasis(q1)->score, 0);
    EXPECT_TRUE(s.secondCorrectionBasis(q1)->notAttempted);

    Student t = Student::create(QStringLiteral("Bo"));
    t.marks = {mark(q1)};
    EXPECT_FALSE(t.secondCorrectionBasis(q1)); // marks alone give no basis
    t.secondCorrections = QMap<QString, SecondCorrection>{{q1, SecondCorrection{}}};
    // An entry is stored, but without a score the answer has no current basis to compare it with,
    // so nothing is returned.
    EXPECT_FALSE(t.secondCorrection(q1));
}

TEST(SecondCorrection, AppliesOnlyWhileTheAnswerIsUnchanged)
{
    // The basis is taken once the student is fully graded. A change made between opening and
    // storing the correction would outdate it at once.
    const Student base = [] {
        Student s = gradedStudent();
        s.secondCorrections = QMap<QString, SecondCorrection>{{q1, openedOn(s, q1)}};
        return s;
    }();
    EXPECT_TRUE(base.secondCorrection(q1));

    // Whatever belongs to q1's basis invalidates the correction, even a shift of 1e-9, because the
    // comparison is exact. Changes to q2 and the remembered method lie outside the basis and leave
    // it valid.
    const struct {
        const char* what;
        std::function<void(Student&)> change;
        bool applies;
    } cases[] = {
        {"note text edited", [](Student& s) { (*s.questionNotes)[0].comment = QStringLiteral("let op!"); }, false},
        {"mark moved a little", [](Student& s) { s.marks[0].x += 1e-9; }, false},
        {"score changed", [](Student& s) { s.scores[q1] = 1; }, false},
        {"score comment moved", [](Student& s) { (*s.scoreComments)[q1].origin = QPointF(0.1, 0.1); }, false},
        {"not attempted", [](Student& s) { s.notAttempted = QSet<QString>{q1}; }, false},
        {"note added", [](Student& s) { s.followThroughNotes = QList<ErrorMark>{note(q1, QStringLiteral("ft"))}; }, false},
        {"other question's marks changed", [](Student& s) { s.marks[1].y = 0.9; s.scores[q2] = 0; }, true},
        {"method remembered", [](Student& s) { s.rememberGradingMethod(GradingMethod::additive, q1); }, true},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so no change carries over into the next.
        Student s = base;
        c.change(s);
        EXPECT_EQ(bool(s.secondCorrection(q1)), c.applies) << c.what;
        EXPECT_TRUE(s.secondCorrections->contains(q1)) << c.what; // an outdated entry stays stored
    }
}

TEST(SecondCorrection, PreviewMarksAndHeading)
{
    SecondCorrection c;
    c.explanation = note(q1, QStringLiteral("uitleg"));
    // Without a revision there is nothing to show but the explanation.
    EXPECT_EQ(c.previewMarks(), QList<ErrorMark>{c.explanation});
    c.revision = SecondCorrection::Revision{3, false, {mark(q1), mark(q1), mark(q1)}};
    const auto shown = c.previewMarks();
    // The three revised marks come first and the explanation closes the list, which makes four.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.last(), c.explanation);

    // Without a revision there are no points to show, so the maximum of 5 is left out as well.
    EXPECT_EQ(SecondCorrection::explanationHeading(std::nullopt, 5), QStringLiteral("Tweede corrector"));
    EXPECT_EQ(SecondCorrection::explanationHeading(SecondCorrection::Revision{3, false, {}}, 5),
              QStringLiteral("Tweede corrector · 3/5"));
    // With the second member true, N takes the place of the points, even though the revision still
    // holds a 3.
    EXPECT_EQ(SecondCorrection::explanationHeading(SecondCorrection::Revision{3, true, {}}, 5),
              QStringLiteral("Tweede corrector · N/5"));
}

} // namespace student_operations_test
