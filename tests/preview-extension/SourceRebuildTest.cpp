// Rebuilding a preview PDF from the scans in a project file: project files from the app's writer
// (no trailer, removed pages, A3 booklets) and hand-written ones at the edges of the limits.
#include "preview-extension/LegacyProjectPreview.h"
#include "tests/preview-extension/PreviewExpectations.h"
#include "tests/support/DamagedInputs.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreviewFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Linking/BookletSupport.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using LP::Invalid;

namespace {

// The displayed page sizes of a PDF.
QList<QSizeF> rebuiltPageSizes(const QByteArray& pdf)
{
    // QSizeF compares almost exactly, so both sides are rounded to hundredths before the tests
    // hold them against literals: a width of 841.8898 becomes 84189 / 100 = 841.89. A PDF that
    // validatedPDF refuses throws here and fails the calling test.
    const auto document = LP::validatedPDF(pdf, LP::Limits::standard);
    QList<QSizeF> sizes;
    for (qint64 i = 0; i < document->pageCount(); ++i) {
        const QSizeF size = LP::displayedSize(*document, i, LP::Limits::standard);
        sizes.append(QSizeF(qRound(size.width() * 100) / 100.0, qRound(size.height() * 100) / 100.0));
    }
    return sizes;
}

// Two A4 portrait pages side by side: 2 * 595.28 = 1190.56 wide and 841.89 high, already rounded
// the way rebuiltPageSizes rounds.
QSizeF a3Side() { return QSizeF(1190.56, 841.89); }

// A project of one scan written by the app, without the trailer.
Project oneScanProject(const QByteArray& pdf)
{
    Project project = classProject();
    project.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scan.pdf"), pdf));
    return project;
}

} // namespace

TEST(PreviewRebuild, ProjectsFromTheAppsWriter)
{
    PreviewFiles files;
    // The three widths differ so that the sizes alone tell which pages came through, and in which
    // order.
    const QByteArray scan = blankPages({QSizeF(500, 800), QSizeF(510, 800), QSizeF(520, 800)});

    // One scan as it is: its bytes, no drawing.
    Project project = oneScanProject(scan);
    const LP::Preview original = LP::sourcePDF(files.write(encoded(project)), LP::Limits::standard);
    EXPECT_EQ(original.origin, LP::Origin::originalSource);
    EXPECT_EQ(original.data, scan);
    EXPECT_EQ(original.pageCount, 3);
    EXPECT_EQ(original.size, QSizeF(500, 800));

    // A removed page is left out.
    project.scans[0].removedPageIndices = QSet<qint64>{1};
    // Indices count from 0, so removing 1 drops the page 510 wide. The file can no longer be
    // passed on as it is, which is why the origin changes along with the page count.
    const LP::Preview retained = LP::sourcePDF(files.write(encoded(project)), LP::Limits::standard);
    EXPECT_EQ(retained.origin, LP::Origin::retainedSource);
    EXPECT_EQ(retained.pageCount, 2);
    EXPECT_EQ(rebuiltPageSizes(retained.data), (QList<QSizeF>{QSizeF(500, 800), QSizeF(520, 800)}));

    // An imported A3 booklet comes back as its sheet sides, beside a plain scan.
    const QByteArray spreads = spreadPages({{ExamPage{}, ExamPage{}}, {ExamPage{}, ExamPage{}}}, false);
    Project booklet = oneScanProject(scan);
    booklet.scans.append(BookletSupport::importScan(QStringLiteral("boekje.pdf"), spreads));
    // Without sheets from the import the booklet would take another path, and the checks below
    // would say nothing about sheet sides.
    ASSERT_TRUE(booklet.scans[1].overprintSheets);
    const LP::Preview sides = LP::sourcePDF(files.write(encoded(booklet)), LP::Limits::standard);
    // One scan with sheets is enough for this origin, although the first scan is plain. The pages
    // follow the order of the scans: three of the plain scan, then two sides.
    EXPECT_EQ(sides.origin, LP::Origin::reconstructedSource);
    EXPECT_EQ(rebuiltPageSizes(sides.data),
              (QList<QSizeF>{QSizeF(500, 800), QSizeF(510, 800), QSizeF(520, 800), a3Side(), a3Side()}));
}

TEST(PreviewRebuild, SheetSidesHoldTheirPagesAndRemovedHalvesStayWhite)
{
    PreviewFiles files;
    // Pages 0 to 3, each with a block of its own colour at the top left; one sheet, front (3, 0)
    // and back (1, 2).
    const QByteArray pdf = a4Scan(4).pdf;
    // Hues 0, 40, 80 and 120 for pages 0 to 3. They have to agree with the block colours a4Scan
    // draws, since the counts below look for exactly these.
    auto colour = [](int page) { return QColor::fromHsv((40 * page) % 360, 220, 200); };
    // The four numbers run front left, front right, back left, back right.
    const QByteArray sheets = overprintSheetsJson({{3, 0, 1, 2}});
    // The block starts at a tenth of the page and covers 0.3 of its width and 0.2 of its height.
    // Taking 10 points off each edge keeps blurred borders out of the count: about 158.6 by 148.4
    // points remain.
    const QRectF leftBlock(0.1 * 595.28 + 10, 0.1 * 841.89 + 10, 0.3 * 595.28 - 20, 0.2 * 841.89 - 20);
    // The right half of a side is the same page moved over by one A4 width.
    const QRectF rightBlock = leftBlock.translated(595.28, 0);

    const LP::Preview whole = LP::sourcePDF(files.write(previewProjectJson({{pdf, {}, {}, sheets}})), LP::Limits::standard);
    EXPECT_EQ(whole.origin, LP::Origin::reconstructedSource);
    EXPECT_EQ(rebuiltPageSizes(whole.data), (QList<QSizeF>{a3Side(), a3Side()}));
    const QImage front = rasterise(whole.data, 0, 1);
    // Drawn at scale 1 a point is a pixel, so an area in points can be held against a pixel count.
    // Here it is about 23530, of which at least nine tenths must have the page's colour.
    const double area = leftBlock.width() * leftBlock.height();
    EXPECT_GT(countNear(front, leftBlock, colour(3), 1), 0.9 * area);
    EXPECT_GT(countNear(front, rightBlock, colour(0), 1), 0.9 * area);
    const QImage back = rasterise(whole.data, 1, 1);
    EXPECT_GT(countNear(back, leftBlock, colour(1), 1), 0.9 * area);
    EXPECT_GT(countNear(back, rightBlock, colour(2), 1), 0.9 * area);

    // Page 0 removed: its half is white. Pages 1 and 2 removed: the back adds no page.
    const LP::Preview halved =
        LP::sourcePDF(files.write(previewProjectJson({{pdf, {}, QByteArray("[0]"), sheets}})), LP::Limits::standard);
    // The front keeps its place because page 3 is still on it; a side goes only when both of its
    // halves are removed.
    EXPECT_EQ(halved.pageCount, 2);
    const QImage halvedFront = rasterise(halved.data, 0, 1);
    // The right half runs from 595.28 to 1190.56. The rectangle stays about 5 points clear of the
    // fold and the paper edges, so the count can be exact: all 585 * 830 = 485550 pixels must be
    // white.
    EXPECT_EQ(countNear(halvedFront, QRectF(600, 5, 585, 830), QColor(Qt::white), 1, 2), 585 * 830);
    EXPECT_GT(countNear(halvedFront, leftBlock, colour(3), 1), 0.9 * area);
    // The removed pages are listed out of order on purpose; the list works as a set.
    const LP::Preview frontOnly =
        LP::sourcePDF(files.write(previewProjectJson({{pdf, {}, QByteArray("[2,1]"), sheets}})), LP::Limits::standard);
    EXPECT_EQ(frontOnly.origin, LP::Origin::reconstructedSource);
    EXPECT_EQ(frontOnly.pageCount, 1);
}

// Sheets are a hint about layout, so a list that cannot be used does not make the project
// unreadable: the scan is shown from its own bytes. Compare removedPageIndices, where a wrong type
// ends in a DecodeError.
TEST(PreviewRebuild, SheetsThatDoNotFitShowTheScanPageByPage)
{
    PreviewFiles files;
    const QByteArray a4 = a4Scan(4).pdf;
    // In this scan and the next only page 1 departs from the 595 by 842 of the others, and the
    // sheet list is the one that works for four A4 pages in the test above. One odd page turns
    // down the whole list.
    const QByteArray letter = blankPages({QSizeF(595, 842), QSizeF(612, 792), QSizeF(595, 842), QSizeF(595, 842)});
    const QByteArray landscape = blankPages({QSizeF(595, 842), QSizeF(842, 595), QSizeF(595, 842), QSizeF(595, 842)});
    // To fit, the sheets must name each page from 0 to 3 exactly once: {3, 0} misses 1 and 2, {3,
    // 0, 0, 2} has 0 twice and lacks 1, and 4 lies past the last index. The later cases break the
    // shape of the JSON instead.
    const struct {
        const char* what;
        QByteArray pdf;
        QByteArray sheets;
    } cases[] = {
        {"a page left out", a4, overprintSheetsJson({{3, 0}})},
        {"a page twice", a4, overprintSheetsJson({{3, 0, 0, 2}})},
        {"a page past the last", a4, overprintSheetsJson({{3, 0, 1, 4}})},
        {"a negative page", a4, overprintSheetsJson({{3, 0, 1, -2}})},
        {"US Letter", letter, overprintSheetsJson({{3, 0, 1, 2}})},
        {"a landscape page", landscape, overprintSheetsJson({{3, 0, 1, 2}})},
        {"a sheet without a front", a4, R"([{"back":{"leftPageIndex":1,"rightPageIndex":2}}])"},
        {"a side without its right page", a4, R"([{"front":{"leftPageIndex":3}}])"},
        {"an index that is text", a4, R"([{"front":{"leftPageIndex":"3","rightPageIndex":0}}])"},
        {"not a list", a4, R"({"front":{"leftPageIndex":3,"rightPageIndex":0}})"},
        {"no sheets", a4, "[]"},
        {"null", a4, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LP::Preview preview =
            LP::sourcePDF(files.write(previewProjectJson({{c.pdf, {}, {}, c.sheets}})), LP::Limits::standard);
        EXPECT_EQ(preview.origin, LP::Origin::originalSource);
        EXPECT_EQ(preview.data, c.pdf);
    }

    // 513 sheets are too many, fitting or not.
    QList<QList<qint64>> many(513, QList<qint64>{0, 1});
    // A list that repeats pages 0 and 1 could never fit, yet the result is an error and not the
    // page by page view, so the count is judged ahead of the fit.
    EXPECT_EQ(invalidCase([&] {
                  LP::sourcePDF(files.write(previewProjectJson({{a4, {}, {}, overprintSheetsJson(many)}})),
                                LP::Limits::standard);
              }),
              Invalid::resourceLimit);
}

TEST(PreviewRebuild, RotatedAndCroppedPagesAreDrawnAsTheyAreShown)
{
    PreviewFiles files;
    ScanPageSpec turned;
    turned.rotate = 90;
    ScanPageSpec cropped;
    cropped.cropBox = QRectF(50, 400, 300, 400);
    ScanPageSpec plain;
    const QByteArray pdf = scanPdf({turned, cropped, plain}).pdf;
    // Removing the plain last page forces the other two to be drawn anew; with nothing removed the
    // scan would come back byte for byte and the drawing would go untested. As the last page goes,
    // pages 0 and 1 keep their numbers in both files.
    const LP::Preview preview =
        LP::sourcePDF(files.write(previewProjectJson({{pdf, {}, QByteArray("[2]")}})), LP::Limits::standard);
    EXPECT_EQ(preview.origin, LP::Origin::retainedSource);
    // A quarter turn swaps the A4 sides, and the cropped page is as large as its crop box.
    EXPECT_EQ(rebuiltPageSizes(preview.data), (QList<QSizeF>{QSizeF(841.89, 595.28), QSizeF(300, 400)}));
    // The block lies where the source page shows it.
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        const QRectF shown = inkBounds(rasterise(pdf, page, 1), plain.blockColor, 1);
        const QRectF rebuilt = inkBounds(rasterise(preview.data, page, 1), plain.blockColor, 1);
        // If the block were not found in the source, two empty rectangles would agree and the
        // comparison would prove nothing.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_NEAR(rebuilt.left(), shown.left(), 2);
        EXPECT_NEAR(rebuilt.top(), shown.top(), 2);
        EXPECT_NEAR(rebuilt.width(), shown.width(), 2);
        EXPECT_NEAR(rebuilt.height(), shown.height(), 2);
    }
}

// Pairs of calls, one at a limit and one just past it, show that the limit itself is still
// allowed. Too many scans or bytes gives resourceLimit, while too many pages, 3 * 200 = 600 over
// all scans, gives corruptScan.
TEST(PreviewRebuild, CountsAndSizesAtTheirLimits)
{
    PreviewFiles files;
    const QByteArray page = blankPdf(1);
    // Gives nullopt when the rebuild succeeds, else the case of the error it threw.
    auto rebuild = [&](const QList<PreviewScan>& scans, const LP::Limits& limits = LP::Limits::standard) {
        return invalidCase([&] { LP::sourcePDF(files.write(previewProjectJson(scans)), limits); });
    };
    EXPECT_EQ(rebuild(QList<PreviewScan>(128, {page})), std::nullopt);
    EXPECT_EQ(rebuild(QList<PreviewScan>(129, {page})), Invalid::resourceLimit);
    // 600 pages together.
    EXPECT_EQ(rebuild(QList<PreviewScan>(3, {blankPdf(200)})), Invalid::corruptScan);

    LP::Limits bytes;
    // The limit holds for the scans together and counts decoded bytes: the Base64 text of two
    // pages is about a third longer than 2 * page.size() and would not pass.
    bytes.maximumSourceBytes = 2 * page.size();
    EXPECT_EQ(rebuild({{page}, {page}}, bytes), std::nullopt);
    bytes.maximumSourceBytes -= 1;
    EXPECT_EQ(rebuild({{page}, {page}}, bytes), Invalid::resourceLimit);
    LP::Limits scanBytes;
    scanBytes.maximumScanBytes = page.size() - 1;
    EXPECT_EQ(rebuild({{page}}, scanBytes), Invalid::resourceLimit);
    LP::Limits output;
    // Two scans have to be drawn into a new PDF, so the output limit comes into play; nine pages
    // are expected to need more than 900 bytes.
    output.maximumOutputBytes = 900;
    EXPECT_EQ(rebuild({{page}, {blankPdf(8)}}, output), Invalid::resourceLimit);

    // Three pages have indices 0 to 2, so -1 and 3 are the nearest ones outside on either side.
    const QByteArray three = blankPdf(3);
    for (const char* removed : {"[-1]", "[3]"})
        EXPECT_EQ(rebuild({{three, {}, QByteArray(removed)}}), Invalid::corruptScan) << removed;
    // The same index 513 times comes down to one removed page, but the limit counts the entries in
    // the list, so repeats do not get under it.
    QByteArray tooMany = "[0";
    for (int i = 1; i < 513; ++i)
        tooMany += ",0";
    EXPECT_EQ(rebuild({{three, {}, tooMany + "]"}}), Invalid::resourceLimit);
    // Removing every page and having no scans at all end in the same error. A PDF that itself has
    // no pages, below, counts as a corrupt scan instead.
    EXPECT_EQ(rebuild({{three, {}, QByteArray("[0,1,2]")}}), Invalid::noPages);
    EXPECT_EQ(rebuild({}), Invalid::noPages);
    EXPECT_EQ(rebuild({{lockedPdf(three)}}), Invalid::corruptScan);
    EXPECT_EQ(rebuild({{zeroPages()}}), Invalid::corruptScan);

    LP::Limits json;
    // Measured on the whole file. This relies on previewProjectJson giving the same length again
    // when rebuild calls it with the same scan.
    json.maximumJSONBytes = previewProjectJson({{page}}).size();
    EXPECT_EQ(rebuild({{page}}, json), std::nullopt);
    json.maximumJSONBytes -= 1;
    EXPECT_EQ(rebuild({{page}}, json), Invalid::resourceLimit);
}

// A missing or mistyped field throws DecodeError; text that decodes as JSON but breaks a rule of
// the reader gives Invalid::resourceLimit. Base64 is read strictly: a line break inside it or
// missing padding is refused.
TEST(PreviewRebuild, OnlyTheFieldsItReadsMustDecode)
{
    PreviewFiles files;
    const QByteArray page = blankPdf(1);
    const QByteArray data = '"' + page.toBase64() + '"';
    const struct {
        const char* what;
        QByteArray json;
        bool decodes;
    } cases[] = {
        {"unknown members and a JSON-escaped slash", R"({"v":[1,{"x":null}],"scans":[{"data":)" + data + R"(,"id":7}]})", true},
        {"no scans", R"({"students":[]})", false},
        {"scans that are no list", R"({"scans":{"data":)" + data + "}}", false},
        {"a scan without data", R"({"scans":[{"name":"a.pdf"}]})", false},
        {"data that is a number", R"({"scans":[{"data":12}]})", false},
        {"a removed page that is text", R"({"scans":[{"data":)" + data + R"(,"removedPageIndices":["1"]}]})", false},
        {"removed pages that are no list", R"({"scans":[{"data":)" + data + R"(,"removedPageIndices":1}]})", false},
        {"a list at the top", R"([{"scans":[]}])", false},
        {"a broken literal", R"({"scans":[{"data":)" + data + R"(,"removedPageIndices":nul}]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray json = c.json;
        // Slashes occur in Base64 and JSON may write them as \/. The reader has to undo that
        // before it decodes the data, or the bytes would not equal the page.
        if (c.decodes)
            json.replace("/", "\\/");
        const QString path = files.write(json);
        if (c.decodes)
            EXPECT_EQ(LP::sourcePDF(path, LP::Limits::standard).data, page);
        else
            EXPECT_THROW(LP::sourcePDF(path, LP::Limits::standard), LP::DecodeError);
    }

    // Scan data that is not Base64 is refused as too large to trust, as is nesting past the limit.
    for (const QByteArray& bad : {QByteArray(R"("QUJD\nRA==")"), QByteArray(R"("QUJDRA")"), QByteArray(R"("Q===")")})
        EXPECT_EQ(invalidCase([&] { LP::sourcePDF(files.write(previewProjectJson({{{}, bad}})), LP::Limits::standard); }),
                  Invalid::resourceLimit)
            << bad.constData();
    // Takes off the project's closing brace, adds a member the reader does not use and closes the
    // object again. The project object is a level of its own on top of the depth asked for, so 63
    // passes and 64 does not, even in a member that is skipped.
    auto nestedIn = [&](int depth) {
        return files.write(previewProjectJson({{page}}).chopped(1) + R"(,"deep":)" + nestedJson(depth, Nesting::objects) + '}');
    };
    EXPECT_EQ(LP::sourcePDF(nestedIn(63), LP::Limits::standard).data, page);
    EXPECT_EQ(invalidCase([&] { LP::sourcePDF(nestedIn(64), LP::Limits::standard); }), Invalid::resourceLimit);
}

TEST(PreviewRebuild, ACancelledRequestStopsBeforeItsNextPage)
{
    PreviewFiles files;
    std::stop_source stop;
    // Stopped before the call, so the outcome does not hang on timing.
    stop.request_stop();
    // Two scans must be joined by drawing, which is where the token is looked at.
    const QString twoScans = files.write(previewProjectJson({{blankPdf(2)}, {blankPdf(1)}}));
    EXPECT_THROW(LP::sourcePDF(twoScans, LP::Limits::standard, stop.get_token()), LP::CancelledError);
    // A scan shown as it is draws nothing, so there is nothing to stop.
    const QString oneScan = files.write(previewProjectJson({{blankPdf(2)}}));
    EXPECT_EQ(LP::sourcePDF(oneScan, LP::Limits::standard, stop.get_token()).origin, LP::Origin::originalSource);
}
