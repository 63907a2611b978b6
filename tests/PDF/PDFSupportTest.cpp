/*
 * Checks how a PDF page becomes an image and then text boxes, a margin line and a flag for
 * incomplete reading. Failures and cancellations are played by a scripted recogniser, while tests
 * that pass no recogniser run the default one on generated or real scans. Positions in the results
 * are fractions of the page measured from its top left, whereas the recogniser's own boxes count
 * from the bottom left. The expected texts and positions come from the same sheet descriptions
 * that the fixtures are drawn from.
 */
#include "Zervikon/PDF/PDFSupport.h"
#include "tests/support/PdfBuilder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace zv;
using namespace zv::test;

namespace {

// Builds an observation with a single candidate. The box is in fractions of the image with y
// counted upwards from the bottom edge.
ocr::TextObservation line(const QString& text, QRectF bottomLeftBox, float confidence = 0.9f)
{
    return {{{text, confidence}}, bottomLeftBox};
}

// A recogniser whose answers the test scripts; it records the images it was given.
class ScriptedRecognizer final : public ocr::TextRecognizer {
public:
    // The call number starts at 1 and is the length of images, so clearing that list also restarts
    // the numbering.
    std::function<QList<ocr::TextObservation>(const QImage&, const ocr::TextRequest&, int call)> answer;
    mutable QList<QImage> images;

    QList<ocr::TextObservation> perform(const QImage& image, const ocr::TextRequest& request) const override
    {
        // Recorded before answering, so an attempt counts even when the answer throws. The list
        // has no lock: a test that runs the recogniser on another thread reads it after that
        // thread has finished.
        images.append(image);
        return answer(image, request, int(images.size()));
    }
};

// The code lets a test tell which attempt an error came from, or find it again in the log.
ocr::RecognitionError failure(qint64 code = 3)
{
    return ocr::RecognitionError(QStringLiteral("test.recognizer"), code, QStringLiteral("failed"));
}

// Collects the log lines of one category for as long as it lives. Qt takes a plain function
// pointer as handler, so the lambda cannot capture and reaches the list through the static
// pointer. That allows one capture at a time: a nested one would clear the pointer on its way out.
// Messages of other categories are dropped meanwhile, not passed on.
struct LogCapture {
    static inline QStringList* lines = nullptr;
    QStringList captured;
    QtMessageHandler previous;
    LogCapture()
    {
        lines = &captured;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            // The category is compared by its characters, not its address; a null category becomes
            // an empty array and does not match.
            if (lines && QByteArray(context.category) == "nl.velmora.zervikon.herkenning")
                lines->append(message);
        });
    }
    ~LogCapture()
    {
        // The earlier handler goes back first, so this one is no longer installed when the list it
        // writes to disappears.
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
};

// Several tests look up these sentences by their wording or replace one by its index, so a change
// here has to be followed there.
ExamPage dutchSheet()
{
    ExamPage page;
    page.name = QStringLiteral("Sem Bakker");
    page.questionLabels = {QStringLiteral("1"), QStringLiteral("2a"), QStringLiteral("3")};
    page.lines = {QStringLiteral("Bereken de oppervlakte van de driehoek."),
                  QStringLiteral("Leg uit waarom de grafiek steeds sneller stijgt."),
                  QStringLiteral("Schrijf je antwoord op de lijnen hieronder.")};
    return page;
}

// The document object is gone when this returns, so callers rely on a page staying usable without
// it. Throwing reports a broken fixture instead of dereferencing an empty result.
pdf::Page firstPage(const QByteArray& pdf)
{
    auto page = pdf::Document::open(pdf).page(0);
    if (!page)
        throw std::runtime_error("fixture does not open");
    return *page;
}

// Splits on punctuation as well as white space, so "driehoek." and "driehoek" compare equal; empty
// pieces are dropped.
QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("[\\s.,:;!?]+")), Qt::SkipEmptyParts);
}

} // namespace

TEST(PDFSupportRender, ScalesTheLongerSideToTheMaximum)
{
    struct Case {
        const char* name;
        QByteArray pdf;
        int maxDimension;
        QSize expected;
    };
    // The longer side becomes the maximum and the other follows in proportion: for A4 at 640,
    // 595.28 / 841.89 * 640 = 452.5, rounded to 453. Rotation and crop box count first, so the 200
    // by 400 crop gives 400 by 800. The strip would be half a pixel high and still gets one.
    const Case cases[] = {
        {"small page scaled up", blankPages({QSizeF(100, 50)}), 3000, QSize(3000, 1500)},
        {"A4", blankPages({a4Points}), 3000, QSize(2121, 3000)},
        {"A4 reduced", blankPages({a4Points}), 640, QSize(453, 640)},
        {"rotated A4", withRotation(blankPages({a4Points}), 0, 90), 1000, QSize(1000, 707)},
        {"crop box", withCropBox(blankPages({a4Points}), 0, QRectF(100, 100, 200, 400)), 800, QSize(400, 800)},
        {"extreme strip", blankPages({QSizeF(2000, 1)}), 1000, QSize(1000, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFSupport::renderPage(firstPage(c.pdf), c.maxDimension).size(), c.expected);
    }
}

TEST(PDFSupportRender, PagesWithoutAreaOrSizeFail)
{
    const pdf::Page a4 = firstPage(blankPages({a4Points}));
    const pdf::Page flat = firstPage(withCropBox(blankPages({a4Points}), 0, QRectF(100, 100, 0, 300)));
    // A maximum of zero, a negative one, and a page whose crop box has no width all have to end in
    // the same error.
    for (const auto& [page, size] : {std::pair{a4, 0}, std::pair{a4, -5}, std::pair{flat, 3000}}) {
        try {
            (void)PDFSupport::renderPage(page, size);
            ADD_FAILURE() << "rendered";
        } catch (const PDFSupportError& e) {
            EXPECT_EQ(e.errorCase(), PDFSupportError::Case::imageUnavailable);
            EXPECT_EQ(e.description(), QStringLiteral("De PDF-pagina kan niet als afbeelding worden gelezen."));
        }
    }
}

TEST(PDFSupportOCR, ObservationsBecomeTopLeftBoxesInOrder)
{
    // The order of the observations is kept, not sorted by height: "tweede" lies lower on the page
    // but comes first. The entry without a candidate yields no box and no line of text.
    const QList<ocr::TextObservation> observations = {
        line(QStringLiteral("tweede"), QRectF(0.1, 0.7, 0.3, 0.05), 0.5f),
        {{}, QRectF(0, 0, 1, 1)}, // no candidate
        line(QStringLiteral("eerste"), QRectF(0.2, 0.9, 0.1, 0.05), 0.75f),
    };
    QImage white(640, 905, QImage::Format_RGB32);
    white.fill(Qt::white);
    const PDFPageOCR ocr = PDFSupport::pageOCR(observations, 4, white);
    EXPECT_EQ(ocr.pageIndex, 4);
    ASSERT_EQ(ocr.boxes.size(), 2);
    // The top edge is 1 - 0.7 - 0.05 = 0.25, turning the bottom-left box into a top-left one.
    EXPECT_EQ(ocr.boxes[0], (PDFTextBox{QStringLiteral("tweede"), 0.5f, QRectF(0.1, 0.25, 0.3, 0.05)}));
    EXPECT_EQ(ocr.boxes[1].text, QStringLiteral("eerste"));
    EXPECT_NEAR(ocr.boxes[1].bounds.y(), 0.05, 1e-12);
    EXPECT_EQ(ocr.text, QStringLiteral("tweede\neerste"));
    // A white image has no line to find, so this is the value used in its absence.
    EXPECT_EQ(ocr.scoreMarginLineX, 0.17);
    EXPECT_FALSE(ocr.examHeader);
    EXPECT_FALSE(ocr.textReadingIncomplete);
}

TEST(PDFSupportOCR, RetriesOnceOnAReducedWhiteCopy)
{
    // Larger than the retry size and fully transparent, so the second attempt shows both the
    // reduction and the white background.
    QImage image(3000, 1500, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ScriptedRecognizer recognizer;
    recognizer.answer = [](const QImage&, const ocr::TextRequest&, int call) -> QList<ocr::TextObservation> {
        if (call == 1)
            throw failure();
        return {line(QStringLiteral("gelezen"), QRectF(0, 0, 1, 1))};
    };
    const auto observations = PDFSupport::recognizeText(
        image, [](ocr::TextRequest& r) { r.usesLanguageCorrection = false; }, {}, recognizer);
    ASSERT_EQ(observations.size(), 1);
    ASSERT_EQ(recognizer.images.size(), 2);
    const QImage& copy = recognizer.images[1];
    // The longer side goes from 3000 to 2000 and the shorter one along with it, from 1500 to 1000.
    EXPECT_EQ(copy.size(), QSize(2000, 1000));
    EXPECT_FALSE(copy.hasAlphaChannel());
    // Transparent pixels stored as zeros would turn black if the alpha were merely dropped; the
    // copy has to be painted over white.
    EXPECT_EQ(copy.pixel(1000, 500), qRgb(255, 255, 255));

    // An image already small enough is redrawn at its own size; a second failure is thrown.
    recognizer.images.clear();
    recognizer.answer = [](const QImage&, const ocr::TextRequest&, int call) -> QList<ocr::TextObservation> {
        // The call number serves as the error code, so code 2 below proves that the second failure
        // is the one thrown.
        throw failure(call);
    };
    try {
        (void)PDFSupport::recognizeText(QImage(333, 77, QImage::Format_RGB32), {}, {}, recognizer);
        FAIL() << "no error";
    } catch (const ocr::RecognitionError& e) {
        EXPECT_EQ(e.code(), 2);
    }
    ASSERT_EQ(recognizer.images.size(), 2);
    EXPECT_EQ(recognizer.images[1].size(), QSize(333, 77));

    // A cancellation is not retried.
    recognizer.images.clear();
    recognizer.answer = [](const QImage&, const ocr::TextRequest&, int) -> QList<ocr::TextObservation> {
        throw CancellationError();
    };
    EXPECT_THROW((void)PDFSupport::recognizeText(image, {}, {}, recognizer), CancellationError);
    EXPECT_EQ(recognizer.images.size(), 1);
}

TEST(PDFSupportOCR, FailingRecognizerFallsBackToTheTextLayer)
{
    ScriptedRecognizer failing;
    failing.answer = [](const QImage&, const ocr::TextRequest&, int) -> QList<ocr::TextObservation> {
        throw failure(7);
    };
    const ExamPage sheet = dutchSheet();

    {
        LogCapture log;
        // The page index 2 counts from 0; the log line below names the same page as 3.
        const PDFPageOCR ocr = PDFSupport::recognizeCancellable(firstPage(textPages({sheet})), 2, {}, failing);
        EXPECT_EQ(failing.images.size(), 2); // first try and retry
        // The text layer replaces the failed recognition in full, so the reading does not count as
        // incomplete.
        EXPECT_FALSE(ocr.textReadingIncomplete);
        EXPECT_TRUE(ocr.text.contains(QStringLiteral("Bereken de oppervlakte van de driehoek.")));
        ASSERT_FALSE(ocr.boxes.isEmpty());
        // Text from the layer is not an estimate, and its boxes carry full confidence.
        for (const PDFTextBox& box : ocr.boxes)
            EXPECT_EQ(box.confidence, 1.0f);
        ASSERT_TRUE(ocr.scoreMarginLineX);
        // The margin line is still found although recognition failed. The tolerance is two pixels
        // on an image 640 wide, about 0.003.
        EXPECT_NEAR(*ocr.scoreMarginLineX, sheet.marginX, 2.0 / 640);
        ASSERT_EQ(log.captured.size(), 1);
        // The two failed attempts give one line, which shows the error code 7 but hides the part
        // before it.
        EXPECT_EQ(log.captured[0], QStringLiteral("Volledige OCR niet beschikbaar op pagina 3: <private> 7"));
    }
    {
        LogCapture log;
        // A scan has no text layer to fall back on: the result is empty and marked incomplete, but
        // still carries a margin line.
        const PDFPageOCR ocr =
            PDFSupport::recognizeCancellable(firstPage(scannedPages({scanImage(sheet, 100)})), 0, {}, failing);
        EXPECT_TRUE(ocr.boxes.isEmpty());
        EXPECT_TRUE(ocr.text.isEmpty());
        EXPECT_TRUE(ocr.textReadingIncomplete);
        EXPECT_TRUE(ocr.scoreMarginLineX);
        EXPECT_EQ(log.captured.size(), 1);
    }
    // The plain operation throws the recogniser's failure.
    EXPECT_THROW((void)PDFSupport::recognize(firstPage(textPages({sheet})), 0, {}, failing), ocr::RecognitionError);
    // Rendering failures are not covered by the fallback.
    const pdf::Page flat = firstPage(withCropBox(blankPages({a4Points}), 0, QRectF(0, 0, 100, 0)));
    // The page has no height, so rendering fails before there is an image to recognise, and the
    // error reaches the caller.
    EXPECT_THROW((void)PDFSupport::recognizeCancellable(flat, 0, {}, failing), PDFSupportError);
}

TEST(PDFSupportOCR, CancellingStopsTheRunningRecognition)
{
    // The recogniser works until its request is cancelled.
    ScriptedRecognizer waiting;
    std::promise<void> started;
    waiting.answer = [&](const QImage&, const ocr::TextRequest& request, int) -> QList<ocr::TextObservation> {
        // A promise can be set only once, so an unwanted second call would throw here instead of
        // waiting again.
        started.set_value();
        // The deadline keeps the test from hanging if the cancellation does not arrive; the
        // ordinary failure thrown then does not match the expected exception.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request.isCancelled() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (request.isCancelled())
            throw CancellationError();
        throw failure();
    };
    const pdf::Page page = firstPage(textPages({dutchSheet()}));
    LogCapture log;
    std::stop_source stop;
    auto running = std::async(std::launch::async,
                              [&] { return PDFSupport::recognizeCancellable(page, 0, stop.get_token(), waiting); });
    // Waits until the recogniser is at work, so that the stop hits a running recognition and not
    // one that has yet to begin.
    started.get_future().wait();
    stop.request_stop();
    // This page has a text layer, so a fallback would have succeeded. The cancellation has to come
    // through as itself, without a retry or a log line.
    EXPECT_THROW((void)running.get(), CancellationError);
    EXPECT_EQ(waiting.images.size(), 1);
    EXPECT_TRUE(log.captured.isEmpty());

    // A stop requested beforehand ends every operation before it renders.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)PDFSupport::recognize(page, 0, stopped.get_token(), waiting), CancellationError);
    EXPECT_THROW((void)PDFSupport::recognizeCancellable(page, 0, stopped.get_token(), waiting), CancellationError);
    // Still the one image of the first part: neither call reached the recogniser.
    EXPECT_EQ(waiting.images.size(), 1);
}

TEST(PDFSupportOCR, TextLayerLinesAreClippedToTheCropBox)
{
    ExamPage sheet = dutchSheet();
    // Long enough to run past 60 % of the page width, so that the crop box cuts through it.
    sheet.lines[0] = QStringLiteral("Deze regel loopt voorbij de rand van het bijgesneden blad.");
    // Crop box: the upper quarter of the page and its left 60 %; the first body line (at 18 %) is
    // cut by the right edge, the third (at 27 %) falls outside.
    const QRectF crop(0, 841.89 * 0.75, 595.28 * 0.6, 841.89 * 0.25);
    const pdf::Page page = firstPage(withCropBox(textPages({sheet}), 0, crop));
    const QList<PDFTextBox> boxes = PDFSupport::embeddedTextBoxes(page);

    QStringList texts;
    for (const PDFTextBox& box : boxes) {
        texts.append(box.text);
        EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(box.bounds)) << box.text.toStdString();
        EXPECT_EQ(box.confidence, 1.0f);
    }
    EXPECT_FALSE(texts.contains(QStringLiteral("Schrijf je antwoord op de lijnen hieronder.")));
    const auto cut = std::find_if(boxes.begin(), boxes.end(),
                                  [](const PDFTextBox& b) { return b.text.startsWith(QStringLiteral("Deze regel")); });
    ASSERT_NE(cut, boxes.end());
    // The cut line ends exactly at the edge of the crop, not at the place where its text would
    // have ended.
    EXPECT_DOUBLE_EQ(cut->bounds.right(), 1.0);
    EXPECT_NEAR(cut->bounds.top(), (ExamLayout::bodyTopY - 0.012) / 0.25, 0.02);
    // Searched by its beginning, because the right edge may cut this line as well.
    EXPECT_TRUE(texts.filter(QStringLiteral("Leg uit waarom")).size() == 1) << texts.join(u'|').toStdString();
}

// Real recognition: a generated scan of printed Dutch text, read through the whole path, at a few
// of a copier's resolutions.
TEST(PDFSupportOCR, RecognisesAGeneratedScan)
{
    const ExamPage sheet = dutchSheet();
    for (const int dpi : {150, 240, 300}) {
        SCOPED_TRACE(dpi);
        const pdf::Page page = firstPage(scannedPages({scanImage(sheet, dpi)}));
        const PDFPageOCR ocr = PDFSupport::recognizeCancellable(page, 0, {});
        EXPECT_FALSE(ocr.textReadingIncomplete);

        const QStringList read = words(ocr.text);
        // Each printed word has to turn up somewhere in the text; order and line breaks are left
        // free.
        for (const QString& expected : sheet.lines + QStringList{sheet.name, QStringLiteral("Naam")})
            for (const QString& word : words(expected))
                EXPECT_TRUE(read.contains(word)) << word.toStdString() << " in " << ocr.text.toStdString();

        // The box holding the name sits on the name line.
        const auto name = std::find_if(ocr.boxes.begin(), ocr.boxes.end(),
                                       [](const PDFTextBox& b) { return b.text.contains(QStringLiteral("Sem Bakker")); });
        ASSERT_NE(name, ocr.boxes.end());
        EXPECT_NEAR(name->bounds.bottom(), ExamLayout::nameLineY, 0.012);
        // Only an upper limit, since the box may begin further left when it takes in words before
        // the name.
        EXPECT_LT(name->bounds.left(), ExamLayout::nameLineFromX + 0.03);
        EXPECT_GT(name->confidence, 0.7f);

        ASSERT_TRUE(ocr.scoreMarginLineX);
        EXPECT_NEAR(*ocr.scoreMarginLineX, sheet.marginX, 2.0 / 640);
    }
}

TEST(PDFSupportOCR, PagesOfOneDocumentOnSeveralThreads)
{
    ExamPage second = dutchSheet();
    second.name = QStringLiteral("Zoë van den Berg");
    const pdf::Document doc = pdf::Document::open(
        scannedPages({scanImage(dutchSheet(), 150), scanImage(second, 150)}));
    const PDFPageOCR first = PDFSupport::recognize(*doc.page(0), 0);
    const PDFPageOCR other = PDFSupport::recognize(*doc.page(1), 1);
    // The two pages must read differently, or results swapped between the threads would go
    // unnoticed.
    EXPECT_NE(first.text, other.text);

    // Both at once, each thread with its own engine, sharing the document.
    auto a = std::async(std::launch::async, [&] { return PDFSupport::recognize(*doc.page(0), 0); });
    auto b = std::async(std::launch::async, [&] { return PDFSupport::recognize(*doc.page(1), 1); });
    // The results read one after the other are the reference: running both at once may not change
    // a box or a character.
    EXPECT_EQ(a.get(), first);
    EXPECT_EQ(b.get(), other);
}

// A part of a real scan's page rendered alone has the pixels of the whole render there: the name
// pass renders only the header strip.
TEST(PDFSupport, RendersAPartOfAPageAsTheWholeRenderHasIt)
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "class data set not available";
    const pdf::Document doc = pdf::Document::open(file.readAll());
    const auto page = doc.page(1);
    ASSERT_TRUE(page);
    const QSize pixels = PDFSupport::renderedSize(*page, 3000);
    EXPECT_EQ(pixels.height(), 3000);
    const QImage whole = PDFSupport::renderPage(*page, 3000);
    ASSERT_EQ(whole.size(), pixels);
    // The first part is a full-width strip, 690 of 3000 rows or the top 23 %. The second starts
    // away from every edge, so an offset error in either direction shows.
    for (const QRect part : {QRect(0, 0, pixels.width(), 690), QRect(311, 120, 905, 214)}) {
        const QImage alone = PDFSupport::renderPagePart(*page, part, 3000);
        ASSERT_EQ(alone.size(), part.size());
        EXPECT_TRUE(alone == whole.copy(part)) << part.x() << "," << part.y();
    }
    // Rows 2900 to 3099 run past the 3000 of the render; such a part is refused, not clipped. The
    // same goes for an empty one.
    EXPECT_THROW(PDFSupport::renderPagePart(*page, QRect(0, 2900, 100, 200), 3000), PDFSupportError);
    EXPECT_THROW(PDFSupport::renderPagePart(*page, QRect(), 3000), PDFSupportError);
}

// The class data set: a copier scan with handwriting, read at its printed header.
TEST(PDFSupportOCR, FindsThePrintedHeaderOfARealScan)
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf"));
    QFile truthFile(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    // Both files are needed, so the test is skipped when either is absent.
    if (!file.open(QIODevice::ReadOnly) || !truthFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "class data set not available";
    const QJsonObject pageTruth = QJsonDocument::fromJson(truthFile.readAll())
                                      .object()["scans"].toObject()["scans-a4.pdf"].toObject()["pages"].toArray()[0]
                                      .toObject();
    const QJsonArray label = pageTruth["printed"].toObject()["naam_label"].toArray();
    // The label is stored as left, top, width and height, in fractions of the page like the boxes
    // it is compared with.
    const QRectF naam(label[0].toDouble(), label[1].toDouble(), label[2].toDouble(), label[3].toDouble());

    const pdf::Document doc = pdf::Document::open(file.readAll());
    const auto page = doc.page(0);
    ASSERT_TRUE(page);
    const PDFPageOCR ocr = PDFSupport::recognize(*page, 0);
    const auto line = std::find_if(ocr.boxes.begin(), ocr.boxes.end(),
                                   [](const PDFTextBox& b) { return b.text.startsWith(QStringLiteral("Naam")); });
    ASSERT_NE(line, ocr.boxes.end()) << ocr.text.toStdString();
    EXPECT_NEAR(line->bounds.left(), naam.left(), 0.01);
    // The box covers the line that starts with the label, so it may be larger; grown by 0.005 on
    // each side it has to enclose the label.
    EXPECT_TRUE(line->bounds.adjusted(-0.005, -0.005, 0.005, 0.005).contains(naam));
    EXPECT_TRUE(ocr.text.contains(QStringLiteral("Veenhorst College")));
    // The printed margin line of this paper is at 12.5 % of the width.
    ASSERT_TRUE(ocr.scoreMarginLineX);
    EXPECT_NEAR(*ocr.scoreMarginLineX, 0.125, 3.0 / 640);
}
