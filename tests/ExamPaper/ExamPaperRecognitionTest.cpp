/*
 * Checks how the name, grade and total frames of an exam sheet are found from recognised text
 * boxes and, where that is due, from a model's reply. Frames are fractions of the page, measured
 * from the top left. The labels give a first header; read() then shows the top of the page to the
 * model and merges the reply into that header. A reader that fails or is missing leaves the
 * label-based header as it was, while cancellation is passed on. The last test covers the crops
 * cut from the page image.
 */
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zv;

namespace exam_paper_recognition_test {

PDFTextBox box(const char* text, double x, double y, double w, double h)
{
    return PDFTextBox{QString::fromUtf8(text), 0.9f, QRectF(x, y, w, h)};
}

// A missing frame ends this helper, not the calling test, so the value is never read when there is
// none.
void expectRect(const std::optional<QRectF>& r, QRectF expected)
{
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->x(), expected.x(), 1e-9);
    EXPECT_NEAR(r->y(), expected.y(), 1e-9);
    EXPECT_NEAR(r->width(), expected.width(), 1e-9);
    EXPECT_NEAR(r->height(), expected.height(), 1e-9);
}

TEST(ExamPaperRecognition, FieldsFromPrintedLabels)
{
    EXPECT_FALSE(ExamPaperRecognition::header({}));
    EXPECT_TRUE(ExamPaperRecognition::shouldReadImage({}, true));
    EXPECT_FALSE(ExamPaperRecognition::shouldReadImage({}, false));

    const QList<PDFTextBox> sheet{box("Naam", 0.30, 0.05, 0.05, 0.02), box("Cijfer", 0.85, 0.04, 0.06, 0.02)};
    const auto h = ExamPaperRecognition::header(sheet);
    ASSERT_TRUE(h);
    // The line starts 0.044 right of the label's left edge, 0.30 + 0.044 = 0.344, and stops 0.035
    // before the grade label: 0.85 − 0.035 = 0.815, a width of 0.471.
    expectRect(h->name, QRectF(0.344, 0.025, 0.471, 0.063));
    // Centred under its label: the middle is 0.85 + 0.06 / 2 = 0.88, and half of 0.088 to the left
    // of it is 0.836.
    expectRect(h->grade, QRectF(0.836, 0.067, 0.088, 0.06));
    EXPECT_FALSE(h->total);
    EXPECT_TRUE(ExamPaperRecognition::shouldReadImage(sheet, false));

    // A name label alone: the line runs 0.52 wide, never past 0.98; reading the image is not due.
    const QList<PDFTextBox> nameOnly{box("Naam: Piet Jansen", 0.60, 0.05, 0.30, 0.02)};
    const auto n = ExamPaperRecognition::header(nameOnly);
    ASSERT_TRUE(n);
    // 0.644 + 0.52 would end at 1.164, so the line is cut off at 0.98. The start depends on the
    // box's left edge and not on its width, which here includes the written name.
    expectRect(n->name, QRectF(0.644, 0.025, 0.98 - 0.644, 0.063));
    EXPECT_FALSE(ExamPaperRecognition::shouldReadImage(nameOnly, false));
    EXPECT_EQ(ExamPaperRecognition::nameHeader(sheet)->grade, std::nullopt);

    // A grade label left of the name line leaves no width: no name.
    EXPECT_FALSE(ExamPaperRecognition::header({box("Naam", 0.80, 0.05, 0.05, 0.02), box("Cijfer", 0.79, 0.04, 0.02, 0.02)})
                     ->name);

    // Both box labels but no name label: the standard name line.
    const auto boxes = ExamPaperRecognition::header({box("Ex. nr.", 0.05, 0.04, 0.06, 0.02), box("Cijfer:", 0.85, 0.04, 0.06, 0.02)});
    ASSERT_TRUE(boxes);
    expectRect(boxes->name, QRectF(0.363, 0.036, 0.51, 0.06));
    // Centred on its label like the grade frame: the middle of the label is 0.05 + 0.06 / 2 =
    // 0.08.
    expectRect(boxes->total, QRectF(0.08 - 0.045, 0.07, 0.089, 0.06));

    // Labels that do not count: "Cijfer 1", a label below the top band, a name label word inside a line.
    EXPECT_FALSE(ExamPaperRecognition::header({box("Cijfer 1", 0.85, 0.04, 0.06, 0.02)}));
    EXPECT_FALSE(ExamPaperRecognition::header({box("Naam", 0.30, 0.17, 0.05, 0.02)}));
    EXPECT_FALSE(ExamPaperRecognition::header({box("Mijn naam", 0.30, 0.05, 0.05, 0.02)}));
    EXPECT_TRUE(ExamPaperRecognition::header({box("Leerlingnaam", 0.30, 0.05, 0.08, 0.02)}));
    EXPECT_TRUE(ExamPaperRecognition::header({box("Ex.nr", 0.05, 0.04, 0.06, 0.02)})->total);
}

TEST(ExamPaperRecognition, ModelReplyMergedWithTheLabels)
{
    const ExamPaperHeader labelled{QRectF(0.344, 0.025, 0.471, 0.063), QRectF(0.80, 0.02, 0.12, 0.07), std::nullopt};
    // A reply line is a key and four whole numbers, x, y, width and height, in thousandths of the
    // image shown to the model. One malformed or unlikely line is dropped without touching the
    // label-based name.
    struct Case {
        const char* reply;
        bool grade;
    } cases[] = {
        {"grade | 800 | 100 | 120 | 300", true},
        {"GRADE|800|100|120|300|9", false},            // six pieces
        {"GRADE|881|100|120|300", false},               // x + w = 1001
        {"GRADE|800|100|120.5|300", false},             // not an integer
        {"GRADE|800|100|99999999999999999999|300", false}, // overflows
        {"NONE", false},
        {"GRADE|100|100|120|300", false},               // left of the page's right part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto m = ExamPaperRecognition::merged(QString::fromUtf8(c.reply), labelled);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->name, labelled.name); // the label-based name stays
        EXPECT_FALSE(m->total);
        EXPECT_EQ(m->grade.has_value(), c.grade);
        // The image is the top 22 % of the page, so the vertical numbers shrink: 0.1 × 0.22 =
        // 0.022 and 0.3 × 0.22 = 0.066. The horizontal ones stay 0.8 and 0.12.
        if (c.grade)
            expectRect(m->grade, QRectF(0.8, 0.022, 0.12, 0.066));
    }
    // A grade far from the labelled box is refused; two NAME lines: the last wins.
    EXPECT_FALSE(ExamPaperRecognition::merged(u"GRADE|850|500|120|300"_qs, labelled)->grade);
    const auto names = ExamPaperRecognition::merged(u"NAME|300|100|500|200\r\nNAME|350|100|500|200"_qs, std::nullopt);
    expectRect(names->name, QRectF(0.35, 0.022, 0.5, 0.044));
    EXPECT_FALSE(ExamPaperRecognition::merged(u"NONE"_qs, std::nullopt));
}

TEST(ExamPaperRecognition, ReadFallsBackToLabelsAndPassesCancellation)
{
    QImage page(100, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QList<PDFTextBox> sheet{box("Naam", 0.30, 0.05, 0.05, 0.02)};
    const auto base = ExamPaperRecognition::header(sheet);

    QList<QImage> seen;
    const ModelReader reader = [&](const QString& instructions, const QString&, const QList<QImage>& images, int tokens,
                                   std::stop_token) {
        EXPECT_EQ(tokens, 128);
        // Pins the length of the instructions in UTF-8 bytes, so any edit that changes it has to
        // be repeated here.
        EXPECT_EQ(instructions.toUtf8().size(), 1068);
        seen = images;
        return u"NAME|300|100|500|200"_qs;
    };
    const auto read = ExamPaperRecognition::read(page, sheet, reader);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().size(), QSize(100, 44)); // the top 22 %
    EXPECT_NE(read, base);

    const ModelReader broken = [](const QString&, const QString&, const QList<QImage>&, int, std::stop_token) -> QString {
        throw std::runtime_error("no helper");
    };
    // The exception is swallowed and the labels decide. An empty reader on the next line ends the
    // same way.
    EXPECT_EQ(ExamPaperRecognition::read(page, sheet, broken), base);
    EXPECT_EQ(ExamPaperRecognition::read(page, sheet, {}), base);
    std::stop_source stopping;
    stopping.request_stop();
    // The same reader throws its own error here, yet the caller must see the cancellation and not
    // the fallback.
    EXPECT_THROW(ExamPaperRecognition::read(page, sheet, broken, stopping.get_token()), CancellationError);
}

TEST(ExamPaperRecognition, Crops)
{
    QImage image(10, 20, QImage::Format_RGB32);
    // Widened to whole pixels: across, 2.5 to 7.5 becomes 2 to 8, so 6 wide; down, 5 to 15 is
    // already exact.
    EXPECT_EQ(ExamPaperRecognition::crop(image, QRectF(0.25, 0.25, 0.5, 0.5))->size(), QSize(6, 10));
    EXPECT_FALSE(ExamPaperRecognition::crop(image, QRectF(1.2, 0, 0.5, 0.5)));
    EXPECT_EQ(ExamPaperRecognition::nameCrop(std::nullopt), QRectF(0, 0, 1, 0.25));
    const ExamPaperHeader low{QRectF(0.3, 0.5, 0.4, 0.05), {}, {}};
    // A name line halfway down the page gives no crop at all, not the default top quarter used
    // when there is no header.
    EXPECT_TRUE(ExamPaperRecognition::nameCrop(low).isNull());
}

} // namespace exam_paper_recognition_test
