// The preview PDF and first-sheet JPEG written into the project file on save.
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/ProjectFile/ProjectDocumentPreview.h"
#include "shared/DocumentPreviewData.h"
#include "tests/support/ExportFixtures.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace zv;
using namespace zv::test;

namespace {

const QColor magenta(228, 4, 119);

// The decoded Base64 of a trailer member, or nothing when the file has none.
std::optional<QByteArray> member(const QByteArray& file, const QByteArray& marker)
{
    const qsizetype at = file.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    const qsizetype end = file.indexOf('"', start);
    return QByteArray::fromBase64(file.mid(start, end - start));
}
std::optional<QByteArray> previewPDF(const QByteArray& file) { return member(file, DocumentPreviewData::pdfMarker); }
std::optional<QByteArray> previewJPEG(const QByteArray& file) { return member(file, DocumentPreviewData::jpegMarker); }

Question question(const QString& number, qint64 maximum)
{
    Question q;
    q.id = QUuid::createUuid();
    q.number = number;
    q.maxPoints = maximum;
    return q;
}

struct PreviewOnSave : ::testing::Test {
    Preferences preferences;
    void SetUp() override { Preferences::setStandardForTesting(&preferences); }
    void TearDown() override { Preferences::setStandardForTesting(nullptr); }

    // A project of one three-page scan, two questions and one student without pages.
    Project project()
    {
        Project p;
        p.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scan.pdf"), a4Scan(3).pdf));
        p.questions = {question(QStringLiteral("1"), 3), question(QStringLiteral("2"), 2)};
        Student s;
        s.id = QUuid::createUuid();
        s.name = QStringLiteral("Daan");
        p.students.append(s);
        return p;
    }
};

// A booklet scan: one sheet, front (left 3, right 0) and back (left 1, right 2).
ScanFile booklet()
{
    ScanFile scan(QUuid::createUuid(), QStringLiteral("boekje.pdf"), a4Scan(4).pdf);
    OverprintSheet sheet;
    sheet.front = {3, 0, std::nullopt, std::nullopt};
    sheet.back = OverprintSide{1, 2, std::nullopt, std::nullopt};
    scan.overprintSheets = QList<OverprintSheet>{sheet};
    return scan;
}

} // namespace

TEST_F(PreviewOnSave, ProjectsWithoutScanPagesHaveNoPreview)
{
    ProjectDocumentPreview preview;
    Project p = project();
    EXPECT_TRUE(previewJPEG(preview.encode(p)));
    ASSERT_TRUE(preview.cachedPreview());

    p.scans[0].removedPageIndices = QSet<qint64>{0, 1, 2};
    const QByteArray removed = preview.encode(p);
    EXPECT_FALSE(previewPDF(removed));
    EXPECT_FALSE(previewJPEG(removed));
    EXPECT_FALSE(preview.cachedPreview());
    EXPECT_TRUE(removed.endsWith("]}") || removed.endsWith("}"));

    p.scans.clear();
    EXPECT_FALSE(previewPDF(preview.encode(p)));
    // A scan whose bytes are no PDF has no pages, so it adds nothing either.
    p.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("kapot.pdf"), QByteArray("%PDF-1.4 kapot")));
    const QByteArray broken = preview.encode(p);
    EXPECT_FALSE(previewPDF(broken));
    EXPECT_FALSE(previewJPEG(broken));
}

TEST_F(PreviewOnSave, BeforeAssignmentThePagesShowAsScanned)
{
    Project p = project();
    p.scans[0].removedPageIndices = QSet<qint64>{1};
    const auto pdf = previewPDF(ProjectDocumentPreview().encode(p));
    ASSERT_TRUE(pdf);
    const pdf::RasterDocument doc(*pdf);
    ASSERT_EQ(doc.pageCount(), 2);
    // The third scan page, as it is.
    EXPECT_GT(countNear(rasterise(*pdf, 1), QRectF(70, 100, 80, 60), QColor::fromHsv(80, 220, 200)), 5000);
}

TEST_F(PreviewOnSave, OnceAStudentHasPagesEveryPageIsCorrectedOnA4)
{
    Project p = project();
    const PageRef first{p.scans[0].id, 0}, second{p.scans[0].id, 1};
    Student& s = p.students[0];
    s.pages = {first, second};
    s.scores = {{QStringLiteral("1"), 2}};
    s.questionPages = {{QStringLiteral("1"), first}};
    s.marks = {ErrorMark::create(QStringLiteral("2"), second, 0.5, 0.5)};
    p.exportOptions = ProjectExportOptions(QStringLiteral("0000FF"), ExamPaperFooterLanguage::dutch);

    const auto pdf = previewPDF(ProjectDocumentPreview().encode(p));
    ASSERT_TRUE(pdf);
    const pdf::RasterDocument doc(*pdf);
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_NEAR(doc.pageSize(2).width(), 595.28, 0.01);
    // The mark in the project's ink on the second page, nothing on the third above its footer.
    EXPECT_GT(countNear(rasterise(*pdf, 1), QRectF(285, 409, 24, 24), QColor(0, 0, 255), 2, 60), 40);
    EXPECT_EQ(countNear(rasterise(*pdf, 2), QRectF(0, 0, 595, 790), QColor(0, 0, 255), 2, 60), 0);
    EXPECT_GT(countNear(rasterise(*pdf, 2), QRectF(0, 790, 595, 51), QColor(0, 0, 255), 2, 90), 10);
    // The score label on the first page.
    EXPECT_GT(countNear(rasterise(*pdf, 0), QRectF(0, 0, 100, 60), QColor(0, 0, 255), 2, 90), 10);
}

TEST_F(PreviewOnSave, BookletScansPreviewTheirSheetSides)
{
    Project p = project();
    p.scans = {booklet()};
    ProjectDocumentPreview preview;
    QByteArray file = preview.encode(p);
    auto pdf = previewPDF(file);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf::RasterDocument(*pdf).pageCount(), 2);
    EXPECT_NEAR(pdf::RasterDocument(*pdf).pageSize(0).width(), 1190.55, 0.01);
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), temporaryFile(*pdf)}).exitCode, 0);
    // The first sheet's front, as one landscape image of at most 1600 pixels.
    auto jpeg = previewJPEG(file);
    ASSERT_TRUE(jpeg);
    QImage image = QImage::fromData(*jpeg, "JPEG");
    EXPECT_EQ(image.width(), 1600);
    EXPECT_NEAR(image.height(), 1600 / 1.4142, 2);

    // A side whose left page is removed shows only its right half; the first-sheet image then
    // shows the first page alone.
    p.scans[0].removedPageIndices = QSet<qint64>{3};
    file = preview.encode(p);
    pdf = previewPDF(file);
    ASSERT_TRUE(pdf);
    const QImage front = rasterise(*pdf, 0, 1);
    EXPECT_EQ(countNear(front, QRectF(0, 0, 595, 841), QColor(235, 235, 235), 1, 6), 0);
    EXPECT_GT(countNear(front, QRectF(595.28, 0, 595, 841), QColor(235, 235, 235), 1, 12), 100000);
    jpeg = previewJPEG(file);
    ASSERT_TRUE(jpeg);
    image = QImage::fromData(*jpeg, "JPEG");
    EXPECT_EQ(image.height(), 1600);
    EXPECT_NEAR(image.width(), 1600 / 1.4142, 2);
}

TEST_F(PreviewOnSave, TheFirstSheetImageIsCachedWhileTheScanIsUnchanged)
{
    ProjectDocumentPreview preview;
    Project p = project();
    preview.encode(p);
    const auto cached = preview.cachedPreview();
    ASSERT_TRUE(cached && cached->jpeg);
    const char* rendered = cached->jpeg->constData();

    p.students[0].name = QStringLiteral("Anders");
    p.scans[0].name = QStringLiteral("hernoemd.pdf");
    preview.encode(p);
    EXPECT_EQ(preview.cachedPreview()->jpeg->constData(), rendered); // not rendered again

    p.scans[0].removedPageIndices = QSet<qint64>{2};
    preview.encode(p);
    EXPECT_NE(preview.cachedPreview()->jpeg->constData(), rendered);
    EXPECT_EQ(preview.cachedPreview()->scan.removedPageIndices, p.scans[0].removedPageIndices);
}

// A save after one new mark draws the pages of that mark alone and writes the bytes a save of
// a fresh document writes; the file on disk holds the same bytes.
TEST_F(PreviewOnSave, ASaveAfterAMarkDrawsItsPageAloneAndWritesWhatAFullSaveWrites)
{
    Project p = project();
    const PageRef first{p.scans[0].id, 0}, second{p.scans[0].id, 1};
    p.students[0].pages = {first, second};
    p.students[0].marks = {ErrorMark::create(QStringLiteral("1"), first, 0.3, 0.3)};
    ProjectDocumentPreview preview;
    const QByteArray before = preview.encode(p);
    EXPECT_EQ(preview.pagesDrawnByLastSave(), 3);

    p.students[0].marks.append(ErrorMark::create(QStringLiteral("2"), second, 0.5, 0.5));
    const QByteArray after = preview.encode(p);
    EXPECT_EQ(preview.pagesDrawnByLastSave(), 1);
    ProjectDocumentPreview fresh;
    EXPECT_EQ(after, fresh.encode(p));
    EXPECT_EQ(fresh.pagesDrawnByLastSave(), 3);
    EXPECT_NE(previewPDF(after), previewPDF(before));
    EXPECT_GT(countNear(rasterise(*previewPDF(after), 1), QRectF(285, 409, 24, 24), magenta, 2, 60), 40);
    EXPECT_EQ(preview.encode(p), after);
    EXPECT_EQ(preview.pagesDrawnByLastSave(), 0);

    MarkingDocument doc;
    doc.project = p;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("klas.zervik"));
    doc.writeToFile(path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), doc.fileContents());
}

TEST_F(PreviewOnSave, APageWithoutPreviewLeavesThePDFOutAndSaves)
{
    // The second page has an empty crop box, so no A4 page can be made of it.
    ScanPageSpec good, flat;
    flat.cropBox = QRectF(0, 0, 595.28, 0);
    MarkingDocument doc;
    doc.project = project();
    doc.project.scans = {ScanFile(QUuid::createUuid(), QStringLiteral("scan.pdf"), scanPdf({good, flat}).pdf)};
    doc.project.students[0].pages = {PageRef{doc.project.scans[0].id, 0}, PageRef{doc.project.scans[0].id, 1}};

    QByteArray file;
    ASSERT_NO_THROW(file = doc.fileContents());
    EXPECT_FALSE(previewPDF(file));
    EXPECT_TRUE(previewJPEG(file)); // the first sheet still renders
    const MarkingDocument reread = MarkingDocument::fromData(file, preferences);
    EXPECT_EQ(reread.project.students[0].pages, doc.project.students[0].pages);
    EXPECT_EQ(reread.project.scans[0].pageCount(), 2);
}

TEST_F(PreviewOnSave, SavesOffTheUIThread)
{
    Project p = project();
    p.students[0].pages = {PageRef{p.scans[0].id, 0}};
    p.students[0].marks = {ErrorMark::create(QStringLiteral("1"), PageRef{p.scans[0].id, 0}, 0.3, 0.3)};
    p.students[0].marks[0].comment = QStringLiteral("Zie $x^2$");
    const QByteArray here = ProjectDocumentPreview().encode(p);
    QByteArray there;
    std::thread([&] { there = ProjectDocumentPreview().encode(p); }).join();
    EXPECT_EQ(there, here);
    EXPECT_TRUE(previewPDF(there));
}
