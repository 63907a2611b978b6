/*
 * Checks how ticks get a creation order and how those orders turn into the numbers 1, 2, 3.
 * CurlOrderAllocator hands out orders per student and question, while the student's
 * curlOrderStates keeps the next order and a legacyBlocked flag, which are copied with the student
 * and restored by an undo. curlNumbers then ranks the ticks of a question by order, so gaps
 * between orders leave no gaps in the numbers. The tests start with the allocator alone, go on to
 * migration and ranking of hand-built students, and end with placing, removing and reading back a
 * project file.
 */
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/Grading/CurlOrderAllocator.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Model/Student.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zv;
using namespace zv::test;

namespace {

// The top of the order range. The state stores the next order to hand out, and nothing comes after
// this value, so a question that reaches it can get no more ticks.
constexpr quint64 maxOrder = std::numeric_limits<quint64>::max();

// The tick numbers of a student in the order of its marks (0 for a mark without a number).
QList<qint64> numbersInMarkOrder(const Student& s, const QHash<QString, qint64>& maximums = {})
{
    // The numbers are keyed by mark id, so two marks with the same id read the same value here.
    // Ranks start at 1, which leaves 0 free to mean "no number".
    const auto numbers = s.curlNumbers(maximums);
    QList<qint64> out;
    for (const ErrorMark& m : s.marks)
        out.append(numbers.value(m.id, 0));
    return out;
}

// A project file read back through the document reader.
Project readBack(const Project& project)
{
    // The round trip does more than copy: students that go in without curlOrderStates come out
    // with them, which the file tests below rely on.
    MarkingDocument doc;
    doc.project = project;
    Preferences prefs;
    return MarkingDocument::fromData(doc.fileContents(), prefs).project;
}

} // namespace

TEST(CurlOrderAllocator, FloorKeyAndExhaustion)
{
    CurlOrderAllocator allocator;
    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    // The key is the id in capitals without its braces, then a colon and the question number, so
    // the two parts together separate the counters.
    EXPECT_EQ(CurlOrderAllocator::key(id, QStringLiteral("2a")), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D:2a"));
    // Each result is the larger of the floor and one past the last order given out. The floors 1,
    // 1, 10, 3 therefore yield 1, 2, 10, 11: a lower floor never pulls the counter back.
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("1"), 1), 1u);
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("1"), 1), 2u) << "never the same order twice";
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("1"), 10), 10u) << "the floor lifts the order";
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("1"), 3), 11u);
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("2"), 1), 1u) << "per question";

    // One below the top is the last order that can be given out. The next one would be maxOrder
    // itself, which is refused even though the floor is back at 1.
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("3"), maxOrder - 1), maxOrder - 1);
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("3"), 1), std::nullopt);
    // A refused request must leave no trace. If the floor were remembered, question 4 would be
    // exhausted and the request after this one could not return 1.
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("4"), maxOrder), std::nullopt) << "nothing stored";
    EXPECT_EQ(allocator.allocate(id, QStringLiteral("4"), 1), 1u);
}

TEST(TickNumbering, Migration)
{
    const QString q = QStringLiteral("1");
    struct Case {
        const char* what;
        QList<std::optional<quint64>> orders;
        std::optional<CurlOrderState> stored;
        CurlOrderState expected;
    };
    // The expected next order is the larger of the stored one and the highest tick order plus 1;
    // {1, none, 5} gives 6. A missing, zero or repeated order sets the flag. For maxOrder the next
    // order stays at maxOrder, because adding 1 would wrap around to 0.
    const Case cases[] = {
        {"orders 1 2 3", {1, 2, 3}, {}, {4, false}},
        {"a tick without order", {1, std::nullopt, 5}, {}, {6, true}},
        {"order 0", {0}, {}, {1, true}},
        {"duplicate orders", {2, 2}, {}, {3, true}},
        {"stored floor above the ticks", {1, 3}, CurlOrderState{10, false}, {10, false}},
        {"legacy flag is never cleared here", {1, 2}, CurlOrderState{1, true}, {3, true}},
        {"highest possible order", {maxOrder}, {}, {maxOrder, false}},
        {"only unordered ticks", {std::nullopt}, CurlOrderState{7, false}, {7, true}},
    };
    for (const Case& c : cases) {
        Student s = gradingStudent(QStringLiteral("Kees"));
        for (const auto& order : c.orders)
            s.marks.append(tick(q, order));
        // The cross must not influence the outcome: the expected states follow from the ticks and
        // the stored state alone.
        s.marks.append(cross(q));
        if (c.stored)
            s.curlOrderStates = QMap<QString, CurlOrderState>{{q, *c.stored}};
        s.migrateCurlOrdering();
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(s.curlOrderStates) << c.what;
        EXPECT_EQ(s.curlOrderStates->value(q), c.expected) << c.what;
    }

    // Questions without ticks gain no state; notes and crosses are no ticks.
    Student s = gradingStudent(QStringLiteral("Lot"));
    s.marks = {cross(q), gradingNote(QStringLiteral("2"), CorrectionMarkKind::addition), kindless(QStringLiteral("3"))};
    s.migrateCurlOrdering();
    // The optional itself stays unset; it does not become an empty map.
    EXPECT_FALSE(s.curlOrderStates);
}

TEST(TickNumbering, NumbersFollowCreationOrder)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Mila"));
    // Kept apart because its id is needed for the removal below.
    const ErrorMark t3 = tick(q, 3);
    s.marks = {t3, cross(q), tick(q, 7), gradingNote(q, CorrectionMarkKind::addition), tick(q, 5)};
    s.scores.insert(q, 2);
    // The orders 3, 7 and 5 rank as 1, 3 and 2; the cross and the note show 0.
    EXPECT_EQ(numbersInMarkOrder(s), (QList<qint64>{1, 0, 3, 0, 2}));
    ASSERT_TRUE(removeGradingMark(s, t3.id, 5));
    // With order 3 gone, 7 moves from rank 3 to 2 and 5 from 2 to 1, while their stored orders
    // stay as they were.
    EXPECT_EQ(numbersInMarkOrder(s), (QList<qint64>{0, 2, 0, 1})) << "numbers are ranks";
}

TEST(TickNumbering, QuestionsThatAreNotNumbered)
{
    Student s = gradingStudent(QStringLiteral("Noor"));
    // One bad order silences its whole question: the tick with order 1 under "zero" gets no number
    // either. Only "ok" is numbered, with 9 and 2 ranking as 2 and 1.
    s.marks = {tick(QStringLiteral("dup"), 4), tick(QStringLiteral("dup"), 4), tick(QStringLiteral("zero"), 0),
               tick(QStringLiteral("zero"), 1), tick(QStringLiteral("ok"), 9), tick(QStringLiteral("ok"), 2),
               tick(QStringLiteral("legacy"), 1)};
    // The tick of "legacy" has a valid order, so it is the flag alone that keeps it unnumbered.
    s.curlOrderStates = QMap<QString, CurlOrderState>{{QStringLiteral("legacy"), {2, true}}};
    EXPECT_EQ(numbersInMarkOrder(s), (QList<qint64>{0, 0, 0, 0, 2, 1, 0}));
}

TEST(TickNumbering, MaximumLimitsTheNumbers)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Olaf"));
    s.marks = {tick(q, 1), tick(q, 2), tick(q, 3)};
    // The limit applies to the rank: the third tick still ranks third but gets no number above 2.
    EXPECT_EQ(numbersInMarkOrder(s, {{q, 2}}), (QList<qint64>{1, 2, 0}));
    EXPECT_EQ(numbersInMarkOrder(s, {{QStringLiteral("other"), 1}}), (QList<qint64>{1, 2, 3})) << "no entry, no limit";
    // A maximum of 0 is a real limit and not the same as having no entry.
    EXPECT_EQ(numbersInMarkOrder(s, {{q, 0}}), (QList<qint64>{0, 0, 0}));
}

TEST(TickNumbering, RepeatedIdsKeepTheirRankButGetOneNumber)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Pim"));
    ErrorMark first = cross(q);
    ErrorMark again = tick(q, 1); // the same id, first seen as a cross
    again.id = first.id;
    ErrorMark t = tick(q, 2);
    ErrorMark twin = tick(q, 3);
    twin.id = t.id;
    ErrorMark foreign = tick(q, 4);
    ErrorMark elsewhere = tick(QStringLiteral("2"), 1);
    elsewhere.id = foreign.id; // first seen under question 2 below
    // The list order matters, because an id belongs to the kind and question where it is first
    // seen. Question 1 ranks again, t, twin and foreign as 1 to 4. Rank 1 yields no number, t
    // keeps 2, twin's rank 3 is dropped as a repeat, and foreign takes its number from question 2.
    s.marks = {first, elsewhere, again, t, twin, foreign};
    const auto numbers = s.curlNumbers({});
    EXPECT_FALSE(numbers.contains(first.id));
    EXPECT_EQ(numbers.value(t.id), 2) << "rank 1 went to the mark first seen as a cross";
    EXPECT_EQ(numbers.value(foreign.id), 1) << "numbered only under the question it first belongs to";
    EXPECT_EQ(numbers.size(), 2);
}

TEST(TickNumbering, UndoDoesNotReuseAnOrder)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Quinten"));
    s.marks = {tick(q, 1), tick(q, 2), tick(q, 3)};
    s.scores.insert(q, 3);
    s.migrateCurlOrdering();
    // This copy has 4 as its next order, and restoring it below plays the part of an undo.
    const Student beforePlacement = s;
    ASSERT_TRUE(placeGradingMark(s, tick(q), 6, GradingMethod::additive));
    EXPECT_EQ(s.marks.last().creationOrder, 4u);
    s = beforePlacement; // undo
    // The student's own state offers 4 again, so it cannot be what prevents reuse. The 5 below
    // needs a memory outside the student that survives the undo.
    EXPECT_EQ(s.curlOrderStates->value(q).nextOrdinal, 4u);
    ASSERT_TRUE(placeGradingMark(s, tick(q), 6, GradingMethod::additive));
    EXPECT_EQ(s.marks.last().creationOrder, 5u);
    // The orders are now 1, 2, 3 and 5, and the skipped 4 does not show in the numbers.
    EXPECT_EQ(numbersInMarkOrder(s), (QList<qint64>{1, 2, 3, 4}));
}

TEST(TickNumbering, StoredFloorAfterLaunch)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Roos"));
    s.marks = {tick(q, 1), tick(q, 2), tick(q, 3)};
    s.scores.insert(q, 3);
    // A stored next order well above the ticks: placing must take 10 and move the state to 11, not
    // continue at 4 from the highest tick.
    s.curlOrderStates = QMap<QString, CurlOrderState>{{q, {10, false}}};
    ASSERT_TRUE(placeGradingMark(s, tick(q), 6, GradingMethod::additive));
    EXPECT_EQ(s.marks.last().creationOrder, 10u);
    EXPECT_EQ(s.curlOrderStates->value(q), (CurlOrderState{11, false}));
    EXPECT_EQ(numbersInMarkOrder(s), (QList<qint64>{1, 2, 3, 4}));
}

TEST(TickNumbering, LegacyProjectFromFile)
{
    const QString q = QStringLiteral("2b");
    Project p;
    Student s = gradingStudent(QStringLiteral("Sem"));
    // Made without an order, as the ticks of a legacy project are.
    const ErrorMark old1 = tick(q);
    const ErrorMark old2 = tick(q);
    s.marks = {old1, old2, tick(QStringLiteral("1"), 1)};
    s.scores.insert(q, 2);
    p.students = {s};

    Project read = readBack(p);
    // A reference into the project read back, so that project has to outlive all the steps below.
    Student& r = read.students[0];
    // Without any order the next one is 1 and the question is blocked, while question 1 in the
    // same student has a good order and is left unblocked.
    EXPECT_EQ(r.curlOrderStates->value(q), (CurlOrderState{1, true}));
    EXPECT_EQ(r.curlOrderStates->value(QStringLiteral("1")), (CurlOrderState{2, false}));
    EXPECT_EQ(numbersInMarkOrder(r), (QList<qint64>{0, 0, 1}));

    // A new tick gets an order, but the question stays unnumbered.
    ASSERT_TRUE(placeGradingMark(r, tick(q), 5, GradingMethod::additive));
    // A copy, since its id is still needed after the mark has been removed from the list.
    const ErrorMark placed = r.marks.last();
    EXPECT_GE(*placed.creationOrder, 1u);
    EXPECT_TRUE(r.curlOrderStates->value(q).legacyBlocked);
    EXPECT_EQ(numbersInMarkOrder(r), (QList<qint64>{0, 0, 1, 0}));

    // Once every tick is gone the block lifts and new ticks are numbered from 1.
    for (const QUuid& id : {old1.id, old2.id, placed.id})
        ASSERT_TRUE(removeGradingMark(r, id, 5));
    EXPECT_FALSE(r.curlOrderStates->value(q).legacyBlocked);
    // Taking away the last addition removes the score entry instead of leaving a 0, so the answer
    // counts as ungraded again.
    EXPECT_FALSE(r.scores.contains(q));
    ASSERT_TRUE(placeGradingMark(r, tick(q), 5, GradingMethod::additive));
    ASSERT_TRUE(placeGradingMark(r, tick(q), 5, GradingMethod::additive));
    // The first 1 belongs to question 1. The new ticks rank 1 and 2 whatever their orders are.
    EXPECT_EQ(numbersInMarkOrder(r), (QList<qint64>{1, 1, 2}));
}

TEST(TickNumbering, LargestOrderSurvivesTheFileAndStopsAllocation)
{
    const QString q = QStringLiteral("1");
    Project p;
    Student s = gradingStudent(QStringLiteral("Tess"));
    // This value fits neither a signed 64-bit number nor, exactly, a double, so the file has to
    // carry it as an unsigned integer or in a form just as precise.
    s.marks = {tick(q, maxOrder)};
    s.scores.insert(q, 1);
    p.students = {s};
    Project read = readBack(p);
    Student& r = read.students[0];
    EXPECT_EQ(r.marks[0].creationOrder, maxOrder);
    EXPECT_EQ(r.curlOrderStates->value(q), (CurlOrderState{maxOrder, false}));
    // The whole student is compared, so a refusal that had already changed a mark, the score or
    // the state would show up.
    const Student before = r;
    EXPECT_FALSE(placeGradingMark(r, tick(q), 5, GradingMethod::additive));
    EXPECT_EQ(r, before);
    EXPECT_FALSE(prepareGradingMarks(r, {tick(q)}, q));
    EXPECT_EQ(r, before);
    EXPECT_TRUE(placeGradingMark(r, cross(q), 5, GradingMethod::additive)) << "deductions need no order";
}

TEST(TickNumbering, RecordRemoval)
{
    const QString q = QStringLiteral("1");
    Student s = gradingStudent(QStringLiteral("Umut"));
    // Question 1 still has a tick, while question 2 has only a cross, which does not keep the
    // block in place.
    s.marks = {tick(q, 1), cross(QStringLiteral("2"))};
    s.curlOrderStates = QMap<QString, CurlOrderState>{{q, {5, true}}, {QStringLiteral("2"), {3, true}}};
    s.recordCurlRemoval(q);
    EXPECT_TRUE(s.curlOrderStates->value(q).legacyBlocked) << "a tick is still there";
    s.recordCurlRemoval(QStringLiteral("2"));
    // Lifting the block keeps the next order at 3, so orders used before the removal are not
    // handed out again.
    EXPECT_EQ(s.curlOrderStates->value(QStringLiteral("2")), (CurlOrderState{3, false}));
    s.recordCurlRemoval(QStringLiteral("9"));
    EXPECT_FALSE(s.curlOrderStates->contains(QStringLiteral("9")));
}
