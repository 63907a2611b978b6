// Printing to a PDF file: paper, orientation, fitting and centring.
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFPrinting.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/ExportFixtures.h"

#include <QFile>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// Prints into a PDF file and reads it back.
QByteArray printed(const QByteArray& pdf, const QPageLayout& layout, bool grayscale = false)
{
    const QString path = temporaryFile(QByteArray()) + QStringLiteral(".printed.pdf");
    {
        QPdfWriter writer(path);
        writer.setResolution(150);
        writer.setPageLayout(layout);
        PDFPrinting::printPages(*PDFPrinting::openForPrinting(pdf), writer, {}, grayscale);
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PDFPrinting, RefusesBytesWithoutPages)
{
    for (const QByteArray& bytes : {QByteArray("geen pdf"), scanPdf({}).pdf}) {
        try {
            PDFPrinting::openForPrinting(bytes);
            ADD_FAILURE() << "opened";
        } catch (const PDFSupportError& e) {
            EXPECT_EQ(e, PDFSupportError::invalidPDF());
            EXPECT_EQ(e.description(), QStringLiteral("Het PDF-bestand kan niet worden geopend."));
        }
    }
}

TEST(PDFPrinting, JobsGetTheirOwnPaperAndLeaveTheSharedSettings)
{
    const QPageLayout shared(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
    const QPageLayout a3 = PDFPrinting::jobLayout(shared, true);
    EXPECT_EQ(a3.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(a3.fullRect(QPageLayout::Point).width(), 1190.55, 0.5);
    EXPECT_NEAR(a3.fullRect(QPageLayout::Point).height(), 841.89, 0.5);
    const QPageLayout a4 = PDFPrinting::jobLayout(shared, false);
    EXPECT_EQ(a4.orientation(), QPageLayout::Portrait);
    EXPECT_NEAR(a4.fullRect(QPageLayout::Point).width(), 595.28, 0.5);
    EXPECT_NEAR(a4.fullRect(QPageLayout::Point).height(), 841.89, 0.5);
    EXPECT_EQ(shared.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(shared.orientation(), QPageLayout::Portrait);
}

TEST(PDFPrinting, PrintsPagesFittedAndCentred)
{
    // An A3 overprint sheet with one cross, printed on landscape A3.
    PDFOverprintSide side;
    PDFExportMark mark;
    mark.point = QPointF(0.5, 0.5);
    side.left.marks = {mark};
    const QByteArray overprint = PDFSupport::exportA3Overprint({side});
    const QByteArray sheet = printed(overprint, PDFPrinting::jobLayout(QPageLayout(), true));
    const QImage a3 = rasterise(sheet, 0, 1);
    EXPECT_EQ(a3.width(), 1191);
    EXPECT_EQ(a3.height(), 842);
    const QRectF cross = inkBounds(a3, QColor(228, 4, 119), 1, 60);
    EXPECT_NEAR(cross.center().x(), 1190.55 / 4, 3);
    EXPECT_NEAR(cross.center().y(), 841.89 / 2, 3);

    // A landscape page printed on portrait A4 is turned to fill the paper.
    ScanPageSpec landscape;
    landscape.size = QSizeF(841.89, 595.28);
    landscape.block = QRectF(0, 0, 0.5, 1); // the left half of the landscape page
    const QByteArray a4 = printed(scanPdf({landscape}).pdf, PDFPrinting::jobLayout(QPageLayout(), false));
    const QImage page = rasterise(a4, 0, 1);
    EXPECT_EQ(page.width(), 595);
    EXPECT_EQ(page.height(), 842);
    const QRectF block = inkBounds(page, QColor(20, 60, 200), 1, 50);
    EXPECT_NEAR(block.width(), 595, 4);
    EXPECT_NEAR(block.height(), 421, 4);
}

TEST(PDFPrinting, AGreyPrintHasNoColour)
{
    ScanPageSpec spec;
    spec.block = QRectF(0, 0, 1, 0.5);
    const QByteArray pdf = scanPdf({spec}).pdf;
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        const QImage page = rasterise(printed(pdf, PDFPrinting::jobLayout(QPageLayout(), false), grey), 0, 1);
        ASSERT_FALSE(page.isNull());
        int coloured = 0;
        for (int y = 0; y < page.height(); y += 4)
            for (int x = 0; x < page.width(); x += 4) {
                const QColor c = page.pixelColor(x, y);
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 16;
            }
        if (grey)
            EXPECT_EQ(coloured, 0);
        else
            EXPECT_GT(coloured, 1000);
    }
}
