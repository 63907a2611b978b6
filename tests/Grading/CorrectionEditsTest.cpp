/*
 * Checks the edits that change a pupil's corrections in a project: marks and their comments, score
 * positions and comments, question notes and annotations on the paper. An edit works directly on
 * the project and reports through its return value whether it changed anything. The first test is
 * one long chain on a shared project, in which later steps use the marks, scores and comments left
 * by earlier ones, so its rows cannot be reordered freely. The second test takes a fresh project
 * for each grading method and then looks at marks whose question no longer exists.
 */
#include "Zervikon/Grading/CorrectionEdits.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace zv {
namespace CorrectionEditsTestFile {

// Not a number and infinity stand for points that cannot be clamped into the page; edits must
// refuse them instead of storing them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// A fixed time keeps the encoded project the same from run to run and lets a step check the stored
// time exactly.
const Timestamp editedAt{1000};

// One pupil on the first two pages of a three-page scan; questions "1" (3 points) and "2" (2).
struct EditFixture {
    test::ProjectBuilder builder;
    Project project;
    // The third page is part of the scan but belongs to no pupil, so edits that aim at it must be
    // refused.
    PageRef first, second, foreign;

    EditFixture()
    {
        const int scan = builder.scan(3);
        first = builder.page(scan, 0);
        second = builder.page(scan, 1);
        foreign = builder.page(scan, 2);
        builder.student("Anouk de Vries", {first, second});
        builder.question("1", 3);
        builder.question("2", 2);
        // The pages, pupil and questions must all be added before this copy; what is added to the
        // builder later does not reach the project.
        project = builder.project;
    }
    // Returns a reference into the project, so a check made after an edit sees the new state.
    const Student& pupil() const { return project.students.front(); }
    const Question& question(qsizetype i) const { return project.questions[i]; }
};

namespace E = CorrectionEdits;

// Each step runs one edit on the same project; a step that reports no change leaves the project
// exactly as it was.
TEST(CorrectionEdits, EachEditChangesTheProjectOnlyWhenItReportsAChange)
{
    EditFixture f;
    Project& p = f.project;
    // Filled by the first step and captured by reference, so the later lambdas, though created
    // before that step runs, use the id of the mark it placed.
    QUuid markID;
    // One character over the limit of 200 for score comments and question notes. The comment of an
    // ordinary mark accepts the same text.
    const QString tooLong(201, QChar('x'));

    // Each row holds the edit, whether it should report a change, and an optional check of the
    // pupil afterwards. Together they fix some shared rules: texts are trimmed, and an empty one
    // removes the comment. Finite coordinates are clamped to 0 to 1, so 1.4 becomes 1 and -0.5
    // becomes 0, while non-finite ones are refused. An edit that would store what is already there
    // reports no change.
    const struct Step {
        const char* name;
        std::function<bool()> run;
        bool changes;
        std::function<bool(const Student&)> holds;
    } steps[] = {
        {"mark placed",
         [&] {
             const auto placed = E::placeMark(p, 0, f.question(0), f.first, {0.4, 0.6}, GradingMethod::deductive);
             // A refused placement leaves a null id instead of throwing, so the chain goes on and
             // the failure shows up in the checks.
             markID = placed.value_or(QUuid());
             return placed.has_value();
         },
         true,
         [&](const Student& s) {
             // The question is worth 3 points and the first deduction takes one, so the score is
             // 2. The next two bring it to 0, where a fourth is refused; removing the last mark
             // brings it back to 1.
             return s.marks.size() == 1 && s.marks[0].id == markID && s.marks[0].x == 0.4 && s.marks[0].y == 0.6 &&
                    s.marks[0].kind == CorrectionMarkKind::deduction && s.scores.value("1") == 2;
         }},
        {"second deduction",
         [&] { return E::placeMark(p, 0, f.question(0), f.first, {0.4, 0.7}, GradingMethod::deductive).has_value(); },
         true, nullptr},
        {"third deduction, on the other page",
         [&] { return E::placeMark(p, 0, f.question(0), f.second, {0.4, 0.2}, GradingMethod::deductive).has_value(); },
         true, [](const Student& s) { return s.scores.value("1") == 0; }},
        {"no deduction below zero",
         [&] { return E::placeMark(p, 0, f.question(0), f.first, {0.5, 0.5}, GradingMethod::deductive).has_value(); },
         false, nullptr},
        {"no student",
         [&] { return E::placeMark(p, 5, f.question(0), f.first, {0.5, 0.5}, GradingMethod::deductive).has_value(); },
         false, nullptr},
        {"mark removed", [&] { return E::removeMark(p, 0, f.pupil().marks.back().id, &f.question(0)); }, true,
         [](const Student& s) { return s.marks.size() == 2 && s.scores.value("1") == 1; }},
        {"unknown mark removed", [&] { return E::removeMark(p, 0, QUuid::createUuid(), &f.question(0)); }, false,
         nullptr},

        {"comment saved", [&] { return E::saveComment(p, markID, "  Teken klopt niet ", editedAt); }, true,
         [&](const Student& s) { return s.marks[0].comment == "Teken klopt niet" && s.marks[0].commentPlacedAt == editedAt; }},
        {"same comment again", [&] { return E::saveComment(p, markID, "Teken klopt niet", editedAt); }, false, nullptr},
        {"comment moved on its page", [&] { return E::moveComment(p, 0, markID, {0.7, 1.4}, std::nullopt); }, true,
         [](const Student& s) { return s.marks[0].commentOrigin == QPointF(0.7, 1.0) && !s.marks[0].commentPage; }},
        {"comment moved to the other page", [&] { return E::moveComment(p, 0, markID, {0.2, 0.3}, f.second); }, true,
         [&](const Student& s) { return s.marks[0].commentPage == f.second; }},
        {"comment moved to a page of nobody's", [&] { return E::moveComment(p, 0, markID, {0.2, 0.3}, f.foreign); },
         false, nullptr},
        {"comment moved to infinity", [&] { return E::moveComment(p, 0, markID, {inf, 0.3}, std::nullopt); }, false,
         nullptr},
        {"comment removed", [&] { return E::saveComment(p, markID, "", editedAt); }, true,
         [](const Student& s) { return !s.marks[0].comment && !s.marks[0].commentOrigin; }},
        {"comment removed again", [&] { return E::saveComment(p, markID, "", editedAt); }, false, nullptr},
        {"uncommented mark's comment moved", [&] { return E::moveComment(p, 0, markID, {0.1, 0.1}, std::nullopt); },
         false, nullptr},
        {"a tick's comment has no length limit", [&] { return E::saveComment(p, markID, tooLong, editedAt); }, true,
         [&](const Student& s) { return s.marks[0].comment == tooLong; }},

        {"stroke moved, clamped", [&] { return E::moveStroke(p, 0, markID, {-0.5, 0.25}); }, true,
         [](const Student& s) { return s.marks[0].x == 0 && s.marks[0].y == 0.25; }},
        {"stroke moved to where it is", [&] { return E::moveStroke(p, 0, markID, {0, 0.25}); }, false, nullptr},
        {"stroke moved to NaN", [&] { return E::moveStroke(p, 0, markID, {0.3, nan}); }, false, nullptr},

        {"score of an ungraded answer moved",
         [&] { return E::moveScore(p, 0, "2", f.first, {0.1, 0.1}, std::nullopt, {f.first, f.second}); }, false,
         nullptr},
        {"score moved off the score pages",
         [&] { return E::moveScore(p, 0, "1", f.first, {0.1, 0.1}, std::nullopt, {f.second}); }, false, nullptr},
        {"score moved with a snapped centre out of range",
         [&] { return E::moveScore(p, 0, "1", f.first, {0.8, 0.3}, 1.5, {f.first, f.second}); }, true,
         [&](const Student& s) {
             // The snapped centre 1.5 lies outside the page and is dropped, but the move itself
             // goes through with the point as given. The next step passes no centre at all,
             // matches this placement and so reports no change.
             return s.scorePlacements && s.scorePlacements->value("1") == ScorePlacement{f.first, QPointF(0.8, 0.3), {}};
         }},
        {"score moved to where it is",
         [&] { return E::moveScore(p, 0, "1", f.first, {0.8, 0.3}, std::nullopt, {f.first, f.second}); }, false,
         nullptr},
        {"score moved to a non-finite point",
         [&] { return E::moveScore(p, 0, "1", f.first, {nan, nan}, 0.5, {f.first, f.second}); }, false, nullptr},

        {"score comment of an ungraded answer", [&] { return E::saveScoreComment(p, 0, "2", "Netjes", editedAt); }, false,
         nullptr},
        {"score comment over 200 characters", [&] { return E::saveScoreComment(p, 0, "1", tooLong, editedAt); }, false,
         nullptr},
        {"score comment saved", [&] { return E::saveScoreComment(p, 0, "1", "Netjes uitgewerkt", editedAt); }, true,
         [](const Student& s) { return s.scoreComments && s.scoreComments->value("1").text == "Netjes uitgewerkt"; }},
        {"score comment moved", [&] { return E::moveScoreComment(p, 0, "1", f.second, {0.5, 2}); }, true,
         [&](const Student& s) {
             // The comment asked for a height of 2 and is held at the lower edge of the page, at
             // 1.
             const ScoreComment c = s.scoreComments->value("1");
             return c.page == f.second && c.origin == QPointF(0.5, 1);
         }},
        {"missing score comment moved", [&] { return E::moveScoreComment(p, 0, "2", f.second, {0.5, 0.5}); }, false,
         nullptr},
        {"score comment removed", [&] { return E::saveScoreComment(p, 0, "1", " ", editedAt); }, true,
         [](const Student& s) { return !s.scoreComments; }},

        {"question comment added",
         [&] { return E::addQuestionComment(p, 0, "1", f.first, {0.2, 0.2}, {1.2, 0.3}, "Let op", editedAt); }, true,
         [](const Student& s) {
             // The position of the note's text is clamped from 1.2 to 1. The list exists only
             // while it holds a note: removing this one further down leaves the field unset again.
             return s.questionNotes && s.questionNotes->size() == 1 && s.questionNotes->at(0).noteOnly == true &&
                    s.questionNotes->at(0).commentOrigin == QPointF(1, 0.3);
         }},
        {"empty question comment",
         [&] { return E::addQuestionComment(p, 0, "1", f.first, {0.2, 0.2}, {0.3, 0.3}, "  ", editedAt); }, false, nullptr},
        {"question comment at infinity",
         [&] { return E::addQuestionComment(p, 0, "1", f.first, {0.2, inf}, {0.3, 0.3}, "Let op", editedAt); }, false,
         nullptr},
        {"question comment of an unknown question",
         [&] { return E::addQuestionComment(p, 0, "7", f.first, {0.2, 0.2}, {0.3, 0.3}, "Let op", editedAt); }, false,
         nullptr},
        {"question comment on a page of nobody's",
         [&] { return E::addQuestionComment(p, 0, "1", f.foreign, {0.2, 0.2}, {0.3, 0.3}, "Let op", editedAt); }, false,
         nullptr},
        {"question note over 200 characters",
         [&] { return E::saveComment(p, f.pupil().questionNotes->at(0).id, tooLong, editedAt); }, false, nullptr},
        {"question note removed by an empty text",
         [&] { return E::saveComment(p, f.pupil().questionNotes->at(0).id, "", editedAt); }, true,
         [](const Student& s) { return !s.questionNotes; }},

        {"footer moved",
         [&] { return E::movePaperAnnotation(p, 0, ExamPaperAnnotationKind::footer, f.first, QPointF(0.5, 0.97), {}); },
         true,
         [&](const Student& s) {
             // Positions are stored per page and then per kind of annotation. The optional is
             // tested first, because reading through an empty one is undefined. Putting the footer
             // back removes the last entry and with it the whole map.
             return s.examPaperAnnotationCenters &&
                    s.examPaperAnnotationCenters->value(f.first).value(ExamPaperAnnotationKind::footer) ==
                        QPointF(0.5, 0.97);
         }},
        {"footer put back",
         [&] { return E::movePaperAnnotation(p, 0, ExamPaperAnnotationKind::footer, f.first, std::nullopt, {}); }, true,
         [](const Student& s) { return !s.examPaperAnnotationCenters; }},
        {"footer on a page of nobody's",
         [&] { return E::movePaperAnnotation(p, 0, ExamPaperAnnotationKind::footer, f.foreign, QPointF(0.5, 0.5), {}); },
         false, nullptr},
        {"total put back without a point",
         [&] { return E::movePaperAnnotation(p, 0, ExamPaperAnnotationKind::total, f.first, std::nullopt, {}); }, false,
         nullptr},
        {"total without a label on the page",
         [&] { return E::movePaperAnnotation(p, 0, ExamPaperAnnotationKind::total, f.first, QPointF(0.5, 0.1), {}); },
         false, nullptr},
        {"total with its label",
         [&] {
             // Unlike the footer, the total can be moved only if the caller passes a label of that
             // kind on that page. The row before this one makes the same move without a label and
             // is refused.
             ExamPaperAnnotation label;
             label.kind = ExamPaperAnnotationKind::total;
             label.page = f.first;
             return E::movePaperAnnotation(p, 0, ExamPaperAnnotationKind::total, f.first, QPointF(0.5, 0.1), {label});
         },
         true,
         [&](const Student& s) {
             return s.examPaperAnnotationCenters->value(f.first).value(ExamPaperAnnotationKind::total) ==
                    QPointF(0.5, 0.1);
         }},
        {"scores aligned without labels", [&] { return E::alignScores(p, 0, "1", f.first, {}); }, false, nullptr},
    };

    for (const Step& step : steps) {
        // The whole project is encoded before each step, so a refused edit that still touched
        // something far from its target is noticed too.
        const QByteArray was = test::encoded(p);
        // The step runs exactly once, here. A failed expectation does not stop the loop, so when
        // several steps fail, the first one is the place to look, as the others may only follow
        // from it.
        EXPECT_EQ(step.run(), step.changes) << step.name;
        if (!step.changes)
            EXPECT_EQ(test::encoded(p), was) << step.name;
        else
            EXPECT_NE(test::encoded(p), was) << step.name;
        // Rows with nullptr hold an empty function, and calling that would throw.
        if (step.holds)
            EXPECT_TRUE(step.holds(f.pupil())) << step.name;
    }
}

// The first mark on an ungraded answer sets the starting point: deductive grading starts at the
// maximum, additive grading at zero. Removing that mark also differs, because a deductive answer
// without marks still has a score and an additive one does not.
TEST(CorrectionEdits, FirstMarkFollowsTheMethodAndRemovalFindsItsOwner)
{
    struct Case {
        GradingMethod method;
        qint64 expected;
        CorrectionMarkKind kind;
    };
    // Question 1 is worth 3 points, so the first mark gives 3 - 1 = 2 when deducting and 0 + 1 = 1
    // when adding.
    for (const Case c : {Case{GradingMethod::deductive, 2, CorrectionMarkKind::deduction},
                         Case{GradingMethod::additive, 1, CorrectionMarkKind::addition}}) {
        // A new project for each method, because the first mark also records the method for the
        // question and would influence the next case.
        EditFixture f;
        const auto id = E::placeMark(f.project, 0, f.question(0), f.first, {0.4, 0.6}, c.method);
        ASSERT_TRUE(id);
        EXPECT_EQ(f.pupil().scores.value("1"), c.expected);
        EXPECT_EQ(f.pupil().marks[0].kind, c.kind);
        // The method is stored with the pupil per question, so the answer keeps the method it was
        // first marked with.
        EXPECT_EQ(f.pupil().questionGradingMethods->value("1"), c.method);

        // Finds the pupil and the question from the id alone, which is all a caller may have.
        const auto location = E::locateMark(f.project, *id);
        ASSERT_TRUE(location);
        EXPECT_EQ(location->student, 0);
        ASSERT_TRUE(location->question);
        EXPECT_EQ(location->question->number, QStringLiteral("1"));
        // Set by hand, so that the removal below has a score position to keep or to clear.
        f.project.students[0].scorePlacements = QMap<QString, ScorePlacement>{{"1", ScorePlacement{f.first, {}, {}}}};
        ASSERT_TRUE(E::removeMark(f.project, 0, *id, &f.question(0)));
        // The only addition of an additive answer leaves it ungraded, and its score placement goes.
        const bool graded = c.method == GradingMethod::deductive;
        // Taking away the only addition removes the score entry itself instead of leaving a 0,
        // which would count as graded.
        EXPECT_EQ(f.pupil().scores.contains("1"), graded);
        EXPECT_EQ(f.pupil().scorePlacements.has_value(), graded);
    }

    // A mark of a question that is gone is found without its question; an unknown id not at all.
    EditFixture f;
    Student& s = f.project.students[0];
    // The project has no question 9, so this mark has an owner among the pupils but none among the
    // questions.
    const ErrorMark orphan = test::mark("9", f.first, CorrectionMarkKind::deduction);
    // The second mark shows that removal takes only the mark with the given id.
    s.marks = {orphan, test::mark("1", f.first, CorrectionMarkKind::deduction)};
    // The note is made from the orphan mark and refers to it, so it has no meaning once that mark
    // is gone.
    s.followThroughNotes = QList<ErrorMark>{test::followThrough(orphan)};
    s.scores = {{"9", 4}, {"1", 2}};
    const auto gone = E::locateMark(f.project, orphan.id);
    ASSERT_TRUE(gone);
    // The location is found but its question is null. Callers must test the pointer before reading
    // through it.
    EXPECT_FALSE(gone->question);
    EXPECT_FALSE(E::locateMark(f.project, QUuid::createUuid()));
    // Removing it takes its follow-through notes and leaves every score as it was.
    ASSERT_TRUE(E::removeMark(f.project, 0, orphan.id, gone->question));
    // The null question is passed on to the removal as it is. Without a question there is no
    // maximum or method to work out a score from, so the 4 of question 9 stays.
    EXPECT_EQ(f.pupil().marks.size(), 1);
    // The list is emptied but stays set, unlike the question notes in the first test, whose field
    // is cleared along with the last note.
    EXPECT_TRUE(f.pupil().followThroughNotes->isEmpty());
    EXPECT_EQ(f.pupil().scores, (QMap<QString, qint64>{{"9", 4}, {"1", 2}}));
    // Removing the same mark again finds nothing and reports no change.
    EXPECT_FALSE(E::removeMark(f.project, 0, orphan.id, nullptr));
}

} // namespace CorrectionEditsTestFile
} // namespace zv
