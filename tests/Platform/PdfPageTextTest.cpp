/*
 * Checks how a page's words and lines become one string with a box per character, and how that
 * string is looked up by index range or by rectangle. Two helpers lay out words on a fixed grid,
 * so that the expected edges can be worked out by hand. Each test builds a page from them and
 * queries it.
 */
#include "Platform/Pdf/PdfPageText.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

// A word whose units stand side by side, each 0.01 wide, from x on a line at y.
pdf::TextWord pageTextWord(const QString& text, double x, double y, bool spaceAfter = true)
{
    pdf::TextWord word;
    word.text = text;
    word.hasSpaceAfter = spaceAfter;
    for (qsizetype i = 0; i < text.size(); ++i)
        word.characterBounds.append(QRectF(x + 0.01 * double(i), y, 0.01, 0.02));
    word.bounds = QRectF(x, y, 0.01 * double(text.size()), 0.02);
    return word;
}

pdf::TextLine pageTextLine(QList<pdf::TextWord> words)
{
    pdf::TextLine line;
    line.words = std::move(words);
    for (const auto& w : line.words)
        line.bounds = line.bounds.isNull() ? w.bounds : line.bounds.united(w.bounds);
    return line;
}

} // namespace

TEST(PdfPageText, OneStringWithABoxPerUnitAndNoneForTheSeparators)
{
    const pdf::PageText text({pageTextLine({pageTextWord("Opgave", 0.1, 0.2), pageTextWord("3", 0.18, 0.2, false)}),
                              pageTextLine({pageTextWord("a)", 0.1, 0.3)})});
    EXPECT_EQ(text.string(), QStringLiteral("Opgave 3\na)"));
    EXPECT_FALSE(text.isBlank());

    // "Opgave" takes offsets 0 to 5, the space 6, "3" offset 7, the line feed 8 and "a)" offsets 9
    // and 10.
    const auto number = text.bounds(7, 1);
    ASSERT_TRUE(number);
    EXPECT_DOUBLE_EQ(number->left(), 0.18);
    // The whole first line, its space included, is the union of its characters' boxes.
    const auto line = text.bounds(0, 8);
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->left(), 0.1);
    EXPECT_DOUBLE_EQ(line->right(), 0.19);
    EXPECT_FALSE(text.bounds(6, 1)) << "the inserted space has no box";
    EXPECT_FALSE(text.bounds(8, 1)) << "nor the line feed";
    EXPECT_FALSE(text.bounds(40, 3));
    EXPECT_FALSE(text.bounds(-5, 2));
    // The range is cut at the end of the string, which leaves "a)" at 0.3.
    const auto clipped = text.bounds(9, 99);
    ASSERT_TRUE(clipped);
    EXPECT_DOUBLE_EQ(clipped->top(), 0.3);
}

TEST(PdfPageText, TextInARectangle)
{
    const pdf::PageText text({pageTextLine({pageTextWord("x", 0.1, 0.1), pageTextWord("=", 0.2, 0.1),
                                            pageTextWord("17", 0.3, 0.1, false)}),
                              pageTextLine({pageTextWord("buiten", 0.1, 0.8)})});
    EXPECT_EQ(text.text(QRectF(0, 0, 1, 0.5)), QStringLiteral("x = 17"));
    // The right edge at 0.25 takes in "=" at 0.2 but not "17" at 0.3.
    EXPECT_EQ(text.text(QRectF(0, 0, 0.25, 1)), QStringLiteral("x =\nbuiten"));
    // An empty spot on a page with text gives an empty string, while a page without text gives no
    // value.
    EXPECT_EQ(text.text(QRectF(0.5, 0.5, 0.1, 0.1)), QString());
    EXPECT_FALSE(pdf::PageText().text(QRectF(0, 0, 1, 1)));
    EXPECT_TRUE(pdf::PageText().isBlank());
}
