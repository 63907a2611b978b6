#include "Zervikon/Recognition/LocalQuestionMarginLabels_p.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/PDF/PDFSupport.h"

#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace {

const QList<QString> classQuestions{"1", "2a", "2b", "3", "4a", "4b", "5", "6"};

// An answer sheet as the 2000-pixel render of a scan: grey paper, light printed rules every 58
// pixels, a printed margin line at x 177 (0.125), writing right of it, and `draw` on top.
QImage ruledSheet(const std::function<void(QPainter&)>& draw)
{
    QImage image(1414, 2000, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(150, 150, 150), 3));
    for (int y = 300; y < 1950; y += 58)
        painter.drawLine(20, y, 1394, y + 6); // a little skewed, as scanned
    painter.drawLine(177, 260, 179, 1960);
    painter.setPen(QPen(QColor(30, 40, 120), 3));
    for (int row = 0; row < 4; ++row)
        painter.drawLine(240, 340 + 116 * row, 700, 345 + 116 * row);
    draw(painter);
    painter.end();
    return image;
}

void writeLabel(QPainter& painter, const QString& text, QPointF baseline)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(QColor(30, 40, 120));
    painter.drawText(baseline, text);
}

const QRectF marginZone(0.012, 0.136, 0.125 - 0.004 - 0.012, 0.97 - 0.136);

QRectF pieceOnPage(const MarginInk& ink, const QRect& piece)
{
    const double w = ink.image.width(), h = ink.image.height();
    return QRectF(ink.bounds.left() + piece.left() / w * ink.bounds.width(),
                  ink.bounds.top() + piece.top() / h * ink.bounds.height(), piece.width() / w * ink.bounds.width(),
                  piece.height() / h * ink.bounds.height());
}

QJsonObject marginTruth()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// The pieces of writing left of the margin line: one per label, top to bottom, without the printed
// rules, the margin line, a speck of dust or a ring drawn round a label; nothing on a bare margin.
TEST(LocalQuestionMarginLabels, PiecesOfWritingInTheMargin)
{
    const QImage sheet = ruledSheet([](QPainter& p) {
        writeLabel(p, QStringLiteral("1"), QPointF(70, 350));
        writeLabel(p, QStringLiteral("2a"), QPointF(60, 640));
        writeLabel(p, QStringLiteral("3."), QPointF(60, 1100));
        p.setPen(QPen(QColor(30, 40, 120), 2));
        p.drawEllipse(QRectF(48, 1405, 62, 46)); // a ring round "4b"
        writeLabel(p, QStringLiteral("4b"), QPointF(60, 1440));
        p.fillRect(QRectF(120, 900, 3, 3), QColor(60, 60, 60)); // dust
    });
    const MarginInk ink = marginInk(sheet, marginZone);
    ASSERT_EQ(ink.pieces.size(), 4);
    const QList<double> baselines{350, 640, 1100, 1440};
    for (qsizetype i = 0; i < 4; ++i) {
        const QRectF piece = pieceOnPage(ink, ink.pieces[i]);
        EXPECT_NEAR(piece.bottom(), baselines[i] / 2000, 0.004) << i;
        EXPECT_LT(piece.height(), 0.02) << i << ": the label alone, without a rule or a ring";
        EXPECT_LT(piece.right(), 0.125) << i;
    }
    // The printed lines are painted over: no dark run across the margin is left.
    for (int y = 0; y < ink.image.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < ink.image.width(); ++x) {
            run = ink.image.constScanLine(y)[x] < 180 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        ASSERT_LT(longest, 40) << "row " << y;
    }

    EXPECT_TRUE(marginInk(ruledSheet([](QPainter&) {}), marginZone).pieces.isEmpty()) << "printed lines alone";
    EXPECT_TRUE(marginInk(QImage(), marginZone).pieces.isEmpty());
    EXPECT_TRUE(marginInk(sheet, QRectF(2, 2, 0.1, 0.1)).pieces.isEmpty()) << "a zone off the page";
}

// Each piece is read as the label it shows, surely when it is plain, and as nothing it is not.
TEST(LocalQuestionMarginLabels, PiecesReadAsTheQuestionsLabels)
{
    const QImage sheet = ruledSheet([](QPainter& p) {
        writeLabel(p, QStringLiteral("2b"), QPointF(60, 640));
        writeLabel(p, QStringLiteral("5)"), QPointF(60, 1100));
        p.setPen(QPen(QColor(30, 40, 120), 3));
        p.drawLine(50, 1380, 110, 1395); // a stroke that is no label
        p.drawLine(110, 1395, 60, 1410);
    });
    const MarginInk ink = marginInk(sheet, marginZone);
    ASSERT_EQ(ink.pieces.size(), 3);
    const QList<PDFTextBox> b = readMarginPiece(ink, ink.pieces[0], classQuestions);
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(b.first().text, "2b");
    EXPECT_GE(b.first().confidence, 0.88f);
    EXPECT_EQ(b.first().bounds, pieceOnPage(ink, ink.pieces[0]));
    const QList<PDFTextBox> five = readMarginPiece(ink, ink.pieces[1], classQuestions);
    ASSERT_FALSE(five.isEmpty());
    EXPECT_EQ(five.first().text, "5") << "the bracket is no part of the label";
    // A piece that reads as no label is still a label's place: offered as every label, weakly.
    const QList<PDFTextBox> stroke = readMarginPiece(ink, ink.pieces[2], classQuestions);
    QSet<QString> offered;
    for (const PDFTextBox& box : stroke) {
        EXPECT_LT(box.confidence, 0.88f) << box.text.toStdString();
        offered.insert(box.text);
    }
    if (!stroke.isEmpty() && stroke.first().confidence <= 0.5f) {
        EXPECT_EQ(offered, QSet<QString>(classQuestions.cbegin(), classQuestions.cend()));
    }

    EXPECT_TRUE(readMarginPiece(ink, ink.pieces[0], {"7", "8"}).isEmpty() ||
                readMarginPiece(ink, ink.pieces[0], {"7", "8"}).first().confidence < 0.88f)
        << "a label that is not asked for";
    EXPECT_TRUE(readMarginPiece(ink, QRect(), classQuestions).isEmpty());
    EXPECT_TRUE(readMarginPiece(ink, QRect(-5, -5, 20, 20), classQuestions).isEmpty()) << "off the image";
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)readMarginPiece(ink, ink.pieces[0], classQuestions, stopped.get_token()), CancellationError);
}

// On the class's first four pupils: every label written in the margin is a piece, and what reads as
// a label with some confidence reads right.
TEST(LocalQuestionMarginLabels, TheClassMarginLabels)
{
    const QJsonObject truth = marginTruth();
    QFile scans(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf"));
    ASSERT_TRUE(!truth.isEmpty() && scans.open(QIODevice::ReadOnly));
    const pdf::Document document = pdf::Document::open(scans.readAll());
    const QJsonArray pages = truth["scans"]["scans-a4.pdf"]["pages"].toArray();
    int labels = 0, found = 0, read = 0, wrong = 0;
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        const Page page = prepare(PageRef{QUuid::createUuid(), index}, document, QList<PDFTextBox>{}, true);
        if (!page.hasBodyWork) {
            EXPECT_TRUE(pages[index]["labels"].toArray().isEmpty()) << "a sheet left empty";
            continue;
        }
        ASSERT_TRUE(page.margin);
        const QImage full = PDFSupport::renderPage(*document.page(index), 2000);
        const MarginInk ink = marginInk(full, QRectF(0.012, page.bodyTop - 0.009, *page.margin - 0.016,
                                                      0.97 - page.bodyTop + 0.009));
        for (const QJsonValue& label : pages[index]["labels"].toArray()) {
            ++labels;
            const QJsonArray r = label["rect"].toArray();
            const QRectF rect = QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble())
                                    .adjusted(-0.01, -0.01, 0.01, 0.01);
            const auto piece = std::find_if(ink.pieces.cbegin(), ink.pieces.cend(),
                                            [&](const QRect& p) { return rect.contains(pieceOnPage(ink, p).center()); });
            if (piece == ink.pieces.cend())
                continue;
            ++found;
            // Read by itself: above the confidence of a piece offered as every label.
            const QList<PDFTextBox> boxes = readMarginPiece(ink, *piece, classQuestions);
            ASSERT_FALSE(boxes.isEmpty());
            if (boxes.first().confidence <= 0.5f)
                continue;
            ++read;
            wrong += !std::any_of(boxes.cbegin(), boxes.cend(), [&](const PDFTextBox& b) {
                return b.text == label["label"].toString() && b.confidence > 0.5f;
            });
        }
        EXPECT_EQ(ink.pieces.size(), pages[index]["labels"].toArray().size()) << "no piece beside the labels";
    }
    EXPECT_EQ(found, labels);
    EXPECT_GE(2 * read, labels) << read << " of " << labels << " read";
    EXPECT_EQ(wrong, 0);
}
