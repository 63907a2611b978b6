// The question heading geometry: which lines announce which question, when a proposed rectangle
// starts at its heading, how far the walk down the column goes, and the margin of the result.
#include "Zervikon/Cloud/CloudLinkGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace zv {
namespace {

// The defaults make a reliable line (0.9) from x 0.1 to 0.6, so a case names just the values it
// turns on.
PDFTextBox textLine(const QString& text, double y, double height = 0.02, float confidence = 0.9f, double x = 0.1,
                    double width = 0.5)
{
    return PDFTextBox{text, confidence, QRectF(x, y, width, height)};
}

// A heading at y 0.2 and two lines of working below it, 0.01 apart.
QList<PDFTextBox> derivation()
{
    // The heading ends at x 0.4 and the working at 0.6, while the proposed rectangle stops at 0.3.
    // Taking any line below therefore changes the right edge, which is how the tests can see
    // growth.
    return {textLine(QStringLiteral("Opgave 3"), 0.2, 0.02, 0.9f, 0.1, 0.3),
            textLine(QStringLiteral("x = 3"), 0.23), textLine(QStringLiteral("y = 2x + 1"), 0.26)};
}

// Reaches the first line below the heading, not the second.
const QRectF proposed(0.1, 0.195, 0.2, 0.06);

// Edges are compared one by one because margins such as 0.18 × 0.02 are not exact in binary. The
// name tells which case failed, since the line reported is in this helper.
void expectRect(const QRectF& got, const QRectF& want, const char* name)
{
    EXPECT_NEAR(got.left(), want.left(), 1e-9) << name;
    EXPECT_NEAR(got.top(), want.top(), 1e-9) << name;
    EXPECT_NEAR(got.right(), want.right(), 1e-9) << name;
    EXPECT_NEAR(got.bottom(), want.bottom(), 1e-9) << name;
}

TEST(CloudLinkGeometry, GrowsTheRectangleOverTheQuestionBlock)
{
    // Comes to 0.0036. The left, right and bottom edges move out by it, but the top stays at
    // 0.195, because the heading's top less the margin is 0.1964 and the result does not shrink
    // the proposal.
    const double m = 0.18 * 0.02; // of the heading's height
    // Both lines: the second lies beyond the rectangle but continues an equation.
    expectRect(CloudLinkGeometry::completeBounds(proposed, QStringLiteral("3"), derivation()),
               QRectF(QPointF(0.1 - m, 0.195), QPointF(0.6 + m, 0.28 + m)), "derivation");

    // A line of prose beyond the rectangle ends the walk there.
    QList<PDFTextBox> prose = derivation();
    // The block now ends at 0.25, with its margin at 0.2536. That is still above the proposal's
    // own bottom of 0.255, so the latter stands.
    prose[2].text = QStringLiteral("dus het antwoord");
    expectRect(CloudLinkGeometry::completeBounds(proposed, QStringLiteral("3"), prose),
               QRectF(QPointF(0.1 - m, 0.195), QPointF(0.6 + m, 0.255)), "prose");

    // A poorly read equation between two reliable ones is taken.
    QList<PDFTextBox> blurred = derivation();
    blurred.insert(2, textLine(QStringLiteral("z = 4"), 0.26, 0.02, 0.4f));
    // Makes room for the poor line: the equations now lie at 0.23, 0.26 and 0.29, still 0.01
    // apart.
    blurred[3].bounds.moveTop(0.29);
    const QRectF tall(0.1, 0.195, 0.2, 0.1);
    expectRect(CloudLinkGeometry::completeBounds(tall, QStringLiteral("3"), blurred),
               QRectF(QPointF(0.1 - m, 0.195), QPointF(0.6 + m, 0.31 + m)), "blurred equation");

    // A line read only below 0.3 or poorly without an equation is no line: the gap is measured
    // across it.
    QList<PDFTextBox> faint = derivation();
    faint.insert(1, textLine(QStringLiteral("vlek"), 0.23, 0.02, 0.5f));
    // With the smudge ignored, the gap runs from the heading's bottom at 0.22 to 0.24. That 0.02
    // is within the 0.031 allowed for lines this high.
    faint[2].bounds.moveTop(0.24);
    faint.removeLast();
    expectRect(CloudLinkGeometry::completeBounds(proposed, QStringLiteral("3"), faint),
               QRectF(QPointF(0.1 - m, 0.195), QPointF(0.6 + m, 0.26 + m)), "faint line skipped");

    // The heading's height sets the margin, at most 0.01; the result stays inside the image.
    const QList<PDFTextBox> big{textLine(QStringLiteral("Vraag 4"), 0.2, 0.05, 0.9f, 0.02, 0.3),
                                textLine(QStringLiteral("Bereken de oppervlakte."), 0.27, 0.05, 0.9f, 0.0, 0.99)};
    // 0.18 × 0.05 gives 0.009. The second line starts at x 0, so its margin would reach -0.009 and
    // is cut to 0; on the right 0.99 + 0.009 still fits.
    expectRect(CloudLinkGeometry::completeBounds(QRectF(0.02, 0.2, 0.3, 0.12), QStringLiteral("4"), big),
               QRectF(QPointF(0.0, 0.2 - 0.009), QPointF(0.999, 0.329)), "margin 0.009, cut at the left edge");
    const QList<PDFTextBox> huge{textLine(QStringLiteral("Vraag 4"), 0.2, 0.1, 0.9f, 0.02, 0.3),
                                 textLine(QStringLiteral("Bereken."), 0.31, 0.1, 0.9f, 0.02, 0.9)};
    // 0.18 × 0.1 would be 0.018, so the cap of 0.01 applies: the left edge goes from 0.02 to 0.01
    // and the right from 0.92 to 0.93.
    expectRect(CloudLinkGeometry::completeBounds(QRectF(0.02, 0.2, 0.3, 0.22), QStringLiteral("4"), huge),
               QRectF(QPointF(0.01, 0.19), QPointF(0.93, 0.42)), "margin 0.01");
}

// Each text replaces the heading of the same derivation, so growth depends on whether it is
// recognised as the heading of the label. Case and leading blanks do not matter. The word must
// open the line, a space must part it from the number, and a line with two numbers announces the
// first.
TEST(CloudLinkGeometry, HeadingNumbers)
{
    const struct {
        QString text;
        QString label;
        bool grows;
    } cases[] = {
        {QStringLiteral("Vraag 2a: bereken"), QStringLiteral("2A"), true},
        {QStringLiteral("Opgave 12 en opgave 13"), QStringLiteral("12"), true},
        {QStringLiteral("Opgave 12 en opgave 13"), QStringLiteral("13"), false},
        {QStringLiteral("Opgave 3b."), QStringLiteral("3b"), true},
        {QStringLiteral("Question 7)"), QStringLiteral("7"), true},
        {QStringLiteral("  EXERCISE 5"), QStringLiteral("5"), true},
        {QStringLiteral("Opgave 3bis"), QStringLiteral("3"), false},
        {QStringLiteral("Opgave12"), QStringLiteral("12"), false},
        {QStringLiteral("Zie opgave 3"), QStringLiteral("3"), false},
    };
    for (const auto& c : cases) {
        QList<PDFTextBox> boxes = derivation();
        boxes[0].text = c.text;
        // A text that is not recognised gives the proposal back unchanged, so inequality alone
        // shows a match.
        const QRectF got = CloudLinkGeometry::completeBounds(proposed, c.label, boxes);
        EXPECT_EQ(got != proposed, c.grows) << c.text.toStdString() << " / " << c.label.toStdString();
    }
}

// Each edit spoils one condition of the derivation that grows in the first test. The answer must
// then be the proposal itself, not a partly grown rectangle. For "the first line beyond the
// rectangle" the bottom moves to 0.235, which cuts the line from 0.23 to 0.25 above its middle.
// Being an equation does not save it, since the line before it is the heading and no equation.
TEST(CloudLinkGeometry, DoubtfulCasesGiveTheRectangleBack)
{
    using Edit = std::function<void(QList<PDFTextBox>&, QRectF&)>;
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"two headings for the question",
         [](QList<PDFTextBox>& b, QRectF&) { b.append(textLine(QStringLiteral("opgave 3"), 0.6)); }},
        {"a heading read twice as two questions",
         [](QList<PDFTextBox>& b, QRectF&) {
             // A copy keeps the heading's bounds, so two different numbers are read at one and the
             // same place.
             PDFTextBox other = b[0];
             other.text = QStringLiteral("Opgave 13");
             b.append(other);
         }},
        {"a heading read below 0.65", [](QList<PDFTextBox>& b, QRectF&) { b[0].confidence = 0.6f; }},
        {"no heading", [](QList<PDFTextBox>& b, QRectF&) { b.removeFirst(); }},
        {"a rectangle 0.08 left of the heading", [](QList<PDFTextBox>&, QRectF& r) { r.moveLeft(0.18); }},
        {"a rectangle starting above the heading", [](QList<PDFTextBox>&, QRectF& r) { r.moveTop(0.14); }},
        {"a rectangle starting below the heading", [](QList<PDFTextBox>&, QRectF& r) { r.moveTop(0.256); }},
        {"the first line beyond the rectangle", [](QList<PDFTextBox>&, QRectF& r) { r.setHeight(0.04); }},
        {"a gap of 0.04 between lines 0.02 high",
         [](QList<PDFTextBox>& b, QRectF&) {
             b[1].bounds.moveTop(0.26);
             // Moved along with the line above it, to keep 0.01 between the two; the wide gap is
             // the one below the heading, from 0.22 to 0.26.
             b[2].bounds.moveTop(0.29);
         }},
        {"a poor equation right under the heading",
         [](QList<PDFTextBox>& b, QRectF&) { b[1].confidence = 0.4f; }},
        {"the next question right below",
         [](QList<PDFTextBox>& b, QRectF&) { b[1].text = QStringLiteral("Opgave 4"); }},
        {"a block inside the rectangle", [](QList<PDFTextBox>&, QRectF& r) { r = QRectF(0.05, 0.16, 0.9, 0.5); }},
        {"a rectangle outside the image", [](QList<PDFTextBox>&, QRectF& r) { r.setWidth(0.95); }},
        {"an empty rectangle", [](QList<PDFTextBox>&, QRectF& r) { r.setHeight(0); }},
    };
    for (const auto& c : cases) {
        // Fresh copies for each case, because the edits change the lines and the rectangle in
        // place.
        QList<PDFTextBox> boxes = derivation();
        QRectF rect = proposed;
        c.edit(boxes, rect);
        EXPECT_EQ(CloudLinkGeometry::completeBounds(rect, QStringLiteral("3"), boxes), rect) << c.name;
    }
}

TEST(CloudLinkGeometry, AllowedGapsFollowTheLineHeights)
{
    // Lines 0.01 high may be 0.022 apart (the floor), lines 0.08 high 0.095 (the cap), lines 0.02
    // high 0.031.
    for (const auto& [height, gap, taken] :
         {std::tuple{0.01, 0.0215, true}, std::tuple{0.01, 0.0225, false}, std::tuple{0.08, 0.0945, true},
          std::tuple{0.08, 0.0955, false}, std::tuple{0.02, 0.0305, true}, std::tuple{0.02, 0.04, false}}) {
        const QList<PDFTextBox> boxes{textLine(QStringLiteral("Opgave 3"), 0.1, height, 0.9f, 0.1, 0.3),
                                      textLine(QStringLiteral("Leg uit."), 0.1 + height + gap, height)};
        // Ends exactly at the second line's bottom, so that line is never beyond the rectangle and
        // the gap alone decides. For height 0.02 and gap 0.0305 the rectangle is 0.0705 high.
        const QRectF rect(0.1, 0.1, 0.2, height * 2 + gap);
        // A line that is taken reaches x 0.6 and the rectangle stops at 0.3, so taking it shows as
        // a change.
        EXPECT_EQ(CloudLinkGeometry::completeBounds(rect, QStringLiteral("3"), boxes) != rect, taken)
            << height << " " << gap;
    }
}

} // namespace
} // namespace zv
