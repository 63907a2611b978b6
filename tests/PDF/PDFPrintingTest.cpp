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
        // The inner block destroys the writer before the file is read back, so the bytes are those
        // of a finished document.
        QPdfWriter writer(path);
        writer.setResolution(150);
        writer.setPageLayout(layout);
        // The opened document is a temporary; it lives until the end of this statement, which
        // covers the whole print.
        PDFPrinting::printPages(*PDFPrinting::openForPrinting(pdf), writer, {}, grayscale);
    }
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which then show up as a failure in the
    // calling test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PDFPrinting, RefusesBytesWithoutPages)
{
    // Two ways to have no pages: bytes that are no PDF at all, and a fixture built from an empty
    // page list. Both must end in the same error.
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
    // Differs from both expected jobs in paper size, and from the A3 job in orientation too, so a
    // setting carried over from it would show.
    const QPageLayout shared(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
    const QPageLayout a3 = PDFPrinting::jobLayout(shared, true);
    EXPECT_EQ(a3.orientation(), QPageLayout::Landscape);
    // fullRect() follows the orientation and ignores the margins. The tolerance of 0.5 admits a
    // paper size in whole points, such as 1191 for 1190.55.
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
    // The middle of the left half of the sheet: a quarter of the A3 width, 297.6 points, and half
    // its height, 420.9.
    mark.point = QPointF(0.5, 0.5);
    side.left.marks = {mark};
    const QByteArray overprint = PDFSupport::exportA3Overprint({side});
    const QByteArray sheet = printed(overprint, PDFPrinting::jobLayout(QPageLayout(), true));
    // One pixel per point, so 1190.55 by 841.89 points become 1191 by 842 pixels.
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
    // The block is 421 by 595 points on the landscape page and 595 by 421 once turned. Shrunk to
    // fit without turning it would be 298 by 421, so the width is what proves the turn.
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
        // A null image would skip the loops below and let the grey run pass with a count of 0.
        ASSERT_FALSE(page.isNull());
        int coloured = 0;
        for (int y = 0; y < page.height(); y += 4)
            for (int x = 0; x < page.width(); x += 4) {
                const QColor c = page.pixelColor(x, y);
                // A pixel counts as coloured when its channels lie more than 16 apart. The colour
                // run shows that this measure does find the block.
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 16;
            }
        if (grey)
            EXPECT_EQ(coloured, 0);
        else
            EXPECT_GT(coloured, 1000);
    }
}

// The pages of a job as the panel asks them: its range (numbers beyond the document dropped), last
// page first, and the copies a file gets, collated or page by page.
TEST(PDFPrinting, PrintsThePagesAskedInTheOrderAsked)
{
    const auto ranges = [](std::initializer_list<std::pair<int, int>> spans) {
        QPageRanges r;
        // Ranges hold page numbers from 1, while the expected sequences hold indexes from 0: pages
        // 2 to 3 become {1, 2}.
        for (const auto& [from, to] : spans)
            r.addRange(from, to);
        return r;
    };
    // The request lists its ranges, whether to reverse, the number of copies and whether to
    // collate. With withCopies false the sequence holds one copy, whatever number the request
    // asks.
    struct Case {
        const char* what;
        PDFPrinting::PrintRequest request;
        bool withCopies;
        QList<int> pages;
    };
    // With five pages, "4 to 9" keeps 4 and 5. No range at all means every page, but a range
    // wholly beyond the end gives nothing rather than falling back to all. Uncollated copies
    // repeat each page in place, after the reversal: {2, 2, 1, 1}.
    const QList<Case> cases{
        {"all", {}, true, {0, 1, 2, 3, 4}},
        {"2 to 3", {ranges({{2, 3}}), false, 1, true}, true, {1, 2}},
        {"2 to 3, reversed", {ranges({{2, 3}}), true, 1, true}, true, {2, 1}},
        {"1 and 4 to 9", {ranges({{1, 1}, {4, 9}}), false, 1, true}, true, {0, 3, 4}},
        {"beyond the last", {ranges({{7, 8}}), false, 1, true}, true, {}},
        {"all reversed", {{}, true, 1, true}, true, {4, 3, 2, 1, 0}},
        {"2 copies collated", {ranges({{2, 3}}), false, 2, true}, true, {1, 2, 1, 2}},
        {"2 copies page by page", {ranges({{2, 3}}), true, 2, false}, true, {2, 2, 1, 1}},
        {"copies left to the printer", {ranges({{2, 3}}), false, 3, true}, false, {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PDFPrinting::printSequence(5, c.request, c.withCopies), c.pages) << c.what;
}
