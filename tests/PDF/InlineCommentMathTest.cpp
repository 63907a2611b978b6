// Inline formulas in comments: delimiters, the safe subset, scaling, and the plain-text fallbacks.
#include "Platform/Math/MathTypesetter.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/InlineCommentMath.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zv;

namespace {

CorrectionText text(const QString& s, qreal width = 145)
{
    return InlineCommentMath::attributedText(s, PDFSupport::commentFont(), Qt::red, ParagraphStyle{true, false}, width);
}

// The runs as a readable string: formulas as [math].
QString shape(const CorrectionText& t)
{
    QString s;
    for (const auto& run : t.runs())
        s += run.math ? QStringLiteral("[math]") : run.text;
    return s;
}

} // namespace

TEST(InlineCommentMath, FindsFormulasBetweenDelimiters)
{
    ASSERT_TRUE(InlineCommentMath::hasMathFont()) << "fonts-lmodern is not installed";
    const CorrectionText zie = text(QStringLiteral("Zie $x^2$."));
    ASSERT_EQ(zie.runs().size(), 3);
    EXPECT_EQ(zie.runs()[0].text, QStringLiteral("Zie "));
    EXPECT_TRUE(zie.runs()[1].math);
    EXPECT_EQ(zie.runs()[2].text, QStringLiteral("."));
    EXPECT_EQ(zie.font(), PDFSupport::commentFont());
    EXPECT_EQ(zie.ink(), QColor(Qt::red));

    const struct {
        const char* comment;
        const char* shape;
    } cases[] = {
        {"kost $5 en $6", "kost $5 en $6"},                 // a closing $ may not follow white space
        {"$a$5", "$a$5"},                                   // nor be followed by a digit
        {R"(half: \(\frac{1}{2}\))", "half: [math]"},
        {R"(half: \(\frac{1}{2})", R"(half: \(\frac{1}{2})"}, // not closed
        {R"(\(a \$ b\) en $c$)", "[math] en [math]"},        // an escaped dollar inside \( \)
        {R"($\color{red}x$)", R"($\color{red}x$)"},
        {R"(\(a # b\))", R"(\(a # b\))"},
        {R"(\(a % b\))", R"(\(a % b\))"},
        {R"(\(a ~ b\))", R"(\(a ~ b\))"},
        {R"(\(a}\))", R"(\(a}\))"},
        {R"(\(\unknowncommand x\))", R"(\(\unknowncommand x\))"}, // outside the subset: stays text
        {"$\u03c0 r^2$ cm", "[math] cm"},                     // a symbol the math font knows
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(text(QString::fromUtf8(c.comment))), QString::fromUtf8(c.shape)) << c.comment;

    const QString deep = QStringLiteral("$") + QString(25, u'{') + u'x' + QString(25, u'}') + u'$';
    EXPECT_EQ(shape(text(deep)), deep);
    const QString nested24 = QStringLiteral("$") + QString(24, u'{') + u'x' + QString(24, u'}') + u'$';
    EXPECT_EQ(shape(text(nested24)), QStringLiteral("[math]"));
    const QString tooLong = QStringLiteral("$") + QString(241, u'x') + u'$';
    EXPECT_EQ(shape(text(tooLong)), tooLong);
}

TEST(InlineCommentMath, FormulasSitOnTheBaselineAndShrinkToFit)
{
    const QFont& font = PDFSupport::commentFont();
    const auto cell = InlineCommentMath::formulaAttachment(QStringLiteral(" x_1^2 "), font, Qt::red, 145);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->scale(), 1);
    EXPECT_GT(cell->baseline, 0);             // the subscript hangs below the baseline
    EXPECT_EQ(cell->baseline, std::ceil(cell->baseline));
    EXPECT_EQ(InlineCommentMath::formulaAttachment(QStringLiteral("x_1^2"), font, Qt::red, 145), cell); // cached

    const QString wide = QStringLiteral("a+b+c+d+e+f+g+h+i+j+k+l+m+n+o+p+q+r+s+t+u+v+w+x+y+z");
    const math::Formula formula = math::typeset(wide, font.pointSizeF());
    const qreal maximum = formula.width / 2 + 2; // room for half the formula
    const auto half = InlineCommentMath::formulaAttachment(wide, font, Qt::red, maximum);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->scale(), 0.5, 1e-12);
    EXPECT_NEAR(half->size.width(), formula.width / 2, 1e-9);

    // Structures typeset to sensible boxes: a fraction stands taller than its letters.
    const math::Formula x = math::typeset(QStringLiteral("x"), 10);
    const math::Formula frac = math::typeset(QStringLiteral("\\frac{a}{b}"), 10);
    const math::Formula root = math::typeset(QStringLiteral("\\sqrt[3]{x+1}"), 10);
    EXPECT_GT(frac.ascent + frac.descent, 1.5 * (x.ascent + x.descent));
    EXPECT_GT(root.width, 3 * x.width);
    for (const char* bad : {"\\frac{a}", "x^", "x^2^3", "a & b", "\\left( x", "\\\\"})
        EXPECT_THROW(math::typeset(QString::fromLatin1(bad), 10), math::TypesetError) << bad;

    // A comment with a formula draws ink where the formula is.
    const CorrectionText comment = text(QStringLiteral("$\\frac{1}{2}$"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(3, 3);
    comment.draw(p, QRectF(QPointF(10, 10), comment.boundingSize(145)));
    p.end();
    int inked = 0;
    for (int y = 0; y < 100; ++y)
        for (int x0 = 0; x0 < 200; ++x0)
            inked += qRed(image.pixel(x0, y)) > 150 && qGreen(image.pixel(x0, y)) < 120;
    EXPECT_GT(inked, 40);
}

TEST(InlineCommentMath, WithoutTheMathFontCommentsStayAsWritten)
{
    math::setFontFileForTesting(QString());
    const QString comment = QStringLiteral("Zie $x$ en \\(y\\)");
    const CorrectionText plain = text(comment);
    const bool hadFont = InlineCommentMath::hasMathFont();
    math::resetFontFileForTesting();
    EXPECT_FALSE(hadFont);
    ASSERT_EQ(plain.runs().size(), 1);
    EXPECT_EQ(plain.runs()[0].text, comment);
    EXPECT_TRUE(InlineCommentMath::hasMathFont());
}
