/*
 * Checks how reference material for questions is cut out of PDF documents and joined into images.
 * combinedReference is tested on plain coloured images, where sizes and single pixels can be
 * worked out by hand. prepareReferences runs on a class test with its solutions, and
 * referenceFragments on a generated PDF that shows the limit on places per question. Missing or
 * unreadable documents give an empty list, while a requested stop throws.
 */
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "tests/support/ReferencePdfs.h"
#include "tests/support/ClassProject.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;
using test::ReferenceLine;

namespace {

QImage filledImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}


} // namespace

TEST(LocalQuestionReferences, CombinedImagesStandOneBelowTheOther)
{
    EXPECT_FALSE(combinedReference({}));
    const QImage big = filledImage(1200, 1500, Qt::red);
    const auto one = combinedReference({big});
    ASSERT_TRUE(one);
    // Equal cache keys mean that both images share the same pixel data, so the single image was
    // neither scaled nor redrawn, although 1500 exceeds the 970 limit that joined images keep.
    EXPECT_EQ(one->cacheKey(), big.cacheKey()) << "one image stays as it is, however large";

    const auto two = combinedReference({filledImage(600, 300, Qt::red), filledImage(400, 200, Qt::blue)});
    ASSERT_TRUE(two);
    // The width is that of the widest image; the height is 300 + 12 + 200 + 12 = 524.
    ASSERT_EQ(two->size(), QSize(600, 524));
    // Row 305 lies in the gap, which fills rows 300 to 311, so this pixel gives the background
    // colour for the comparisons below.
    const QRgb background = two->pixel(599, 305);
    EXPECT_EQ(qGray(background), 230);
    EXPECT_EQ(two->pixel(0, 312), qRgb(0, 0, 255)) << "left-aligned under a 12-pixel gap";
    EXPECT_EQ(two->pixel(399, 511), qRgb(0, 0, 255));
    // Column 450 is right of the blue image, which is only 400 wide, so the rest of its rows must
    // be background.
    EXPECT_EQ(two->pixel(450, 400), background);
    EXPECT_EQ(two->pixel(10, 515), background) << "12 pixels of background under the last one";

    const auto large = combinedReference({filledImage(800, 958, Qt::red), filledImage(800, 958, Qt::blue)});
    ASSERT_TRUE(large);
    // 958 + 12 + 958 + 12 = 1940, and 970 / 1940 = 0.5 applies to the width as well, so 800
    // becomes 400.
    EXPECT_EQ(large->size(), QSize(400, 970)) << "1940 pixels high, halved";
}

TEST(LocalQuestionReferences, ExcerptsOfTheClassTestAndSolutions)
{
    const QList<Question> questions = test::numberedQuestions({"1", "2a", "2b", "3", "4a", "4b", "5", "6", "7"});
    const QList<Reference> references =
        prepareReferences(test::classFile("uitwerkingen.pdf"), test::classFile("toets.pdf"), questions);
    ASSERT_EQ(references.size(), 8) << "question 7 stands in neither document";
    for (const Reference& r : references) {
        SCOPED_TRACE(r.number.toStdString());
        EXPECT_EQ(r.texts.size(), 2) << "exercise and solution";
        ASSERT_TRUE(r.image);
        EXPECT_LE(std::max(r.image->width(), r.image->height()), 970);
    }
    // The exercise text comes first and the solution second.
    EXPECT_TRUE(references[0].texts[0].contains(QStringLiteral("Los exact op"))) << references[0].texts[0].toStdString();
    EXPECT_TRUE(references[0].texts[1].contains(QStringLiteral("x = 17"))) << references[0].texts[1].toStdString();

    const QList<Reference> solutionOnly = prepareReferences(test::classFile("uitwerkingen.pdf"), std::nullopt, questions);
    ASSERT_EQ(solutionOnly.size(), 8);
    // Without the class test the solution moves up to index 0, so a position in texts does not by
    // itself tell which document it came from.
    EXPECT_EQ(solutionOnly[0].texts.size(), 1);
    EXPECT_TRUE(solutionOnly[0].texts[0].contains(QStringLiteral("x = 17")));

    EXPECT_TRUE(prepareReferences(std::nullopt, std::nullopt, questions).isEmpty());
    // Bytes that are no PDF are treated like a missing document and raise no error.
    EXPECT_TRUE(prepareReferences(QByteArray("geen pdf"), std::nullopt, questions).isEmpty());
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)prepareReferences(test::classFile("uitwerkingen.pdf"), std::nullopt, questions, stopped.get_token()),
                 CancellationError);
}

TEST(LocalQuestionReferences, AtMostTwoPlacesPerQuestionAndDocument)
{
    // Question 1 runs over three pages.
    QList<QList<ReferenceLine>> pages;
    // Only the first page has a heading. No other question follows, so the text of question 1 runs
    // on to the last page. Each line names its page, which lets the checks below tell which pages
    // were read.
    for (int p = 0; p < 3; ++p) {
        QList<ReferenceLine> lines;
        if (p == 0)
            lines.append({"Opgave 1", 0.1, 0.1});
        for (double y = p == 0 ? 0.15 : 0.06; y < 0.92; y += 0.03)
            lines.append({QStringLiteral("Blad %1 regel").arg(p + 1), 0.12, y});
        pages.append(lines);
    }
    const QByteArray pdf = test::referencePdf(pages);
    const QMap<QString, LocalQuestionRecognition::ReferenceFragment> fragments = referenceFragments(pdf, test::numberedQuestions({"1"}));
    // Must hold before the lookups: on a const QMap the index operator returns a default-made
    // value for a missing key, and the checks would then fail less clearly.
    ASSERT_TRUE(fragments.contains("1"));
    const QString& text = fragments["1"].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Blad 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Blad 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("Blad 3"))) << "the third place is not read";
    ASSERT_TRUE(fragments["1"].image);
    // Two page pieces stand one below the other here, and the joined image still has to fit the
    // limit.
    EXPECT_LE(fragments["1"].image->height(), 970);
}
