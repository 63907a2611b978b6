/*
 * Checks how questions are filtered, sorted, stepped through and counted as progress, by calling
 * visible, next and progress with plain values. Each test walks a table of named rows, and the row
 * name goes into SCOPED_TRACE so that a failure tells which row broke. Questions are built from
 * pairs of number and maximum points, in the order in which they are written, and that order
 * stands for the test order. The three calls share no state: next takes the full list with search
 * and sort, while progress takes a list that is already visible.
 */
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"

#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Keeps the order of the pairs, because the position in the list is the test order that sorting
// and stepping are checked against. A map would lose it by sorting on the number.
QList<Question> questionsOf(const QList<std::pair<QString, qint64>>& spec)
{
    QList<Question> out;
    for (const auto& [number, points] : spec)
        out.append(test::question(number, points));
    return out;
}

// Reduces the questions to their numbers, so one comparison checks both which questions remain and
// their order.
QStringList numbers(const QList<Question>& questions)
{
    QStringList out;
    for (const Question& q : questions)
        out.append(q.number);
    return out;
}

TEST(DiscussionQuestionOrder, OrdersAndFiltersByTable)
{
    // An empty expected list means that the search hides every question.
    struct Case {
        const char* name;
        QList<std::pair<QString, qint64>> questions;
        QString search;
        DiscussionSort sort;
        QStringList expected;
    };
    // In the first row 2 and 3 both have 5 points and must stay in that order, so the sort has to
    // be stable. For the search 2.1 every term must occur: 21 holds both 2 and 1, while 2 lacks
    // the 1. The opgave row shows that the search looks at the label and ignores case, since the
    // number alone doesn't hold that word.
    const QList<Case> cases = {
        {"most points, ties keep the test order", {{"1", 2}, {"2", 5}, {"3", 5}, {"4", 0}}, {}, DiscussionSort::mostPoints, {"2", "3", "1", "4"}},
        {"a negative maximum sorts after 0", {{"1", -1}, {"2", 0}, {"3", 1}}, {}, DiscussionSort::mostPoints, {"3", "2", "1"}},
        {"test order keeps the project's order", {{"2", 1}, {"1", 9}}, {}, DiscussionSort::testOrder, {"2", "1"}},
        {"blank search shows all", {{"1", 1}, {"2", 1}}, QStringLiteral("   "), DiscussionSort::testOrder, {"1", "2"}},
        {"the word opgave matches numbered labels", {{"1", 1}, {"2a", 1}}, QStringLiteral("OPGAVE"), DiscussionSort::testOrder, {"1", "2a"}},
        {"a search for 1 finds 10 and 12", {{"1", 1}, {"2", 1}, {"10", 1}, {"12", 1}}, QStringLiteral("1"), DiscussionSort::testOrder, {"1", "10", "12"}},
        {"2.1 looks for the terms 2 and 1", {{"2", 1}, {"21", 1}, {"2.1", 1}}, QStringLiteral("2.1"), DiscussionSort::testOrder, {"21", "2.1"}},
        {"no label holds the text", {{"1", 1}}, QStringLiteral("breuk"), DiscussionSort::testOrder, {}},
        {"search keeps the sorted order", {{"1", 1}, {"10", 4}, {"11", 2}}, QStringLiteral("1"), DiscussionSort::mostPoints, {"10", "11", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers(DiscussionQuestionOrder::visible(questionsOf(c.questions), c.search, c.sort)), c.expected);
    }
}

TEST(DiscussionQuestionOrder, NextStepsWithoutWrapAround)
{
    const QList<Question> five = questionsOf({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}});
    // Without a value, after means that nothing is selected and expected means that there is no
    // question to step to.
    struct Case {
        const char* name;
        QList<Question> questions;
        std::optional<QString> after;
        QString search;
        DiscussionSort sort;
        bool forward;
        std::optional<QString> expected;
    };
    // Without a selection, forward enters the list at the first question and back at the last. The
    // number 9 is in no question, so it counts as no selection and forward gives 1.
    const QList<Case> cases = {
        {"forward", five, QStringLiteral("3"), {}, DiscussionSort::testOrder, true, QStringLiteral("4")},
        {"back", five, QStringLiteral("3"), {}, DiscussionSort::testOrder, false, QStringLiteral("2")},
        {"forward at the end", five, QStringLiteral("5"), {}, DiscussionSort::testOrder, true, std::nullopt},
        {"back at the start", five, QStringLiteral("1"), {}, DiscussionSort::testOrder, false, std::nullopt},
        {"no selection forward", five, std::nullopt, {}, DiscussionSort::testOrder, true, QStringLiteral("1")},
        {"no selection back", five, std::nullopt, {}, DiscussionSort::testOrder, false, QStringLiteral("5")},
        {"unknown selection forward", five, QStringLiteral("9"), {}, DiscussionSort::testOrder, true, QStringLiteral("1")},
        {"nothing visible", five, std::nullopt, QStringLiteral("breuk"), DiscussionSort::testOrder, true, std::nullopt},
        {"in most-points order", questionsOf({{"1", 1}, {"2", 5}, {"3", 3}}), QStringLiteral("2"), {}, DiscussionSort::mostPoints, true, QStringLiteral("3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiscussionQuestionOrder::next(c.after, c.questions, c.search, c.sort, c.forward), c.expected);
    }

    // 1k, 2k, 3, 4k, 5k with the search "k": 3 is hidden, and the step starts from its place.
    QList<Question> marked = five;
    // Works on a copy, so five keeps its plain numbers. Afterwards 3 is the one question without a
    // k.
    for (Question& q : marked)
        if (q.number != QStringLiteral("3"))
            q.number += QStringLiteral("k");
    const QString k = QStringLiteral("k");
    // A hidden question still has a place in the full list, unlike the unknown 9 above. Forward
    // from 3 therefore gives 4k and not the first visible question, 1k.
    EXPECT_EQ(DiscussionQuestionOrder::next(QStringLiteral("3"), marked, k, DiscussionSort::testOrder, true), QStringLiteral("4k"));
    EXPECT_EQ(DiscussionQuestionOrder::next(QStringLiteral("3"), marked, k, DiscussionSort::testOrder, false), QStringLiteral("2k"));
    EXPECT_EQ(DiscussionQuestionOrder::next(QStringLiteral("5k"), marked, k, DiscussionSort::testOrder, true), std::nullopt);
}

TEST(DiscussionQuestionOrder, ProgressByTable)
{
    const QList<Question> four = questionsOf({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}});
    const QList<Question> three = questionsOf({{"1", 1}, {"2", 1}, {"3", 1}});
    // A list long enough to have a 29th of 100, which the rounding row below needs.
    QList<std::pair<QString, qint64>> hundredSpec;
    for (int i = 1; i <= 100; ++i)
        hundredSpec.append({QString::number(i), 1});
    const QList<Question> hundred = questionsOf(hundredSpec);
    struct Case {
        const char* name;
        QList<Question> visible;
        std::optional<QString> selected;
        bool completed;
        qint64 expected;
    };
    // The percentage is the position divided by the count, rounded down: 1 of 3 gives 33. The last
    // question would give 100 but is held at 99, because 100 is kept for a completed discussion.
    // For 29 of 100 the double 0.29 * 100 is just under 29, so the result is 28; computing in
    // integers would give 29 and break this row. A selection outside the list and an empty list
    // both give 0.
    const QList<Case> cases = {
        {"second of four", four, QStringLiteral("2"), false, 50},
        {"last of four stays below 100", four, QStringLiteral("4"), false, 99},
        {"last of three", three, QStringLiteral("3"), false, 99},
        {"29 of 100 rounds down in double precision", hundred, QStringLiteral("29"), false, 28},
        {"first of three", three, QStringLiteral("1"), false, 33},
        {"discussed whatever is selected", four, std::nullopt, true, 100},
        {"discussed with a selection", four, QStringLiteral("1"), true, 100},
        {"no selection", four, std::nullopt, false, 0},
        {"hidden selection", four, QStringLiteral("9"), false, 0},
        {"nothing visible", {}, QStringLiteral("1"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgressCounts p = DiscussionQuestionOrder::progress(c.visible, c.selected, c.completed);
        EXPECT_EQ(p.completed, c.expected);
        // The total stays 100 even for an empty list, as completed is a percentage and not a
        // number of questions.
        EXPECT_EQ(p.total, 100);
    }
}

} // namespace
} // namespace zv
