/*
 * Checks grading arithmetic in two layers. The first three tests run tables of cases against the
 * GradingRules functions, which work out a result from a score, a list of marks and a maximum. The
 * other tests call functions that take a whole Student, such as placeGradingMark and
 * removeGradingMark, and then look at its marks, scores, methods and tick orders. A refused change
 * shows up as an empty optional in the first layer and as false or an empty optional in the
 * second, and the tests compare the student with a copy taken beforehand.
 */
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/Model/Student.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zv;
using namespace zv::test;
using GradingRules::Inconsistency;
using GradingRules::RemovalScore;

namespace {

constexpr auto add = CorrectionMarkKind::addition;
constexpr auto deduct = CorrectionMarkKind::deduction;
constexpr auto maxInt = std::numeric_limits<qint64>::max();
constexpr auto minInt = std::numeric_limits<qint64>::min();

// Builds marks that all sit on question 1, in the order ticks, crosses, notes, kindless marks. The
// notes are given the addition kind on purpose: a count that looked at the kind alone would take
// them for ticks, and the rows about notes would fail. marksOf(0, 0, 5, 2) gives five notes and
// two kindless marks.
QList<ErrorMark> marksOf(int ticks, int crosses, int notes = 0, int kindlessMarks = 0)
{
    QList<ErrorMark> marks;
    for (int i = 0; i < ticks; ++i)
        marks.append(tick(QStringLiteral("1")));
    for (int i = 0; i < crosses; ++i)
        marks.append(cross(QStringLiteral("1")));
    for (int i = 0; i < notes; ++i)
        marks.append(gradingNote(QStringLiteral("1"), add));
    for (int i = 0; i < kindlessMarks; ++i)
        marks.append(kindless(QStringLiteral("1")));
    return marks;
}

} // namespace

TEST(GradingRules, ScoreAdding)
{
    struct Case {
        const char* what;
        CorrectionMarkKind kind;
        // Empty means the answer has no score yet, which differs from a score of 0.
        std::optional<qint64> score;
        QList<ErrorMark> marks;
        qint64 maximum;
        GradingMethod method;
        // Empty means the mark is refused.
        std::optional<qint64> expected;
    };
    // Without a stored score the method sets the starting point: deductive starts at the maximum,
    // so 5 - 1 = 4, and additive starts at 0, so 0 + 1 = 1. Two limits apply apart from each
    // other. The score has to be in range before the step as well as after it, which is why -1 is
    // refused although -1 + 1 = 0 would fit. The marks of the same kind may not outnumber the
    // maximum either: with three ticks out of 3 a fourth is refused, even at a score of 1.
    const Case cases[] = {
        {"first deduction, deductive", deduct, {}, {}, 5, GradingMethod::deductive, 4},
        {"first addition, additive", add, {}, {}, 3, GradingMethod::additive, 1},
        {"addition on unscored deductive answer", add, {}, {}, 5, GradingMethod::deductive, {}},
        {"deduction on unscored additive answer", deduct, {}, {}, 5, GradingMethod::additive, {}},
        {"stored score wins over the method", add, 3, marksOf(0, 2), 5, GradingMethod::deductive, 4},
        {"fourth tick refused though score is low", add, 1, marksOf(3, 2), 3, GradingMethod::additive, {}},
        {"deduction next to three ticks", deduct, 3, marksOf(3, 0), 3, GradingMethod::additive, 2},
        {"addition at the maximum", add, 3, marksOf(0, 0), 3, GradingMethod::additive, {}},
        {"deduction at 0", deduct, 0, marksOf(0, 0), 3, GradingMethod::deductive, {}},
        {"maximum 0", deduct, {}, {}, 0, GradingMethod::deductive, {}},
        {"negative maximum", add, {}, {}, -1, GradingMethod::additive, {}},
        {"score above the maximum", deduct, 7, {}, 5, GradingMethod::deductive, {}},
        {"negative score", add, -1, {}, 5, GradingMethod::additive, {}},
        {"notes do not count", add, 2, marksOf(0, 0, 3), 3, GradingMethod::additive, 3},
        {"kindless marks count as deductions", deduct, 3, marksOf(0, 0, 0, 3), 3, GradingMethod::deductive, {}},
        {"kindless marks are no ticks", add, 0, marksOf(0, 0, 0, 3), 3, GradingMethod::deductive, 1},
    };
    // The case name is streamed into the message because a failing row would otherwise show just
    // two values.
    for (const Case& c : cases)
        EXPECT_EQ(GradingRules::scoreAdding(c.kind, c.score, c.marks, c.maximum, c.method), c.expected) << c.what;
}

TEST(GradingRules, ScoreRemoving)
{
    const ErrorMark aTick = tick(QStringLiteral("1"));
    const ErrorMark aCross = cross(QStringLiteral("1"));
    const ErrorMark aKindless = kindless(QStringLiteral("1"));
    const ErrorMark aNote = gradingNote(QStringLiteral("1"), add);
    struct Case {
        const char* what;
        ErrorMark mark;
        std::optional<qint64> score;
        // The marks left after the removal, so the removed mark itself is not in this list.
        QList<ErrorMark> remaining;
        qint64 maximum;
        // Two kinds of absence meet here. An empty optional refuses the removal, while
        // RemovalScore::unassessed() lets it go ahead and leaves the answer without a score.
        std::optional<RemovalScore> expected;
    };
    // Taking away a tick costs a point and taking away a cross or kindless mark returns one. If
    // that ends at 0 with no tick or cross left, the answer becomes unassessed; a remaining note
    // does not prevent this. An unscored answer counts as 0, so a cross gives 1 and a tick, at -1,
    // is refused. A score already out of range may move towards the range, as 7 to 6 with maximum
    // 5, but not further away, as 7 to 8. At the ends of qint64 the step has no representable
    // result and is refused.
    const Case cases[] = {
        {"note keeps the score", aNote, 3, {}, 5, RemovalScore::points(3)},
        {"note on unscored answer", aNote, {}, {}, 5, RemovalScore::unassessed()},
        {"only tick at 1", aTick, 1, {}, 5, RemovalScore::unassessed()},
        {"last tick beside a cross", aTick, 1, marksOf(0, 1), 5, RemovalScore::points(0)},
        {"last tick beside a note", aTick, 1, marksOf(0, 0, 1), 5, RemovalScore::unassessed()},
        {"tick at 2", aTick, 2, marksOf(1, 0), 5, RemovalScore::points(1)},
        {"cross gives the point back", aCross, 3, marksOf(0, 1), 5, RemovalScore::points(4)},
        {"kindless mark is a deduction", aKindless, 3, {}, 5, RemovalScore::points(4)},
        {"cross above the maximum", aCross, 5, {}, 5, std::nullopt},
        {"cross on 7 of 5 moves away", aCross, 7, {}, 5, std::nullopt},
        {"tick on 7 of 5 moves towards", aTick, 7, {}, 5, RemovalScore::points(6)},
        {"tick on -2 moves away", aTick, -2, {}, 5, std::nullopt},
        {"cross on -2 moves towards", aCross, -2, {}, 5, RemovalScore::points(-1)},
        {"tick on unscored answer", aTick, {}, {}, 5, std::nullopt},
        {"cross on unscored answer", aCross, {}, {}, 5, RemovalScore::points(1)},
        {"negative maximum", aNote, 1, {}, -1, std::nullopt},
        {"maximum 0, cross at 0", aCross, 0, {}, 0, std::nullopt},
        {"overflow below", aTick, minInt, {}, 5, std::nullopt},
        {"overflow above", aCross, maxInt, {}, maxInt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradingRules::scoreRemoving(c.mark, c.score, c.remaining, c.maximum), c.expected) << c.what;
    // value() keeps 0 points and no score apart: points carry a number, unassessed gives an empty
    // optional.
    EXPECT_EQ(RemovalScore::points(4).value(), 4);
    EXPECT_EQ(RemovalScore::unassessed().value(), std::nullopt);
}

TEST(GradingRules, Inconsistencies)
{
    using L = QList<Inconsistency>;
    struct Case {
        const char* what;
        std::optional<qint64> score;
        QList<ErrorMark> marks;
        qint64 maximum;
        L expected;
    };
    // The counts may equal the maximum but not exceed it: two ticks and two crosses fit a maximum
    // of 2, while six of either do not fit 5. Ticks and crosses are counted separately, notes are
    // left out and kindless marks join the crosses. A negative maximum is reported alone, because
    // no score or count can be judged against it. The lists are compared element by element, so
    // the order of the reported values is part of the contract.
    const Case cases[] = {
        {"consistent", 3, marksOf(0, 2), 5, {}},
        {"negative maximum beats everything", 9, marksOf(9, 9), -1, {Inconsistency::invalidMaximum}},
        {"maximum 0 without marks", 0, {}, 0, {}},
        {"maximum 0 with a tick", {}, marksOf(1, 0), 0, {Inconsistency::tooManyAdditions}},
        {"maximum 0 with a cross", 0, marksOf(0, 1), 0, {Inconsistency::tooManyDeductions}},
        {"score above", 6, {}, 5, {Inconsistency::scoreOutsideRange}},
        {"score below", -1, {}, 5, {Inconsistency::scoreOutsideRange}},
        {"all three, in order", 6, marksOf(6, 6), 5,
         {Inconsistency::scoreOutsideRange, Inconsistency::tooManyAdditions, Inconsistency::tooManyDeductions}},
        {"unscored: only the counts", {}, marksOf(2, 0), 1, {Inconsistency::tooManyAdditions}},
        {"as many glyphs as the maximum", 2, marksOf(2, 2), 2, {}},
        {"notes and kindless marks", 0, marksOf(0, 0, 5, 2), 1, {Inconsistency::tooManyDeductions}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradingRules::inconsistencies(c.score, c.marks, c.maximum), c.expected) << c.what;
    EXPECT_TRUE(GradingRules::accepts(3, marksOf(0, 2), 5));
    EXPECT_FALSE(GradingRules::accepts(6, marksOf(0, 2), 5));
    // The score 0 lies within 0 to 0, yet one tick already exceeds a maximum of 0, so a valid
    // score alone is not enough.
    EXPECT_FALSE(GradingRules::accepts(0, marksOf(1, 0), 0));
}

TEST(StudentGradingMarks, DeductiveAndAdditivePlacement)
{
    const QString q = QStringLiteral("2a");
    Student s = gradingStudent(QStringLiteral("Anna"));
    // The first mark gives the answer its score, 5 - 1 = 4, and also records the method for this
    // question.
    ASSERT_TRUE(placeGradingMark(s, cross(q), 5, GradingMethod::deductive));
    EXPECT_EQ(s.scores.value(q), 4);
    EXPECT_EQ(s.questionGradingMethods->value(q), GradingMethod::deductive);
    ASSERT_TRUE(placeGradingMark(s, kindless(q), 5, GradingMethod::deductive));
    EXPECT_EQ(s.scores.value(q), 3);
    EXPECT_EQ(s.marks.size(), 2);
    EXPECT_FALSE(s.curlOrderStates) << "deductions allocate no tick order";

    // Additive: ticks up to the maximum, then a deduction, then the fourth tick is refused.
    const QString r = QStringLiteral("3");
    for (qint64 expected : {1, 2, 3}) {
        ASSERT_TRUE(placeGradingMark(s, tick(r), 3, GradingMethod::additive));
        EXPECT_EQ(s.scores.value(r), expected);
    }
    // This brings the score down to 2, so a further tick would fit by score. It is refused below
    // on the count alone, as three ticks already stand against a maximum of 3.
    ASSERT_TRUE(placeGradingMark(s, cross(r), 3, GradingMethod::additive));
    EXPECT_EQ(s.scores.value(r), 2);
    const Student before = s;
    EXPECT_FALSE(placeGradingMark(s, tick(r), 3, GradingMethod::additive));
    EXPECT_EQ(s, before);
    // The ticks received increasing orders and the state moved past them.
    QList<quint64> orders;
    // The filter has to come before the dereference, because creationOrder is optional and
    // deductions placed without an order do not get one.
    for (const ErrorMark& m : s.marks)
        if (m.questionID == r && m.kindOnPaper() == CorrectionMarkKind::addition)
            orders.append(*m.creationOrder);
    EXPECT_EQ(orders, (QList<quint64>{1, 2, 3}));
    // The first value is the next order to hand out: 1, 2 and 3 are taken, so 4 follows.
    EXPECT_EQ(s.curlOrderStates->value(r), (CurlOrderState{4, false}));
    // The other question's marks and score are untouched.
    EXPECT_EQ(s.scores.value(q), 3);
}

TEST(StudentGradingMarks, RefusedPlacementsLeaveTheRecord)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Bram"));
    // All four refusals run on the same student, so a trace left by one of them, such as a score
    // entry for question 5, would show in the final comparison.
    s.scores.insert(q, 2);
    s.notAttempted = QSet<QString>{QStringLiteral("4")};
    const Student before = s;
    EXPECT_FALSE(placeGradingMark(s, gradingNote(q), 5, GradingMethod::deductive)) << "note-only";
    EXPECT_FALSE(placeGradingMark(s, cross(QStringLiteral("4")), 5, GradingMethod::deductive)) << "not attempted";
    // With maximum 0 neither direction is possible: a tick would give 1 and a cross -1.
    EXPECT_FALSE(placeGradingMark(s, tick(QStringLiteral("5")), 0, GradingMethod::additive)) << "maximum 0";
    EXPECT_FALSE(placeGradingMark(s, cross(QStringLiteral("5")), 0, GradingMethod::deductive)) << "maximum 0";
    EXPECT_EQ(s, before);
}

TEST(StudentGradingMarks, MarkKindMovesTheScoreAfterAMethodSwitch)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Cas"));
    s.marks = {cross(q), cross(q)};
    // The score 3 came from two deductions out of 5, while the method is already additive. The
    // tick has to continue from the stored score, 3 + 1 = 4; starting again from the additive 0
    // would give 1.
    s.scores.insert(q, 3);
    s.questionGradingMethods = QMap<QString, GradingMethod>{{q, GradingMethod::additive}};
    ASSERT_TRUE(placeGradingMark(s, tick(q), 5, GradingMethod::additive));
    EXPECT_EQ(s.scores.value(q), 4);
    EXPECT_EQ(s.questionGradingMethods->value(q), GradingMethod::additive);
}

TEST(StudentGradingMarks, DeductionKeepsItsCreationOrder)
{
    Student s = gradingStudent(QStringLiteral("Dewi"));
    ErrorMark m = cross(QStringLiteral("1"));
    // An order that is already on a deduction passes through unchanged and does not start a tick
    // sequence for the question.
    m.creationOrder = 9;
    ASSERT_TRUE(placeGradingMark(s, m, 5, GradingMethod::deductive));
    EXPECT_EQ(s.marks.last().creationOrder, 9u);
    EXPECT_FALSE(s.curlOrderStates);
}

TEST(StudentGradingMarks, Removal)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Eva"));
    // The second argument is the creation order of the tick.
    const ErrorMark onlyTick = tick(q, 1);
    s.marks = {onlyTick};
    // Removing this tick gives 1 - 1 = 0 with no tick or cross left, so the score entry has to
    // disappear instead of staying at 0.
    s.scores.insert(q, 1);
    ASSERT_TRUE(removeGradingMark(s, onlyTick.id, 5));
    EXPECT_TRUE(s.marks.isEmpty());
    EXPECT_FALSE(s.scores.contains(q)) << "the answer is unscored again";

    const ErrorMark t = tick(q, 2);
    const ErrorMark c = cross(q);
    s.marks = {t, c};
    s.scores.insert(q, 1);
    ASSERT_TRUE(removeGradingMark(s, t.id, 5));
    EXPECT_EQ(s.scores.value(q), 0) << "a deduction glyph is still on the answer";
    EXPECT_EQ(s.marks, QList<ErrorMark>{c});

    // An id that matches no mark of the student is refused.
    EXPECT_FALSE(removeGradingMark(s, QUuid::createUuid(), 5));
}

TEST(StudentGradingMarks, RemovalOutOfRange)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Fien"));
    const ErrorMark t = tick(q, 1);
    const ErrorMark c = cross(q);
    s.marks = {t, c};
    // A score of 7 is above the maximum of 5. Removing the cross would raise it to 8 and is
    // refused; removing the tick lowers it to 6, which is accepted although it is still out of
    // range.
    s.scores.insert(q, 7);
    const Student before = s;
    EXPECT_FALSE(removeGradingMark(s, c.id, 5));
    EXPECT_EQ(s, before);
    ASSERT_TRUE(removeGradingMark(s, t.id, 5));
    EXPECT_EQ(s.scores.value(q), 6);
}

TEST(StudentGradingMarks, RemovalTakesFollowThroughNotesAlong)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Gijs"));
    const ErrorMark c1 = cross(q);
    const ErrorMark c2 = cross(q);
    const ErrorMark n1 = followThrough(c1);
    const ErrorMark n2 = followThrough(c2);
    const ErrorMark loose = gradingNote(q);
    const ErrorMark n1b = followThrough(c1);
    s.marks = {c1, c2};
    // The two notes tied to c1 are not next to each other, so the removal has to go through the
    // whole list. The note of c2 and the loose note must survive in their old order.
    s.followThroughNotes = QList<ErrorMark>{n1, n2, loose, n1b};
    s.scores.insert(q, 3);
    ASSERT_TRUE(removeGradingMark(s, c1.id, 5));
    EXPECT_EQ(s.scores.value(q), 4);
    EXPECT_EQ(*s.followThroughNotes, (QList<ErrorMark>{n2, loose}));
}

TEST(StudentGradingMarks, RemovalOfNotesAndNotAttemptedAnswers)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Hugo"));
    const ErrorMark n = gradingNote(q);
    const ErrorMark c = cross(q);
    s.marks = {n, c};
    s.scores.insert(q, 4);
    s.notAttempted = QSet<QString>{q};
    s.questionGradingMethods = QMap<QString, GradingMethod>{{q, GradingMethod::deductive}};
    ASSERT_TRUE(removeGradingMark(s, n.id, 5));
    EXPECT_EQ(s.scores.value(q), 4) << "removing a note keeps the score";
    ASSERT_TRUE(removeGradingMark(s, c.id, 5)) << "not attempted does not block removal";
    // The last mark is gone, but 4 + 1 = 5 remains as a score: an answer loses its score when the
    // result is 0, not merely because it has no marks left.
    EXPECT_EQ(s.scores.value(q), 5);
    EXPECT_TRUE(s.marks.isEmpty());
    EXPECT_EQ(s.questionGradingMethods->value(q), GradingMethod::deductive);
}

TEST(StudentGradingMarks, PrepareGradingMarks)
{
    const QString q = QStringLiteral("2");
    Student s = gradingStudent(QStringLiteral("Iris"));
    // There is no stored order state here, just a tick with order 4. New orders must continue
    // after it, otherwise two ticks on one answer could share a number.
    s.marks = {tick(q, 4)};
    s.scores.insert(q, 1);
    // The cross and the note between the ticks use up no number, so the two ticks get 5 and 6 and
    // the state ends at 7.
    const auto prepared = prepareGradingMarks(s, {cross(q), tick(q), gradingNote(q, add), tick(q)}, q);
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->size(), 4);
    EXPECT_FALSE((*prepared)[0].creationOrder);
    EXPECT_EQ((*prepared)[1].creationOrder, 5u);
    EXPECT_FALSE((*prepared)[2].creationOrder) << "a note is no tick";
    EXPECT_EQ((*prepared)[3].creationOrder, 6u);
    EXPECT_EQ(s.curlOrderStates->value(q), (CurlOrderState{7, false}));
    EXPECT_EQ(s.marks.size(), 1) << "the caller adds the marks";
    EXPECT_EQ(s.scores.value(q), 1);

    // A batch with a mark of another question changes nothing, but its orders stay taken.
    const Student before = s;
    // The first tick takes order 7 before the second mark turns out to belong to another question,
    // and that number is not given back.
    EXPECT_FALSE(prepareGradingMarks(s, {tick(q), tick(QStringLiteral("3"))}, q));
    EXPECT_EQ(s, before);
    const auto next = prepareGradingMarks(s, {tick(q)}, q);
    ASSERT_TRUE(next);
    // The equality check above does not reveal the taken order; this one does, since the next tick
    // gets 8 and not 7. A gap in the sequence is acceptable, a number used twice would not be.
    EXPECT_EQ(next->first().creationOrder, 8u);
}

TEST(StudentGradingMarks, GradingInconsistenciesUseAwardedPoints)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Jet"));
    // The two crosses on question 2 would exceed a maximum of 1, so they would be reported below
    // if marks of other questions were counted.
    s.marks = {tick(q, 1), tick(q, 2), cross(QStringLiteral("2")), cross(QStringLiteral("2"))};
    s.scores.insert(q, 9);
    EXPECT_EQ(gradingInconsistencies(s, q, 1),
              (QList<Inconsistency>{Inconsistency::scoreOutsideRange, Inconsistency::tooManyAdditions}));
    // The stored 9 stays in place but is overruled: the awarded points are 0, which fits 0 to 2,
    // and two ticks do not exceed 2.
    s.notAttempted = QSet<QString>{q};
    EXPECT_EQ(gradingInconsistencies(s, q, 2), QList<Inconsistency>{}) << "not attempted counts as 0 points";
    EXPECT_EQ(gradingInconsistencies(s, QStringLiteral("3"), -1), QList<Inconsistency>{Inconsistency::invalidMaximum});
}
