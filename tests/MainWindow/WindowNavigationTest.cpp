/*
 * Checks the navigation functions as plain input-to-result calls: each test fills an inputs
 * struct, calls one function and compares the returned kind and target. Tables refer to students
 * and questions by list index, which the loops turn into ids and numbers. Only the debounce test
 * carries state between calls, by feeding a returned boundary back into the inputs.
 */
#include "Zervikon/MainWindow/WindowNavigation.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::WindowNavigation;

namespace WindowNavigationTest {


// Gives each question a fresh id, because grading is steered by number while a boundary reports
// the question by id.
Question makeQuestion(const QString& number)
{
    Question q;
    q.id = QUuid::createUuid();
    q.number = number;
    return q;
}

} // namespace WindowNavigationTest

using namespace WindowNavigationTest;

TEST(WindowNavigation, GradingFollowsTheOrderAndBouncesAtTheEnds)
{
    QList<Student> students{Student::create("Anna"), Student::create("Bram"), Student::create("Cas")};
    const QList<Question> questions{makeQuestion("1"), makeQuestion("2")};
    using K = GradingMove::Kind;
    struct Case {
        const char* name;
        // Only the student is ever -1 in this table; the question index is used unguarded below
        // and must stay valid.
        int student, question; // −1: nothing selected
        bool horizontal;
        int delta;
        K kind;
        int toStudent = -1, toQuestion = -1;
        // Left empty, the filter hides no answer.
        std::function<bool(const Student&, const Question&)> includes = {};
    };
    // Horizontal order runs through all students of one question before the next question, so Cas
    // at question 1 steps to Anna at question 2. Vertical order runs through all questions of one
    // student first, so stepping back from Bram at question 1 lands on Anna at question 2. With
    // Bram filtered out, a step from Anna goes straight to Cas.
    const Case cases[] = {
        {"horizontal: next student of question 1 wraps to question 2", 2, 0, true, 1, K::select, 0, 1},
        {"vertical: next question of the same student", 2, 0, false, 1, K::select, 2, 1},
        {"vertical: back from question 1 to the previous student", 1, 0, false, -1, K::select, 0, 1},
        {"last answer: bounce forward", 2, 1, true, 1, K::boundary},
        {"first answer: bounce backward", 0, 0, true, -1, K::boundary},
        {"nothing selected: repair only", -1, 0, true, 1, K::restoreSelection},
        {"no move for 0", 0, 0, true, 0, K::nothing},
        {"hidden answers are skipped", 0, 0, true, 1, K::select, 2, 0,
         [&](const Student& s, const Question&) { return s.id != students[1].id; }},
        {"nothing shown further on: bounce", 0, 0, true, 1, K::boundary,
         -1, -1, [](const Student&, const Question&) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh inputs for every row carry no earlier boundary, so no row can come out as
        // debounced.
        GradingInputs in;
        in.students = students;
        in.questions = questions;
        if (c.student >= 0)
            in.studentID = students[c.student].id;
        in.questionNumber = questions[c.question].number;
        in.horizontal = c.horizontal;
        in.includes = c.includes;
        in.now = 100;
        const GradingMove m = advanceGrading(in, c.delta);
        EXPECT_EQ(int(m.kind), int(c.kind));
        if (c.kind == K::select) {
            EXPECT_EQ(m.studentID, students[c.toStudent].id);
            EXPECT_EQ(m.questionNumber, questions[c.toQuestion].number);
        }
        if (c.kind == K::boundary) {
            // Stops the test before the optional is dereferenced below.
            ASSERT_TRUE(m.boundary);
            EXPECT_EQ(m.boundary->direction, c.delta > 0 ? 1.0 : -1.0);
            EXPECT_EQ(m.boundary->selection.student, students[c.student].id);
            EXPECT_EQ(m.boundary->selection.question, questions[c.question].id);
            EXPECT_EQ(m.boundary->time, 100);
        }
    }
}

TEST(WindowNavigation, GradingBounceIsDebouncedPerAnswerAndDirection)
{
    const QList<Student> students{Student::create("Anna"), Student::create("Bram")};
    // With a single question, horizontal and vertical order are the same, so the direction of
    // reading need not be set.
    const QList<Question> questions{makeQuestion("1")};
    GradingInputs in;
    in.students = students;
    in.questions = questions;
    in.studentID = students[1].id;
    in.questionNumber = QStringLiteral("1");
    in.now = 10.0;
    const GradingMove first = advanceGrading(in, 1);
    ASSERT_EQ(first.kind, GradingMove::Kind::boundary);
    // Every row below is measured against this first bounce at 10.0, not against the row before
    // it.
    in.boundary = first.boundary;

    struct Case {
        double now;
        int delta;
        GradingMove::Kind kind;
    };
    // A repeat in the same direction is swallowed while less than 0.65 has passed: 10.649 is still
    // debounced, 10.65 signals again. The step back from Bram to Anna is a real move, so the
    // debounce does not hold it up.
    const Case cases[] = {
        {10.3, 1, GradingMove::Kind::debounced},
        {10.649, 1, GradingMove::Kind::debounced},
        {10.65, 1, GradingMove::Kind::boundary},
        {11.0, 1, GradingMove::Kind::boundary},
        {10.1, -1, GradingMove::Kind::select}, // moves back at once
    };
    for (const Case& c : cases) {
        in.now = c.now;
        const GradingMove m = advanceGrading(in, c.delta);
        EXPECT_EQ(int(m.kind), int(c.kind)) << c.now;
        // A repeated bounce needs a new id, otherwise it could not be told apart from the first
        // one.
        if (m.kind == GradingMove::Kind::boundary)
            EXPECT_NE(m.boundary->id, first.boundary->id);
    }
    // At another answer the bounce signals at once.
    in.studentID = students[0].id;
    // Only 0.1 after the first bounce, well inside the interval, but that bounce belonged to Bram
    // and this one is at Anna.
    in.now = 10.1;
    EXPECT_EQ(advanceGrading(in, -1).kind, GradingMove::Kind::boundary);
}

TEST(WindowNavigation, AnalysisDocumentWalksTheShownAnswers)
{
    Student anna = Student::create("Anna"), bram = Student::create("Bram");
    const QList<Question> questions{makeQuestion("1"), makeQuestion("2")};
    struct Case {
        const char* name;
        QString search;
        int student, question; // −1: none
        int delta;
        // True with no target means the key was taken although there was nowhere to go; false
        // means it was not taken at all.
        bool used;
        std::optional<std::pair<int, int>> target;
    };
    // Rows run student by student, each with both questions. Without a selection the walk counts
    // from the first row, so Right lands on index pair 0, 1. A selection that the search hides is
    // different: Right then lands on the first shown row itself and Left on the last.
    const Case cases[] = {
        {"Right after the last question goes to the next student", "", 0, 1, 1, true, std::pair{1, 0}},
        {"last answer: used, no move", "", 1, 1, 1, true, std::nullopt},
        {"no selection starts at the first student and question", "", -1, -1, 1, true, std::pair{0, 1}},
        {"current not shown: Right takes the first row", "Bram", 0, 0, 1, true, std::pair{1, 0}},
        {"current not shown: Left takes the last row", "Bram", 0, 0, -1, true, std::pair{1, 1}},
        {"nothing shown: not used", "xyz", 0, 0, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Student> students{anna, bram};
        AnalysisDocumentInputs in{students, questions, c.search, {}, {}};
        if (c.student >= 0)
            in.studentID = students[c.student].id;
        if (c.question >= 0)
            in.questionNumber = questions[c.question].number;
        const AnalysisDocumentMove m = advanceAnalysisDocument(in, c.delta);
        EXPECT_EQ(m.used, c.used);
        // Both sides must agree on having a target before either is dereferenced.
        ASSERT_EQ(m.target.has_value(), c.target.has_value());
        if (c.target) {
            EXPECT_EQ(m.target->studentID, students[c.target->first].id);
            EXPECT_EQ(m.target->questionNumber, questions[c.target->second].number);
        }
    }
}

TEST(WindowNavigation, FeedbackKeysOfTheStatisticsSidebar)
{
    Student anna = Student::create("Anna"), bram = Student::create("Bram"), cas = Student::create("Cas");
    // Anna has a confirmed comment, Bram only a proposal and Cas neither, which decides who can be
    // revoked, accepted or left alone in the table.
    anna.generalComment = QStringLiteral("Goed gedaan.");
    bram.generalCommentProposal = QStringLiteral("Let op de eenheden.");
    using K = FeedbackKeyResult::Kind;
    struct Case {
        const char* name;
        bool sidebar;
        std::optional<int> active;
        QList<int> shown;
        MarkingKey key;
        K kind;
        int student = -1;
    };
    // Arrows move through the shown students only. At the last one Down is still used but selects
    // nobody, whereas with nobody shown it is unused. Without an active student Down picks the
    // first shown and Up the last. Return on Bram does nothing while he is hidden, even though he
    // has a proposal.
    const Case cases[] = {
        {"sidebar hidden", false, 0, {0, 1, 2}, MarkingKey::reset, K::unused},
        {"C withdraws a confirmed comment", true, 0, {0, 1, 2}, MarkingKey::reset, K::revoke, 0},
        {"C without a confirmed comment", true, 1, {0, 1, 2}, MarkingKey::reset, K::unused},
        {"Return saves the proposal", true, 1, {0, 1, 2}, MarkingKey::enter, K::accept, 1},
        {"Return without a proposal", true, 2, {0, 1, 2}, MarkingKey::enter, K::unused},
        {"Return on a hidden student", true, 1, {0, 2}, MarkingKey::enter, K::unused},
        {"Down skips hidden students", true, 0, {0, 2}, MarkingKey::down, K::select, 2},
        {"Down on the last shown student", true, 2, {0, 2}, MarkingKey::down, K::used},
        {"Down without an active student", true, std::nullopt, {1, 2}, MarkingKey::down, K::select, 1},
        {"Up without an active student", true, std::nullopt, {0, 1}, MarkingKey::up, K::select, 1},
        {"arrows with nobody shown", true, 0, {}, MarkingKey::down, K::unused},
        {"N is never used", true, 0, {0, 1, 2}, MarkingKey::notAttempted, K::unused},
    };
    const QList<Student> students{anna, bram, cas};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedbackKeyInputs in;
        in.sidebarVisible = c.sidebar;
        in.students = students;
        for (int i : c.shown)
            in.shownStudents << students[i].id;
        if (c.active)
            in.active = students[*c.active].id;
        const FeedbackKeyResult r = handleFeedbackKey(in, c.key);
        EXPECT_EQ(int(r.kind), int(c.kind));
        // Rows that leave the student at -1 expect no particular id, so it goes unchecked there.
        if (c.student >= 0)
            EXPECT_EQ(r.studentID, students[c.student].id);
        if (c.kind == K::accept)
            EXPECT_EQ(r.proposal, QStringLiteral("Let op de eenheden."));
    }
}
