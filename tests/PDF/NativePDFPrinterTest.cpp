// The print job through Qt PrintSupport, printed to a PDF file by a panel that accepts at once.
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/ExportFixtures.h"

#include <QFile>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// Prints into a file instead of showing the panel.
struct FilePanel : PrintPanel {
    QString path;
    bool accept = true;
    int shown = 0;
    QString title;
    void present(const std::shared_ptr<QPrinter>& printer, QWidget*, int, std::function<void(bool)> done) override
    {
        ++shown;
        title = printer->docName();
        printer->setOutputFileName(path);
        done(accept);
    }
};

// Waits for the print jobs started to end.
bool printed() { return QTest::qWaitFor([] { return NativePDFPrinter::runningJobs() == 0; }, 30000); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(NativePDFPrinter, PrintsTheOverprintOnLandscapeA3)
{
    QPrinter& shared = NativePDFPrinter::sharedPrintSettings();
    const QPageLayout before = shared.pageLayout();

    PDFOverprintSide side;
    PDFExportMark mark;
    mark.point = QPointF(0.5, 0.5);
    side.right.marks = {mark};
    FilePanel panel;
    panel.path = temporaryFile(QByteArray()) + QStringLiteral(".printed.pdf");
    NativePDFPrinter::printDocument(PDFSupport::exportA3Overprint({side}), QStringLiteral("4B toets"), true, nullptr, &panel);
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.title, QStringLiteral("4B toets"));
    ASSERT_TRUE(printed());

    const QByteArray printed = readAll(panel.path);
    ASSERT_TRUE(printed.startsWith("%PDF-"));
    const QImage sheet = rasterise(printed, 0, 1);
    EXPECT_NEAR(sheet.width(), 1191, 1);
    EXPECT_NEAR(sheet.height(), 842, 1);
    // Fitted into the printable area and centred: the cross stays near the right half's middle.
    const QRectF cross = inkBounds(sheet, QColor(228, 4, 119), 1, 60);
    EXPECT_NEAR(cross.center().x(), 1190.55 * 0.75, 30);
    EXPECT_NEAR(cross.center().y(), 841.89 / 2, 30);

    EXPECT_EQ(shared.pageLayout(), before); // the shared settings are untouched
}

TEST(NativePDFPrinter, RefusesEmptyDocumentsBeforeThePanelAndPrintsNothingWhenCancelled)
{
    FilePanel panel;
    panel.path = temporaryFile(QByteArray()) + QStringLiteral(".none.pdf");
    EXPECT_THROW(NativePDFPrinter::printDocument(scanPdf({}).pdf, QString(), false, nullptr, &panel), PDFSupportError);
    EXPECT_EQ(panel.shown, 0);

    panel.accept = false;
    NativePDFPrinter::printDocument(a4Scan(1).pdf, QString(), false, nullptr, &panel);
    EXPECT_EQ(panel.shown, 1);
    ASSERT_TRUE(printed());
    EXPECT_FALSE(QFile::exists(panel.path));
}
