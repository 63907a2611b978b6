// Question markers at the start of recognised lines, their anchors, and continuation bands.
#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::StudentQuestionLocations;
using test::linesAnalysis;
using test::textLine;

namespace {

struct MarkerCase {
    const char* text;
    // Lets a bare number followed by more text count as a marker: "12 (b) de lijn" gives 12 with
    // the flag and nothing without it. A line holding just "12" needs no flag.
    bool allowUnpunctuated;
    std::optional<Marker> expected;
};

// The flag in the middle is true for markers introduced by a word such as Vraag or ex. The length
// counts characters from the start of the line, leading blanks included, up to the end of the
// label but without the closing punctuation: "Vraag 3b." gives 8, "(2a)" gives 3.
Marker explicitMarker(const char* label, qsizetype length) { return Marker{QString::fromUtf8(label), true, length}; }
Marker plainMarker(const char* label, qsizetype length) { return Marker{QString::fromUtf8(label), false, length}; }

} // namespace

// Labels come back in lower case with inner blanks removed, so "3B)" and "3 a)" yield 3b and 3a.
// The lengths are still those of the original text, which is why "3 a)" has length 3.
TEST(StudentQuestionLocations, LeadingMarkersOfEachPattern)
{
    const MarkerCase cases[] = {
        {"Vraag 3b.", false, explicitMarker("3b", 8)},
        {"Exercise 12", false, explicitMarker("12", 11)},
        {"ex.4", false, explicitMarker("4", 4)},
        {"exc 4a)", false, explicitMarker("4a", 6)},
        {"  OPGAVE 7: bereken", false, explicitMarker("7", 10)},
        {"Vraag 3 antwoord", false, explicitMarker("3", 7)}, // "a" of the next word is no suffix
        {"(2a)", false, plainMarker("2a", 3)},
        {"3 a)", false, plainMarker("3a", 3)},
        {"3B) x = 2", false, plainMarker("3b", 2)},
        {"a)", false, plainMarker("a", 1)},
        {"[ 5 ] de som", false, plainMarker("5", 4)}, // the blank after 5 is part of the label group
        {"4.", false, plainMarker("4", 1)},
        {"12", false, plainMarker("12", 2)},
        {"3.1 Bereken", true, std::nullopt}, // a full stop followed by a digit
        {"123.", true, std::nullopt},
        {"12 (b) de lijn", false, std::nullopt},
        {"12 (b) de lijn", true, plainMarker("12", 3)},
        {"2a −3x", true, plainMarker("2a", 3)},
        {"uitwerking van de som", true, std::nullopt},
        {"", true, std::nullopt},
        {"— 3)", true, std::nullopt},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leadingMarker(QString::fromUtf8(c.text), c.allowUnpunctuated), c.expected);
    }
}

TEST(StudentQuestionLocations, LabelAnchorIsTheMarkersShareOfTheBox)
{
    // "3) de oplossing is": marker length 1 of 18 characters.
    const auto anchor = labelAnchor(textLine(QStringLiteral("3) de oplossing is"), 0.4, 0.1, 0.5, 0.02), QStringLiteral("3"));
    ASSERT_TRUE(anchor);
    EXPECT_NEAR(anchor->width(), 0.5 / 18, 1e-12);
    EXPECT_DOUBLE_EQ(anchor->left(), 0.1);
    EXPECT_DOUBLE_EQ(anchor->top(), 0.4);
    EXPECT_DOUBLE_EQ(anchor->height(), 0.02);
    // Without a marker the number's length plus 2 counts: 4 of 20 characters for "12".
    const auto unmarked = labelAnchor(textLine(QStringLiteral("de oplossing is hier"), 0.4, 0.1, 0.5), QStringLiteral("12"));
    ASSERT_TRUE(unmarked);
    EXPECT_NEAR(unmarked->width(), 0.5 * 4 / 20, 1e-12);
    // Never narrower than 0.015 unless the box is, never wider than the box, cut to the page.
    EXPECT_DOUBLE_EQ(labelAnchor(textLine(QStringLiteral("1) een heel lange regel met veel tekst erin"), 0.4, 0.1, 0.3),
                                 QStringLiteral("1"))->width(), 0.015);
    // The marker's share would be 0.005, and the minimum of 0.015 would overshoot the box, so the
    // box width of 0.01 wins.
    EXPECT_DOUBLE_EQ(labelAnchor(textLine(QStringLiteral("1)"), 0.4, 0.1, 0.01), QStringLiteral("1"))->width(), 0.01);
    // The box runs from 0.99 to 1.04 and is cut at the page's lower edge.
    EXPECT_DOUBLE_EQ(labelAnchor(textLine(QStringLiteral("1)"), 0.99, 0.1, 0.1, 0.05), QStringLiteral("1"))->bottom(), 1.0);
    // A box wholly below the page leaves nothing after cutting, and a NaN coordinate gives no
    // anchor either.
    EXPECT_FALSE(labelAnchor(textLine(QStringLiteral("1)"), 1.2, 0.1, 0.1), QStringLiteral("1")));
    EXPECT_FALSE(labelAnchor(textLine(QStringLiteral("1)"), qQNaN(), 0.1, 0.1), QStringLiteral("1")));
}

TEST(StudentQuestionLocations, FindKeepsOneUnambiguousMarkerPerQuestion)
{
    // The list holds both 3 and 3B but no 4B. That lets the cases tell an exact label match, which
    // ignores case, from falling back to the number without its letter.
    const QList<QString> numbers{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("3B"),
                                 QStringLiteral("4")};
    struct Case {
        const char* what;
        QList<PDFTextBox> lines;
        // Lowest confidence a line may have, the limit itself included. The cases with 0 rule out
        // confidence as the reason for finding nothing.
        float minimum;
        QStringList found;
    };
    const Case cases[] = {
        {"a marker line", {textLine("1) x = 2", 0.2)}, 0.7f, {"1"}},
        {"a line at x 0.66", {textLine("1) x = 2", 0.2, 0.66)}, 0.7f, {}},
        {"a line at x 0.64", {textLine("1) x = 2", 0.2, 0.64)}, 0.7f, {"1"}},
        {"confidence equal to the minimum", {textLine("1) x", 0.2, 0.1, 0.5, 0.02, 0.7f)}, 0.7f, {"1"}},
        {"confidence below the minimum", {textLine("1) x", 0.2, 0.1, 0.5, 0.02, 0.69f)}, 0.7f, {}},
        {"two explicit markers", {textLine("Vraag 2", 0.2), textLine("Vraag 2", 0.5)}, 0.7f, {}},
        {"explicit beats plain", {textLine("2) a", 0.2), textLine("Vraag 2", 0.5)}, 0.7f, {"2"}},
        {"two plain markers", {textLine("2) a", 0.2), textLine("2. b", 0.5)}, 0.7f, {}},
        {"3B) matches 3B", {textLine("3B) de lijn", 0.2)}, 0.7f, {"3B"}},
        {"4b counts for 4 without a 4b", {textLine("4b) de lijn", 0.2)}, 0.7f, {"4"}},
        {"letter labels never", {textLine("b) de lijn", 0.2)}, 0, {}},
        {"unpunctuated markers never", {textLine("4 (b) de lijn", 0.2)}, 0, {}},
        {"an unknown label", {textLine("9) de lijn", 0.2)}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageAnalysis a = linesAnalysis(c.lines);
        const QMap<QString, QRectF> found = find(&a, numbers, c.minimum);
        // QMap returns its keys in ascending order, and they are the numbers as spelled in the
        // list above: the marker label 3b is reported as 3B.
        EXPECT_EQ(QStringList(found.keys()), c.found);
    }
    // The anchor of the one explicit marker; no analysis, or one without boxes, finds nothing.
    const PageAnalysis mixed = linesAnalysis({textLine("2) a", 0.2), textLine("Vraag 2", 0.5)});
    // The plain marker stands at 0.2 and the explicit one at 0.5, so the top tells which of the
    // two supplied the anchor.
    EXPECT_DOUBLE_EQ(find(&mixed, numbers, 0).value(QStringLiteral("2")).top(), 0.5);
    EXPECT_TRUE(find(nullptr, numbers, 0).isEmpty());
    const PageAnalysis textOnly = test::textOnlyAnalysis(QStringLiteral("1) x = 2"));
    EXPECT_TRUE(find(&textOnly, numbers, 0).isEmpty());
}

// A band starts 0.026 above its first line and ends 0.025 below the last line of the chain. In the
// first case that is 0.10 - 0.026 = 0.074 and 0.15 + 0.03 + 0.025 = 0.205; the line at 0.30 stands
// too far below the second one to join.
TEST(StudentQuestionLocations, ContinuationBands)
{
    // Writing low enough on the previous page to allow a continuation, shared by the cases that
    // vary the following page.
    const QList<PDFTextBox> lowWriting{textLine("x = 4", 0.80)};
    struct Case {
        const char* what;
        QList<PDFTextBox> previous;
        QList<PDFTextBox> following;
        // Top of the answer on the previous page; writing counts as a reason to continue if it
        // lies below this.
        double startsAt;
        // Top of the next question's heading on the following page. It caps the band: lines
        // reaching 0.52 would give 0.545 with the margin, but a heading at 0.5 cuts that to 0.5.
        std::optional<double> heading;
        std::optional<std::pair<double, double>> band; // top, bottom
    };
    const Case cases[] = {
        {"chained lines", lowWriting,
         {textLine("a", 0.10, 0.1, 0.5, 0.03), textLine("b", 0.15, 0.1, 0.5, 0.03), textLine("c", 0.30, 0.1, 0.5, 0.03)},
         0.2, std::nullopt, std::pair{0.074, 0.205}},
        {"a footer is no writing low down", {textLine("voettekst", 0.96, 0.1, 0.5, 0.02)},
         {textLine("a", 0.10)}, 0.2, std::nullopt, std::nullopt},
        {"writing above the answer's start does not count", {textLine("x", 0.80)}, {textLine("a", 0.10)}, 0.85,
         std::nullopt, std::nullopt},
        {"header words, high, right and thin lines are ignored", lowWriting,
         {textLine("Naam: Bram", 0.12), textLine("klas 3", 0.14), textLine("hoog", 0.05), textLine("rechts", 0.2, 0.84),
          textLine("dun", 0.2, 0.1, 0.016), textLine("namen zijn geen kop", 0.25)},
         0.2, std::nullopt, std::pair{0.224, 0.295}},
        {"the next heading limits the band", lowWriting,
         {textLine("a", 0.30, 0.1, 0.5, 0.1), textLine("b", 0.42, 0.1, 0.5, 0.1), textLine("c", 0.47, 0.1, 0.5, 0.05)},
         0.2, 0.5, std::pair{0.274, 0.5}},
        {"the topmost line too low", lowWriting, {textLine("a", 0.35)}, 0.2, std::nullopt, std::nullopt},
        {"no lines on the following page", lowWriting, {}, 0.2, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto band = continuationRegion(c.previous, c.following, c.startsAt, c.heading);
        ASSERT_EQ(band.has_value(), c.band.has_value());
        // Both are empty here, since the assertion above has matched their presence.
        if (!band)
            continue;
        // A band spans the full page width, however narrow its lines are.
        EXPECT_EQ(band->left(), 0);
        EXPECT_EQ(band->width(), 1);
        EXPECT_NEAR(band->top(), c.band->first, 1e-9);
        EXPECT_NEAR(band->bottom(), c.band->second, 1e-9);
    }
}
