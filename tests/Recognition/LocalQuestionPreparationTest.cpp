#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace {

// One scanned A4 page drawn by `draw` on a 1414 × 2000 sheet of paper.
QByteArray drawnScan(const std::function<void(QPainter&)>& draw)
{
    QImage image(1414, 2000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return test::scannedPages({image});
}

Page preparedScan(const QByteArray& pdf, const std::optional<QList<PDFTextBox>>& boxes,
                  std::optional<bool> front = std::nullopt)
{
    return prepare(PageRef{QUuid::createUuid(), 0}, pdf::Document::open(pdf), boxes, front);
}

PDFTextBox bodyLine(const QString& text, float confidence, double y = 0.5)
{
    return PDFTextBox{text, confidence, QRectF(0.3, y, 0.2, 0.02)};
}

// Handwriting-like strokes in the body, away from the margin.
void scribble(QPainter& painter)
{
    painter.setPen(QPen(Qt::black, 4));
    for (int row = 0; row < 6; ++row)
        painter.drawLine(400, 600 + 90 * row, 900, 620 + 90 * row);
}

QJsonObject preparationTruth()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

TEST(LocalQuestionPreparation, PagesWithoutWork)
{
    const QByteArray blank = drawnScan([](QPainter&) {});
    const PDFTextBox header{"Naam: Sem Bakker", 0.9f, QRectF(0.3, 0.07, 0.3, 0.02)};
    struct Case {
        const char* name;
        QList<PDFTextBox> boxes;
        std::optional<bool> front;
        double bodyTop;
    };
    const QList<Case> cases = {
        {"nothing known", {}, std::nullopt, 0.042},
        {"a sheet front", {}, true, 0.145},
        {"a printed header on a back", {header}, false, 0.145},
        {"not a front", {}, false, 0.042},
        {"a faint line", {bodyLine("12", 0.44f)}, std::nullopt, 0.042},
        {"one character", {bodyLine("x", 0.9f)}, std::nullopt, 0.042},
        {"a narrow box", {PDFTextBox{"12", 0.9f, QRectF(0.3, 0.5, 0.011, 0.02)}}, std::nullopt, 0.042},
        {"below the body", {bodyLine("12", 0.9f, 0.97)}, std::nullopt, 0.042},
    };
    for (const Case& c : cases) {
        const Page page = preparedScan(blank, c.boxes, c.front);
        EXPECT_FALSE(page.hasBodyWork) << c.name;
        EXPECT_DOUBLE_EQ(page.bodyTop, c.bodyTop) << c.name;
        EXPECT_EQ(page.answerLines, c.boxes) << c.name;
        EXPECT_TRUE(page.strips.isEmpty() && page.labels.isEmpty() && page.tiles.isEmpty() && page.tileSheets.isEmpty());
        EXPECT_FALSE(page.margin || page.columnSplit);
        EXPECT_EQ(page.image.size(), QSize(692, 980)) << "the reduced copy of the 1414 × 2000 render";
    }
    // Printed rules alone are no work: a full-height margin line and horizontal rules.
    const QByteArray ruled = drawnScan([](QPainter& p) {
        p.setPen(QPen(Qt::black, 5));
        p.drawLine(180, 0, 180, 2000);
        for (int y = 320; y < 1900; y += 66)
            p.drawLine(0, y, 1414, y);
    });
    EXPECT_FALSE(preparedScan(ruled, QList<PDFTextBox>{}).hasBodyWork);
}

TEST(LocalQuestionPreparation, PagesWithWork)
{
    const QByteArray blank = drawnScan([](QPainter&) {});
    EXPECT_TRUE(preparedScan(blank, QList<PDFTextBox>{bodyLine("12", 0.45f)}).hasBodyWork) << "text alone";

    const QByteArray written = drawnScan(scribble);
    const Page plain = preparedScan(written, QList<PDFTextBox>{});
    ASSERT_TRUE(plain.hasBodyWork) << "ink alone";
    EXPECT_FALSE(plain.margin);
    EXPECT_FALSE(plain.columnSplit);
    ASSERT_EQ(plain.strips.size(), 2);
    EXPECT_EQ(plain.strips[0].id, "A");
    EXPECT_EQ(plain.strips[1].id, "B");
    // 0.02 to 0.36 wide, widened to whole pixels of the 1414-pixel render.
    EXPECT_NEAR(plain.strips[0].bounds.left(), 28.0 / 1414, 1e-12);
    EXPECT_NEAR(plain.strips[0].bounds.right(), 510.0 / 1414, 1e-12);
    EXPECT_NEAR(plain.strips[0].bounds.top(), std::floor((0.042 - 0.009) * 2000) / 2000, 1e-12);
    EXPECT_NEAR(plain.strips[1].bounds.top(), 0.5, 1e-12);
    EXPECT_NEAR(plain.strips[1].bounds.bottom(), 0.97, 1e-12);

    // A printed score-margin line at x 0.1: the first strip column runs from 0 to 0.22.
    const QByteArray margined = drawnScan([](QPainter& p) {
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(141, 200, 141, 1900);
        scribble(p);
    });
    const Page withMargin = preparedScan(margined, QList<PDFTextBox>{});
    ASSERT_TRUE(withMargin.margin);
    EXPECT_NEAR(*withMargin.margin, 0.1, 0.004);
    ASSERT_FALSE(withMargin.strips.isEmpty());
    EXPECT_DOUBLE_EQ(withMargin.strips[0].bounds.left(), 0);
    EXPECT_NEAR(withMargin.strips[0].bounds.right(), *withMargin.margin + 0.12, 0.001);
}

// Beside a printed margin line, with the questions known, the labels are the pieces of writing in the
// margin read one by one; the strips are still cut for a model reader.
TEST(LocalQuestionPreparation, LabelsInTheMarginBesideTheLine)
{
    const QByteArray margined = drawnScan([](QPainter& p) {
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(177, 200, 177, 1900);
        scribble(p);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        p.setFont(font);
        p.setPen(QColor(30, 40, 120));
        p.drawText(QPointF(60, 640), QStringLiteral("2a"));
        p.drawText(QPointF(60, 1100), QStringLiteral("3"));
    });
    const Page page = prepare(PageRef{QUuid::createUuid(), 0}, pdf::Document::open(margined), QList<PDFTextBox>{},
                              std::nullopt, {"1", "2a", "2b", "3"});
    ASSERT_TRUE(page.margin);
    EXPECT_EQ(page.strips.size(), 2);
    QList<QString> read;
    for (const PDFTextBox& box : page.labels)
        if (box.confidence >= 0.88f)
            read.append(box.text);
    EXPECT_EQ(read, (QList<QString>{"2a", "3"}));
    ASSERT_FALSE(page.labels.isEmpty());
    EXPECT_NEAR(page.labels.first().bounds.bottom(), 0.32, 0.004);
    EXPECT_LT(page.labels.first().bounds.right(), *page.margin);
}

TEST(LocalQuestionPreparation, MissingPagesAndCancellation)
{
    const QByteArray blank = drawnScan([](QPainter&) {});
    try {
        (void)prepare(PageRef{QUuid::createUuid(), 3}, pdf::Document::open(blank), QList<PDFTextBox>{}, std::nullopt);
        FAIL() << "no page 3";
    } catch (const PDFSupportError& error) {
        EXPECT_EQ(error, PDFSupportError::pageUnavailable(3));
    }
    EXPECT_THROW((void)prepare(PageRef{QUuid::createUuid(), -1}, pdf::Document::open(blank), {}, {}), PDFSupportError);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)prepare(PageRef{QUuid::createUuid(), 0}, pdf::Document::open(blank), {}, {}, {}, stopped.get_token()),
                 CancellationError);
}

// The class's answer sheets: the margin line at x 0.125 and the body below the heavy rule at y 0.134,
// on the A4 scans and on the booklet's logical pages.
TEST(LocalQuestionPreparation, ClassAnswerSheets)
{
    const QJsonObject truth = preparationTruth();
    ASSERT_FALSE(truth.isEmpty());
    QFile a4File(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf"));
    QFile bookletFile(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a3-booklet.pdf"));
    ASSERT_TRUE(a4File.open(QIODevice::ReadOnly) && bookletFile.open(QIODevice::ReadOnly));
    const pdf::Document a4 = pdf::Document::open(a4File.readAll());
    const ScanFile booklet = BookletSupport::importScan(QStringLiteral("scans-a3-booklet.pdf"), bookletFile.readAll());
    const pdf::Document logical = pdf::Document::open(booklet.data());

    struct Sample {
        const pdf::Document* document;
        QString file;
        int index;
    };
    const QList<Sample> samples = {{&a4, "scans-a4.pdf", 0},
                                   {&a4, "scans-a4.pdf", 1},
                                   {&logical, "scans-a3-booklet.pdf", 0},
                                   {&logical, "scans-a3-booklet.pdf", 1}};
    int labels = 0, level = 0, tiled = 0;
    for (const Sample& s : samples) {
        SCOPED_TRACE(QStringLiteral("%1 page %2").arg(s.file).arg(s.index).toStdString());
        const QJsonObject entry = truth.value("scans").toObject().value(s.file).toObject().value("pages").toArray()[s.index].toObject();
        // As a recognition group prepares it: with the text the recognition run stored for the page,
        // and known as a sheet front once the printed name field has been found there.
        const auto pdfPage = s.document->page(s.index);
        ASSERT_TRUE(pdfPage);
        const QList<PDFTextBox> stored = PDFSupport::recognize(*pdfPage, s.index).boxes;
        const bool printedHeader = entry.value("name_field").isArray();
        const Page page = prepare(PageRef{QUuid::createUuid(), s.index}, *s.document, stored,
                                  printedHeader ? std::optional(true) : std::nullopt);
        EXPECT_TRUE(page.hasBodyWork);
        EXPECT_DOUBLE_EQ(page.bodyTop, printedHeader ? 0.145 : 0.042);
        if (printedHeader) {
            EXPECT_GT(page.bodyTop, 0.134) << "below the heavy rule";
        }
        ASSERT_TRUE(page.margin);
        EXPECT_NEAR(*page.margin, 0.125, 0.012) << "printed at 0.125, shifted up to 2 mm";
        EXPECT_FALSE(page.columnSplit) << "one column of answer lines";
        EXPECT_EQ(page.strips.size(), 2);
        EXPECT_FALSE(page.tiles.isEmpty());
        // The labels written in the margin have tiles at their height, nearly all of them inside a
        // tile. Not every one: a label the strip reading misses has only the ink blobs, and a label
        // read together with its answer as one wide box has its tile at that box's middle.
        for (const QJsonValue& label : entry.value("labels").toArray()) {
            const QJsonArray r = label.toObject().value("rect").toArray();
            const QPointF centre(r[0].toDouble() + r[2].toDouble() / 2, r[1].toDouble() + r[3].toDouble() / 2);
            ++labels;
            level += std::any_of(page.tiles.cbegin(), page.tiles.cend(), [&](const Tile& t) {
                return centre.y() >= t.crop.top() && centre.y() <= t.crop.bottom();
            });
            tiled += std::any_of(page.tiles.cbegin(), page.tiles.cend(), [&](const Tile& t) { return t.crop.contains(centre); });
        }
    }
    EXPECT_GE(level, labels - 2) << "of " << labels << " labels";
    EXPECT_GE(4 * tiled, 3 * labels) << tiled << " of " << labels << " labels";
}

// The printed paper alone (rules, the margin line, the copier's streak) is no work: the second sheet
// of a pupil who wrote only the header, judged by its ink.
TEST(LocalQuestionPreparation, ClassEmptySheetByInk)
{
    QFile a4File(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf"));
    ASSERT_TRUE(a4File.open(QIODevice::ReadOnly));
    const pdf::Document a4 = pdf::Document::open(a4File.readAll());
    EXPECT_FALSE(prepare(PageRef{QUuid::createUuid(), 7}, a4, QList<PDFTextBox>{}, true).hasBodyWork);
    EXPECT_TRUE(prepare(PageRef{QUuid::createUuid(), 6}, a4, QList<PDFTextBox>{}, true).hasBodyWork);
}
