// The alignment of expected question labels with label candidates, and its preparation.
#include "Zervikon/QuestionLayout/QuestionAlignment.h"
#include "Zervikon/QuestionLayout/QuestionAlignment_p.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zv;
using namespace zv::QuestionAlignment;

namespace {

const PageRef p0{QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-0000000000a0}")), 0};
const PageRef p1{p0.scanID, 1};
// No page list in these tests holds this page, so it plays the page a student does not have,
// though it belongs to the same scan.
const PageRef elsewhere{p0.scanID, 7};

// Boxes are in fractions of the page and share one size, 0.03 by 0.02, so two candidates with
// equal page, top and left have the very same box. A left of 0.55 puts a box in a right-hand
// column.
QuestionCandidate candidate(const PageRef& page, double top, QList<QString> readings, double confidence,
                            double left = 0.05)
{
    return QuestionCandidate{page, QRectF(left, top, 0.03, 0.02), std::move(readings), confidence};
}

QList<QString> labels(std::initializer_list<const char*> texts)
{
    QList<QString> out;
    for (const char* t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

// The placed questions with the top of their box and their confidence.
QMap<QString, std::pair<double, double>> placed(const QMap<QString, QuestionCandidate>& result)
{
    // A QMap keeps its keys sorted, so the keys of two such maps compare as lists whatever the
    // order of placing.
    QMap<QString, std::pair<double, double>> out;
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        out.insert(it.key(), {it->bounds.top(), it->confidence});
    return out;
}

} // namespace

TEST(QuestionAlignment, Normalisation)
{
    // The leading word goes only when a space parts it from the number: "Ex. 4" gives "4", but
    // "ex.4" stays whole and "Vraag3" is merely lowercased. Punctuation is stripped at the ends
    // and kept inside, so "1.2." becomes "1.2". Inner spaces vanish, which makes "3 a" equal to
    // "3a".
    const std::pair<const char*, const char*> cases[] = {
        {"Vraag 3a:", "3a"}, {"  (2b)  ", "2b"}, {"Opgave 12", "12"}, {"Ex. 4", "4"}, {"Question 1.2.", "1.2"},
        {"3 a", "3a"},       {"ex.4", "ex.4"},   {"Vraag3", "vraag3"}, {"", ""},        {"   ", ""},
        {"[4B]", "4b"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Internal::normalized(QString::fromUtf8(text)), QString::fromUtf8(expected));
    }
}

TEST(QuestionAlignment, FamiliesAndSuffixes)
{
    // A label splits only when it is digits with at most one plain letter after them. For the
    // others both parts are empty, so neither a lone "b" nor "12bc" yields half a result.
    struct Case {
        const char* label;
        std::optional<QString> family, suffix;
    };
    const Case cases[] = {
        {"12", QStringLiteral("12"), std::nullopt}, {"12b", QStringLiteral("12"), QStringLiteral("b")},
        {"12bc", std::nullopt, std::nullopt},       {"b", std::nullopt, std::nullopt},
        {"1.2", std::nullopt, std::nullopt},        {"3é", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [family, suffix] = Internal::familyAndSuffix(QString::fromUtf8(c.label));
        EXPECT_EQ(family, c.family);
        EXPECT_EQ(suffix, c.suffix);
    }
}

TEST(QuestionAlignment, SlotsAndWhatIsConfirmed)
{
    // A page listed twice counts once: p0 keeps position 0 and p1 gets 1, the number that
    // confirmedPage and pageIndex refer to below.
    const Internal::PageOrder order = Internal::pageOrder({p0, p1, p0});
    EXPECT_EQ(order.size(), 2);
    EXPECT_EQ(order.value(p1), 1);

    // A single key folding to the label supplies page and anchor; an anchor reaching just off the
    // page is clipped, one reaching further or without width is none.
    auto slotFor = [&](const QMap<QString, PageRef>& pages, const QMap<QString, QRectF>& anchors) {
        const QList<Internal::Slot> slots = Internal::slots(labels({"3"}), order, pages, anchors);
        EXPECT_EQ(slots.size(), 1);
        // The value() call gives a default slot when the list is empty, so a failed size check is
        // reported without an out-of-range access.
        return slots.value(0);
    };
    // The left edge is 0.0005 off the page and is moved to 0. The next check goes 0.002 off and
    // loses its anchor, so the tolerance lies between the two.
    Internal::Slot s = slotFor({{QStringLiteral("Vraag 3"), p1}}, {{QStringLiteral("Vraag 3"), QRectF(-0.0005, 0.2, 0.1, 0.02)}});
    EXPECT_TRUE(s.confirmed);
    EXPECT_EQ(s.confirmedPage, 1);
    ASSERT_TRUE(s.confirmedAnchor);
    EXPECT_EQ(s.confirmedAnchor->left(), 0);
    EXPECT_FALSE(slotFor({{QStringLiteral("3"), p1}}, {{QStringLiteral("3"), QRectF(-0.002, 0.2, 0.1, 0.02)}}).confirmedAnchor);
    EXPECT_FALSE(slotFor({{QStringLiteral("3"), p1}}, {{QStringLiteral("3"), QRectF(0.1, 0.2, 0, 0.02)}}).confirmedAnchor);
    // Two keys folding to the label and none under the number itself: confirmed, but no page.
    s = slotFor({{QStringLiteral("Vraag 3"), p1}, {QStringLiteral("(3)"), p0}}, {});
    EXPECT_TRUE(s.confirmed);
    EXPECT_FALSE(s.confirmedPage);
    // A confirmed page the student does not have.
    s = slotFor({{QStringLiteral("3"), elsewhere}}, {});
    // The question stays confirmed although its page has no position in the order; only the page
    // is left empty.
    EXPECT_TRUE(s.confirmed);
    EXPECT_FALSE(s.confirmedPage);
    EXPECT_FALSE(slotFor({}, {}).confirmed);
}

TEST(QuestionAlignment, OrderedCandidates)
{
    const Internal::PageOrder order = Internal::pageOrder({p0, p1});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QMap<QString, PageRef> confirmed{{QStringLiteral("1"), p1}};
    QMap<QString, QRectF> confirmedAnchors{{QStringLiteral("1"), QRectF(0.05, 0.8, 0.03, 0.02)}};
    const QList<Internal::Slot> slots = Internal::slots(labels({"1", "3a", "3b"}), order, confirmed, confirmedAnchors);
    // Besides the full labels, the number and the letter of a split label are useful by
    // themselves: 3a and 3b add "3", "a" and "b". That lets a header "3" with bare letters below
    // it be matched later.
    const QSet<QString> useful = Internal::usefulReadings(slots);
    EXPECT_EQ(useful, (QSet<QString>{"1", "3a", "3b", "3", "a", "b"}));

    // Only this candidate has an answer end. It shares its box with the next one, so the merged
    // candidate has to take the end over.
    QuestionCandidate withEnd = candidate(p0, 0.1, labels({"3"}), 0.6);
    withEnd.answerEnd = 0.4;
    const QList<QuestionCandidate> input{
        withEnd,
        candidate(p0, 0.1, labels({"3a", "3A"}), 0.8),      // the same box: merged
        candidate(p0, 0.1000001, labels({"3b"}), 0.7),      // another box
        candidate(p0, 0.3, labels({"Vraag 1"}), 1.3),       // clamped to 1
        candidate(p0, 0.4, labels({"a"}), nan),             // 0
        candidate(p0, 0.5, labels({"b"}), -0.2),            // 0
        candidate(p0, 0.6, labels({"x", "7"}), 0.9),        // nothing useful
        candidate(elsewhere, 0.1, labels({"1"}), 0.9),      // not the student's page
        candidate(p1, 0.5, labels({"1"}), 0.9),             // reserved: confirmed on this page
        candidate(p1, 0.801, labels({"3b"}), 0.9),          // reserved: the confirmed anchor's box
        QuestionCandidate{p0, QRectF(0.5, 1.2, 0.1, 0.1), labels({"1"}), 0.9}, // off the page
    };
    const auto splits = Internal::readingColumns(input, slots, order, {});
    const QList<Internal::Candidate> ordered =
        Internal::orderedCandidates(input, order, useful, slots, Internal::confirmedOnPage(slots), splits);
    // Of the eleven inputs one is merged and three are dropped (nothing useful, foreign page, off
    // the page), which leaves seven, sorted by page and then from top to bottom.
    ASSERT_EQ(ordered.size(), 7);
    // The merge unites the normalised readings, so "3a" and "3A" count once, and keeps the higher
    // confidence, 0.8 over 0.6.
    EXPECT_EQ(ordered[0].source.readings, labels({"3", "3a"}));
    EXPECT_EQ(ordered[0].source.confidence, 0.8);
    EXPECT_EQ(ordered[0].source.answerEnd, 0.4);
    EXPECT_EQ(ordered[1].source.readings, labels({"3b"}));
    EXPECT_EQ(ordered[2].source.readings, labels({"1"}));
    EXPECT_EQ(ordered[2].source.confidence, 1);
    EXPECT_EQ(ordered[3].source.confidence, 0);
    EXPECT_EQ(ordered[4].source.confidence, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ordered[i].reserved) << i;
    EXPECT_EQ(ordered[5].pageIndex, 1);
    EXPECT_TRUE(ordered[5].reserved);
    // Its top, 0.801, nearly coincides with the confirmed anchor at 0.8, so the box is taken
    // although it reads "3b" and not "1".
    EXPECT_TRUE(ordered[6].reserved);
}

TEST(QuestionAlignment, ReadingColumns)
{
    const Internal::PageOrder order = Internal::pageOrder({p0});
    const QList<Internal::Slot> slots = Internal::slots(labels({"1", "2", "3a"}), order, {}, {});
    // Two bands of boxes; only "1" and "2" are labels, so one column orders them as well.
    const QList<QuestionCandidate> twoBands{candidate(p0, 0.25, labels({"1"}), 0.9, 0.05),
                                            candidate(p0, 0.75, labels({"a"}), 0.9, 0.05),
                                            candidate(p0, 0.70, labels({"2"}), 0.9, 0.55),
                                            candidate(p0, 0.90, labels({"a"}), 0.9, 0.55)};
    // By height the labels come as 1 (0.25), 2 (0.70); by column they come as 1, 2 too. A split
    // found on the page has to improve the order, and this one does not.
    EXPECT_TRUE(Internal::readingColumns(twoBands, slots, order, {}).isEmpty());
    // A proposed split needs less: it is kept when the order is equally good. The result is keyed
    // by page position, not by PageRef.
    EXPECT_EQ(Internal::readingColumns(twoBands, slots, order, {{p0, 0.4}}).value(0), 0.4);
    // Read in columns, 1 2 3a rather than 1 3a 2: a split found on the page is kept.
    QList<QuestionCandidate> ordering = twoBands;
    ordering[1].readings = labels({"2"});
    ordering[2].readings = labels({"3a"});
    EXPECT_TRUE(Internal::readingColumns(ordering, slots, order, {}).contains(0));
    // A proposed split that orders the labels worse is dropped.
    const QList<QuestionCandidate> rows{candidate(p0, 0.2, labels({"1"}), 0.9, 0.05),
                                        candidate(p0, 0.2, labels({"2"}), 0.9, 0.55),
                                        candidate(p0, 0.5, labels({"3a"}), 0.9, 0.05)};
    // Across the page the labels read 1, 2, 3a; split at 0.4 they would read 1, 3a, 2.
    EXPECT_TRUE(Internal::readingColumns(rows, slots, order, {{p0, 0.4}}).isEmpty());
    // Fewer than four boxes: only a proposal gives a split.
    const QList<QuestionCandidate> few{candidate(p0, 0.2, labels({"1"}), 0.9, 0.05),
                                       candidate(p0, 0.1, labels({"2"}), 0.9, 0.55)};
    // Columns would order these two better, 1 before 2, yet two boxes are too few for a split to
    // be looked for.
    EXPECT_TRUE(Internal::readingColumns(few, slots, order, {}).isEmpty());
    EXPECT_EQ(Internal::readingColumns(few, slots, order, {{p0, 0.4}}).value(0), 0.4);
    // With the split, the left column comes first though the right label stands higher.
    const auto splits = Internal::readingColumns(few, slots, order, {{p0, 0.4}});
    // The candidates go in with the right one first, so the expected order can come only from the
    // split and not from the input.
    const auto orderedFew = Internal::orderedCandidates({few[1], few[0]}, order, Internal::usefulReadings(slots), slots,
                                                        {}, splits);
    ASSERT_EQ(orderedFew.size(), 2);
    EXPECT_EQ(orderedFew[0].source.readings, labels({"1"}));
}

TEST(QuestionAlignment, Alignments)
{
    struct Case {
        const char* what;
        QList<QString> questions;
        QList<QuestionCandidate> candidates;
        QMap<QString, std::pair<double, double>> expected; // question -> box top, confidence
        // A row that stops before this field gets the single page p0. Empty braces in its place
        // mean no pages at all, as in the last row.
        QList<PageRef> pages{p0};
        // A question confirmed here must not appear in the expected result. It still limits the
        // others: with 2 confirmed at 0.5, question 3 takes the box at 0.7 and not the one at 0.3.
        QMap<QString, PageRef> confirmedPages{};
        QMap<QString, QRectF> confirmedAnchors{};
    };
    // Puts one-reading candidates below each other at 0.1, 0.3, 0.5 and so on. An own confidence
    // of 0 means the shared one, so a true confidence of 0 cannot be expressed here.
    auto line = [](std::initializer_list<std::pair<const char*, double>> readings, double confidence) {
        QList<QuestionCandidate> list;
        double top = 0.1;
        for (const auto& [reading, ownConfidence] : readings) {
            list.append(candidate(p0, top, labels({reading}), ownConfidence > 0 ? ownConfidence : confidence));
            top += 0.2;
        }
        return list;
    };
    // Two confidences in the results come from no candidate. A match with a rival reading ends at
    // 0.91: "1" at 0.99 with a second "1" at 0.9. The fallback, which may place questions out of
    // order, gives 0.89. Where boxes read 2, 1, 3, an ordered alignment can hold 1 and 3 or 2 and
    // 3, so only 3 is certain at 0.9, while at 0.98 the fallback adds 1 and 2. A question whose
    // box stays ambiguous is left out, not guessed.
    const Case cases[] = {
        {"three strong labels", labels({"1", "2", "3"}), line({{"1", 0}, {"2", 0}, {"3", 0}}, 0.98),
         {{"1", {0.1, 0.98}}, {"2", {0.3, 0.98}}, {"3", {0.5, 0.98}}}},
        {"out of order at 0.9: two alignments tie, only 3 is certain", labels({"1", "2", "3"}),
         line({{"2", 0}, {"1", 0}, {"3", 0}}, 0.9), {{"3", {0.5, 0.9}}}},
        {"out of order at 0.98: the fallback places 1 and 2", labels({"1", "2", "3"}),
         line({{"2", 0}, {"1", 0}, {"3", 0}}, 0.98), {{"1", {0.3, 0.89}}, {"2", {0.1, 0.89}}, {"3", {0.5, 0.98}}}},
        {"a label read twice stays open", labels({"1", "2", "3"}), line({{"1", 0}, {"2", 0}, {"2", 0}, {"3", 0}}, 0.8),
         {{"1", {0.1, 0.8}}, {"3", {0.7, 0.8}}}},
        {"a family header opens 2a and 2b", labels({"2a", "2b"}), line({{"2", 0}, {"a", 0}, {"b", 0}}, 0.8),
         {{"2a", {0.3, 0.8}}, {"2b", {0.5, 0.8}}}},
        {"suffixes need 0.54", labels({"2a", "2b"}), line({{"2", 0}, {"a", 0}, {"b", 0}}, 0.5), {}},
        {"a header that is itself a question", labels({"2", "2a", "2b"}), line({{"2", 0}, {"a", 0}, {"b", 0}}, 0.8),
         {{"2", {0.1, 0.8}}, {"2a", {0.3, 0.8}}, {"2b", {0.5, 0.8}}}},
        {"a bare letter pinned between strong neighbours", labels({"2", "3b", "4"}),
         line({{"2", 0.98}, {"b", 0.8}, {"4", 0.98}}, 0), {{"2", {0.1, 0.98}}, {"3b", {0.3, 0.8}}, {"4", {0.5, 0.98}}}},
        {"a bare letter without a pin", labels({"2", "3b", "4"}), line({{"2", 0.98}, {"b", 0.8}}, 0),
         {{"2", {0.1, 0.98}}}},
        {"a rival reading lowers a certain match to 0.91", labels({"1", "2"}), line({{"1", 0.99}, {"1", 0.9}, {"2", 0.99}}, 0),
         {{"1", {0.1, 0.91}}, {"2", {0.5, 0.99}}}},
        {"two questions on one box are both left out", labels({"1", "2"}),
         {candidate(p0, 0.2, labels({"1"}), 0.98), candidate(p0, 0.205, labels({"2"}), 0.98, 0.06)}, {}},
        {"a confirmed question is not placed but bounds its neighbours", labels({"1", "2", "3"}),
         {candidate(p0, 0.2, labels({"1"}), 0.98), candidate(p0, 0.3, labels({"3"}), 0.98),
          candidate(p0, 0.5, labels({"2"}), 0.98), candidate(p0, 0.7, labels({"3"}), 0.98)},
         {{"1", {0.2, 0.98}}, {"3", {0.7, 0.91}}}, {p0}, {{"2", p0}}, {{"2", QRectF(0.05, 0.5, 0.03, 0.02)}}},
        {"contradicting confirmed pages: the fallback still places", labels({"1", "2", "3"}),
         {candidate(p0, 0.5, labels({"2"}), 0.98)}, {{"2", {0.5, 0.89}}}, {p0, p1}, {{"1", p1}, {"3", p0}}},
        {"two numbers with one label", labels({"3", "Vraag 3"}), line({{"3", 0}}, 0.98), {}},
        {"no usable candidate", labels({"1"}), {candidate(elsewhere, 0.2, labels({"1"}), 0.98)}, {}},
        {"no pages", labels({"1"}), line({{"1", 0}}, 0.98), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = align(c.questions, c.pages, c.candidates, c.confirmedPages, c.confirmedAnchors);
        const auto got = placed(result);
        // Questions left out are checked here as well, since an extra key fails just like a
        // missing one. The assertion ends the whole test, so the rows after a mismatch do not run.
        ASSERT_EQ(got.keys(), c.expected.keys());
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            // The tops are built by adding 0.2 repeatedly, and 0.1 + 0.2 is not exactly 0.3 in
            // floating point, hence the small tolerance.
            EXPECT_NEAR(got.value(it.key()).first, it->first, 1e-12) << it.key().toStdString();
            EXPECT_DOUBLE_EQ(got.value(it.key()).second, it->second) << it.key().toStdString();
        }
    }
}
