/*
 * Checks how preview sources become rendered documents and what the preview then shows of them.
 * The cache tests inject a renderer that returns bytes of a chosen size, so order, eviction and
 * render counts can be read without drawing a page. A source is identified by the page index of
 * its first page: the fake renderer takes its size and its failure from that index, and the key
 * helper reads it back from the cache. The later tests leave the cache out and compare source
 * values, render through the real exports, and call the functions that choose display state, start
 * page and correction regions.
 */
#include "Zervikon/AnalysisStep/AnalysisCorrectionRegions.h"
#include "Zervikon/AnalysisStep/AnalysisPDFRenderCache.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AnalysisPreviewCacheTest {

// An a4 source of one page whose index tells sources apart.
AnalysisPreviewSource source(qint64 index) { return AnalysisPreviewSource::a4({PDFExportPage{"pdf", index, {}, {}, {}}}); }

// Renders a document of `bytes[index]` bytes (default 10), and fails for index 99.
struct FakeRenderer {
    // Size in bytes by page index; an index that is absent gives 10, so a test lists only the
    // sizes it depends on.
    QMap<qint64, qint64> bytes;
    ExportedPDFDocument operator()(const AnalysisPreviewSource& s) const
    {
        const qint64 index = s.pages.value(0).pageIndex;
        // Tested before the size is looked up, so 99 fails even if a size is given for it.
        if (index == 99)
            throw PDFSupportError::invalidPDF();
        return {QByteArray(bytes.value(index, 10), 'x'), {}};
    }
};

// Lists the page indexes in the order in which the cache reports its sources, the most recently
// used first.
QList<qint64> keys(const AnalysisPDFRenderCache& cache)
{
    QList<qint64> result;
    for (const AnalysisPreviewSource& s : cache.sources())
        result.append(s.pages.value(0).pageIndex);
    return result;
}

} // namespace AnalysisPreviewCacheTest

using namespace AnalysisPreviewCacheTest;

TEST(AnalysisRenderCache, KeepsTheFourMostRecentAndMovesHitsToTheFront)
{
    AnalysisPDFRenderCache cache(FakeRenderer{});
    // Five renders into four places: 1 is the oldest and falls out.
    for (qint64 i = 1; i <= 5; ++i)
        ASSERT_TRUE(cache.render(source(i)).ok());
    EXPECT_EQ(keys(cache), (QList<qint64>{5, 4, 3, 2}));
    EXPECT_EQ(cache.renders(), 5);

    // The hit lifts 3 out of third place, and 5, 4 and 2 keep their order behind it.
    ASSERT_TRUE(cache.render(source(3)).ok());
    EXPECT_EQ(keys(cache), (QList<qint64>{3, 5, 4, 2}));
    EXPECT_EQ(cache.renders(), 5) << "a hit renders nothing";

    // 2 stands last and makes room, so 5, 4 and the earlier hit 3 stay.
    cache.render(source(1));
    EXPECT_EQ(cache.renders(), 6) << "a dropped source renders anew";
    EXPECT_EQ(keys(cache), (QList<qint64>{1, 3, 5, 4}));
}

// Two documents of 60 MiB do not stay together, yet one of 120 MiB stays alone: eviction works
// from the old end and spares the document just rendered.
TEST(AnalysisRenderCache, ByteLimitKeepsTheNewestDocumentHoweverLarge)
{
    constexpr qint64 mib = 1024 * 1024;
    AnalysisPDFRenderCache cache(FakeRenderer{{{1, 60 * mib}, {2, 60 * mib}, {3, 120 * mib}}});
    cache.render(source(1));
    cache.render(source(2));
    EXPECT_EQ(keys(cache), (QList<qint64>{2}));
    cache.render(source(3));
    EXPECT_EQ(keys(cache), (QList<qint64>{3}));
    cache.render(source(4));
    EXPECT_EQ(keys(cache), (QList<qint64>{4})) << "120 MiB and 10 bytes exceed the limit together";
}

TEST(AnalysisRenderCache, FailureIsReportedNotStoredAndRetried)
{
    AnalysisPDFRenderCache cache(FakeRenderer{});
    // Gives the cache something that the failure could wrongly displace.
    cache.render(source(1));
    const AnalysisRenderResult failed = cache.render(source(99));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, PDFSupportError::invalidPDF().description());
    EXPECT_EQ(keys(cache), (QList<qint64>{1}));
    cache.render(source(99));
    // One good render and two failed attempts make 3, so a failure counts as a render and the
    // second attempt is not answered from memory.
    EXPECT_EQ(cache.renders(), 3);
}

TEST(AnalysisRenderCache, RequestAnswersOnTheCacheThreadAndDropsCancelledOrOrphanedResults)
{
    AnalysisPDFRenderCache cache(FakeRenderer{});
    QObject receiver;
    std::optional<AnalysisRenderResult> delivered;
    Qt::HANDLE thread = nullptr;
    cache.request(source(1), &receiver, [&](const AnalysisRenderResult& r) {
        delivered = r;
        thread = QThread::currentThreadId();
    });
    // Waiting runs the event loop, which a delivery to this thread needs; the locals captured by
    // reference live until then.
    QTRY_VERIFY(delivered.has_value());
    EXPECT_TRUE(delivered->ok());
    EXPECT_EQ(thread, QThread::currentThreadId());

    bool late = false;
    // No event is handled between the request and the cancel, so the result cannot have been
    // delivered in between.
    cache.request(source(2), &receiver, [&](const AnalysisRenderResult&) { late = true; }).cancel();
    auto gone = std::make_unique<QObject>();
    cache.request(source(3), gone.get(), [&](const AnalysisRenderResult&) { late = true; });
    gone.reset();
    // The renders must end first and the queued deliveries get their turn next; only then does an
    // unset flag prove that they were dropped.
    cache.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
    EXPECT_EQ(keys(cache), (QList<qint64>{3, 2, 1})) << "documents of dropped results stay cached";
}

TEST(AnalysisPreviewSource, BackgroundOnlyDropsCorrectionsAndKeepsLayoutKeys)
{
    PDFExportMark m;
    m.comment = QStringLiteral("Rekenfout");
    PDFExportScore score;
    score.earned = 2;
    const AnalysisPreviewSource a4 = AnalysisPreviewSource::a4({PDFExportPage{"pdf", 3, {m}, {score}, {}}});
    const AnalysisPreviewSource bare = a4.backgroundOnly();
    EXPECT_EQ(bare, AnalysisPreviewSource::a4({PDFExportPage{"pdf", 3, {}, {}, {}}}));
    EXPECT_FALSE(bare == a4);

    // An A3 side must keep its scan page and its offset, since both decide where the background
    // lies; only marks and scores go.
    PDFOverprintSide side;
    side.left = PDFOverprintHalf{1, {m}, {score}, {}};
    side.offsetMM = QPointF(2, 1);
    const AnalysisPreviewSource a3 = AnalysisPreviewSource::a3("scan", {side});
    PDFOverprintSide bareSide;
    bareSide.left.scanPageIndex = 1;
    bareSide.offsetMM = QPointF(2, 1);
    EXPECT_EQ(a3.backgroundOnly(), AnalysisPreviewSource::a3("scan", {bareSide}));

    // Each variant differs from the bare side in one thing: offset, scan page or file bytes.
    // Equality has to notice each of them, or a cached document would be shown for the wrong
    // layout.
    PDFOverprintSide moved = bareSide;
    moved.offsetMM = QPointF(3, 1);
    PDFOverprintSide otherPage = bareSide;
    otherPage.left.scanPageIndex = 2;
    EXPECT_FALSE(AnalysisPreviewSource::a3("scan", {moved}) == a3.backgroundOnly());
    EXPECT_FALSE(AnalysisPreviewSource::a3("scan", {otherPage}) == a3.backgroundOnly());
    EXPECT_FALSE(AnalysisPreviewSource::a3("other", {bareSide}) == a3.backgroundOnly());
    EXPECT_TRUE(AnalysisPreviewSource::a4({}).isEmpty());
    // Emptiness depends on the sides, not on the file: bytes without a side still count as empty.
    EXPECT_TRUE(AnalysisPreviewSource::a3("scan", {}).isEmpty());
}

TEST(AnalysisPreviewSource, RendersWithoutCorrectionsThroughTheExports)
{
    const QByteArray pdf = blankPdf(2);
    PDFExportMark m;
    m.point = QPointF(0.5, 0.5);
    m.comment = QStringLiteral("Rekenfout");
    const AnalysisPreviewSource withMarks = AnalysisPreviewSource::a4({PDFExportPage{pdf, 0, {m}, {}, {}}, PDFExportPage{pdf, 1, {}, {}, {}}});
    const ExportedPDFDocument rendered = withMarks.render();
    // Compared byte for byte, so two renders of equal content must also give equal bytes.
    EXPECT_EQ(rendered.data, withMarks.backgroundOnly().render().data);
    EXPECT_EQ(rendered.imageBounds.size(), 2);
    EXPECT_THROW(AnalysisPreviewSource::a3("geen pdf", {PDFOverprintSide{}}).render(), PDFSupportError);
}

TEST(AnalysisPreview, DisplayStatesFollowSourceAndRenderedDocument)
{
    using AnalysisPreview::Display;
    const AnalysisPreviewSource a = source(1), b = source(2);
    EXPECT_EQ(AnalysisPreview::display(AnalysisPreviewSource::a4({}), std::nullopt), Display::empty);
    EXPECT_EQ(AnalysisPreview::emptyTitle(AnalysisPreviewSource::Kind::a4), QStringLiteral("Geen gekoppelde pagina’s"));
    EXPECT_EQ(AnalysisPreview::emptyTitle(AnalysisPreviewSource::Kind::a3), QStringLiteral("Geen A3-vellen"));
    EXPECT_EQ(AnalysisPreview::display(a, std::nullopt), Display::loading);
    // A rendered result carries the source it was made from, and the display state depends on
    // comparing that with the wanted source.
    const AnalysisPreview::Rendered ofA{a, {ExportedPDFDocument{"pdf", {}}, {}}};
    EXPECT_EQ(AnalysisPreview::display(a, ofA), Display::viewer);
    EXPECT_EQ(AnalysisPreview::display(b, ofA), Display::loading) << "never an earlier source's document";
    EXPECT_EQ(AnalysisPreview::display(a, AnalysisPreview::Rendered{a, {std::nullopt, "fout"}}), Display::failed);
}

TEST(AnalysisPreview, TargetPageTakesOnlyAValidResumedPage)
{
    // Indexes start at 0, so with three pages 2 is accepted and 3 is past the end. Page 0 gives
    // the same answer as having no page to resume.
    const struct {
        std::optional<qint64> resumed;
        qsizetype pages;
        qint64 target;
        bool restoresOnly;
    } cases[] = {{2, 3, 2, true}, {3, 3, 0, false}, {0, 3, 0, false}, {-1, 3, 0, false}, {1, 0, 0, false},
                 {std::nullopt, 3, 0, false}};
    for (const auto& c : cases) {
        AnalysisDocumentPreview preview;
        preview.resumedPage = c.resumed;
        // Only the number of pages matters here, so the list repeats one reference.
        preview.correctionPages = QList<PageRef>(c.pages, PageRef{QUuid::createUuid(), 0});
        EXPECT_EQ(preview.targetPageIndex(), c.target) << c.resumed.value_or(-9);
        EXPECT_EQ(preview.restoresPageOnly(), c.restoresOnly);
    }
}

TEST(AnalysisPreview, CorrectionRegionsOfA4AndA3)
{
    const QUuid scan = QUuid::createUuid();
    const PageRef p0{scan, 0}, p1{scan, 1}, p2{scan, 2};
    PageCorrections marked;
    marked.marks = {mark("1", p0)};
    const QHash<PageRef, PageCorrections> corrections{{p0, marked}};
    // Bounds for two pages against three correction pages: the third has no place in the document
    // and gets no region.
    const ExportedPDFDocument a4doc{"pdf", {QRectF(0.1, 0.1, 0.8, 0.8), QRectF(0, 0, 1, 1)}};
    AnalysisDocumentPreview preview;
    preview.source = source(1);
    preview.pageCorrections = corrections;
    preview.correctionPages = {p0, p1, p2};
    const auto a4 = AnalysisPreview::correctionRegions(preview, a4doc);
    ASSERT_EQ(a4.keys(), (QList<qint64>{0, 1}));
    EXPECT_EQ(a4[0].first().marks.size(), 1);
    EXPECT_EQ(a4[0].first().bounds, QRectF(0.1, 0.1, 0.8, 0.8));
    EXPECT_EQ(a4[1].first().page, p1);
    EXPECT_TRUE(a4[1].first().marks.isEmpty());

    PDFOverprintSide both, leftOnly, none;
    both.left.scanPageIndex = 0;
    both.right.scanPageIndex = 1;
    both.offsetMM = QPointF(10, -5);
    leftOnly.left.scanPageIndex = 2;
    // For A3 the regions follow the sides, and the scan's id is needed to turn a half's page index
    // into a page reference.
    preview.source = AnalysisPreviewSource::a3("scan", {both, leftOnly, none});
    preview.correctionPages.clear();
    EXPECT_TRUE(AnalysisPreview::correctionRegions(preview, {}).isEmpty()) << "no scan file, nothing editable";
    preview.overprintScanID = scan;
    const auto regions = AnalysisPreview::correctionRegions(preview, {});
    ASSERT_EQ(regions.keys(), (QList<qint64>{0, 1, 2}));
    ASSERT_EQ(regions[0].size(), 2);
    // An A3 sheet is 420 by 297 mm, so 10 mm right is 0.0238 of the width and 5 mm up is -0.0168
    // of the height. The right half starts at 0.5 and lands at 0.5238.
    EXPECT_NEAR(regions[0][0].bounds.x(), 10.0 / 420, 1e-12);
    EXPECT_NEAR(regions[0][0].bounds.y(), -5.0 / 297, 1e-12);
    EXPECT_NEAR(regions[0][1].bounds.x(), 0.5 + 10.0 / 420, 1e-12);
    EXPECT_EQ(regions[0][0].marks.size(), 1);
    EXPECT_EQ(regions[1].size(), 1);
    EXPECT_EQ(regions[1][0].page, p2);
    // A side without scan pages keeps its key with an empty list, so keys still match page
    // numbers.
    EXPECT_TRUE(regions[2].isEmpty());
}
