#include "Zervikon/Canvas/ScanPageSizeCache.h"

#include "tests/support/PdfBuilder.h"

#include "Platform/Memory/MemoryReservation.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace zv {
namespace {

// The sizes once the worker has measured every page asked for.
QHash<PageRef, QSizeF> measuredSizes(ScanPageSizeCache& cache, const QList<PageRef>& pages,
                                     const QHash<QUuid, QByteArray>& sources)
{
    cache.sizes(pages, sources);
    const bool done = QTest::qWaitFor([&] {
        return std::none_of(pages.begin(), pages.end(), [&](const PageRef& p) { return cache.isMeasuring(p); });
    }, 30000);
    EXPECT_TRUE(done);
    return cache.sizes(pages, sources);
}

QByteArray twoPages()
{
    test::PdfPage portrait = test::a4Page("een");
    test::PdfPage wide;
    wide.mediaBox = QRectF(0, 0, 400, 300);
    wide.cropBox = QRectF(10, 20, 200, 100);
    wide.rotate = 90;
    return test::buildPdf({portrait, wide});
}

TEST(ScanPageSizeCache, MeasuresCropBoxesOncePerGeneration)
{
    ScanPageSizeCache cache;
    const QUuid scan = QUuid::createUuid();
    const QUuid absent = QUuid::createUuid();
    const QByteArray pdf = twoPages();
    const QList<PageRef> pages{{scan, 0}, {scan, 1}, {scan, 7}, {absent, 0}};

    const auto sizes = measuredSizes(cache, pages, {{scan, pdf}});
    ASSERT_EQ(sizes.size(), 3); // the scan without bytes contributes nothing
    EXPECT_NEAR(sizes.value({scan, 0}).width(), test::a4Points.width(), 0.01);
    EXPECT_NEAR(sizes.value({scan, 0}).height(), test::a4Points.height(), 0.01);
    EXPECT_EQ(sizes.value({scan, 1}), QSizeF(200, 100)); // crop box, rotation not applied
    EXPECT_EQ(sizes.value({scan, 7}), QSizeF(0, 0));     // beyond the page count
    EXPECT_EQ(cache.measureOpens(), 1);

    const QString key = cache.imageKey({scan, 1}, false);
    EXPECT_EQ(key, scan.toString(QUuid::WithoutBraces).toUpper() + "/" +
                       cache.scans().value(scan).generation.toString(QUuid::WithoutBraces).toUpper() + "/1/false");
    EXPECT_NE(cache.imageKey({scan, 1}, true), key);

    // The same bytes again (a separate copy): nothing is opened, the generation stays.
    EXPECT_EQ(cache.sizes(pages, {{scan, QByteArray(pdf.constData(), pdf.size())}}), sizes);
    EXPECT_EQ(cache.measureOpens(), 1);
    EXPECT_EQ(cache.imageKey({scan, 1}, false), key);

    // Changed bytes: a new generation, every size measured anew.
    const QByteArray changed = test::buildPdf({test::a4Page("anders")});
    const auto resized = measuredSizes(cache, pages, {{scan, changed}});
    EXPECT_EQ(cache.measureOpens(), 2);
    EXPECT_NE(cache.imageKey({scan, 1}, false), key);
    EXPECT_EQ(resized.value({scan, 1}), QSizeF(0, 0));
}

TEST(ScanPageSizeCache, AnswersAtOnceAndMeasuresOnTheWorker)
{
    ScanPageSizeCache cache;
    const QUuid scan = QUuid::createUuid();
    test::PdfPage small;
    small.mediaBox = QRectF(0, 0, 300, 200);
    const QByteArray pdf = test::buildPdf({small, small});
    int calls = 0;
    const auto first = cache.sizes({{scan, 0}, {scan, 1}}, {{scan, pdf}}, [&] { ++calls; });
    EXPECT_EQ(first.value({scan, 0}), ScanPageSizeCache::placeholderSize); // nothing opened on this thread
    EXPECT_TRUE(cache.isMeasuring({scan, 1}));
    // Asking again while the worker measures sends nothing new.
    cache.sizes({{scan, 0}, {scan, 1}}, {{scan, pdf}});
    EXPECT_EQ(cache.measureOpens(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 30000));
    EXPECT_EQ(cache.sizes({{scan, 1}}, {{scan, pdf}}).value({scan, 1}), QSizeF(300, 200));
    EXPECT_EQ(cache.renderer().documentOpens(), 1);

    // A scan dropped or changed before its sizes arrive records nothing from the old bytes.
    const QUuid other = QUuid::createUuid();
    int late = 0;
    cache.sizes({{other, 0}}, {{other, pdf}}, [&] { ++late; });
    cache.retainScans({scan});
    const QByteArray a4 = test::buildPdf({test::a4Page()});
    const auto changed = measuredSizes(cache, {{other, 0}}, {{other, a4}});
    EXPECT_NEAR(changed.value({other, 0}).height(), test::a4Points.height(), 0.01);
    EXPECT_EQ(late, 0);
}

TEST(ScanPageSizeCache, RetainScansDropsRecordsAndTheirKeys)
{
    ScanPageSizeCache cache;
    const QUuid kept = QUuid::createUuid();
    const QUuid dropped = QUuid::createUuid();
    const QByteArray pdf = test::buildPdf({test::a4Page()});
    measuredSizes(cache, {{kept, 0}, {dropped, 0}}, {{kept, pdf}, {dropped, pdf}});
    const QString keptKey = cache.imageKey({kept, 0}, false);

    cache.retainScans({kept});
    EXPECT_EQ(cache.imageKey({kept, 0}, false), keptKey);
    EXPECT_EQ(cache.imageKey({dropped, 0}, false), dropped.toString(QUuid::WithoutBraces).toUpper() + "//0/false");
}

TEST(ScanPageSizeCache, UnreadablePdfsGiveZeroSizes)
{
    const QByteArray good = test::buildPdf({test::a4Page("x"), test::a4Page("y")});
    for (const QByteArray& bad : {test::corruptedPdf(good), test::lockedPdf(good), QByteArray("geen pdf")}) {
        ScanPageSizeCache cache;
        const QUuid scan = QUuid::createUuid();
        const auto sizes = measuredSizes(cache, {{scan, 0}, {scan, 1}}, {{scan, bad}});
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes.value({scan, 0}), QSizeF(0, 0));
        EXPECT_EQ(sizes.value({scan, 1}), QSizeF(0, 0));
    }
}

TEST(ScanPageSizeCache, RecentImagesEvictByCostAtTheLimit)
{
    ScanPageSizeCache cache;
    // 64 MiB of pixels, shared by every entry: each costs its full size.
    QImage page(4096, 4096, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_EQ(ScanPageSizeCache::imageCost(page), 64 * 1024 * 1024);

    cache.storeImage("a", page);
    cache.storeImage("b", page);
    EXPECT_EQ(cache.recentImages().totalCost(), 128 * 1024 * 1024);
    EXPECT_EQ(cache.recentImages().count(), 2);

    cache.storeImage("c", page); // 192 MiB would pass the 160 MiB limit
    EXPECT_LE(cache.recentImages().totalCost(), ScanPageSizeCache::recentImagesCostLimit);
    EXPECT_EQ(cache.recentImages().count(), 2);
    EXPECT_TRUE(cache.recentImages().contains("c"));

    // Many small images: no count limit.
    for (int i = 0; i < 200; ++i)
        cache.storeImage(QString::number(i), QImage(10, 10, QImage::Format_RGB32));
    EXPECT_TRUE(cache.recentImages().contains("0"));
    EXPECT_TRUE(cache.recentImages().contains("199"));
}

TEST(ScanPageSizeCache, ImagesAViewStillShowsGoLast)
{
    ScanPageSizeCache cache;
    constexpr qsizetype mib = 1024 * 1024;
    auto page = [] {
        QImage image(2048, 2048, QImage::Format_RGB32); // 16 MiB of its own
        image.fill(Qt::white);
        return image;
    };
    // The oldest image stays on screen; nine newer ones are cached only.
    QImage shown = page();
    cache.storeImage("shown", shown);
    for (int i = 0; i < 9; ++i)
        cache.storeImage(QString::number(i), page());
    ASSERT_EQ(cache.recentImages().totalCost(), 160 * mib);

    // Dropping "shown" would free nothing: the oldest image only cached goes instead.
    cache.storeImage("new", page());
    EXPECT_TRUE(cache.recentImages().contains("shown"));
    EXPECT_FALSE(cache.recentImages().contains("0"));
    EXPECT_TRUE(cache.recentImages().contains("new"));
    EXPECT_LE(cache.recentImages().totalCost(), ScanPageSizeCache::recentImagesCostLimit);

    // Asked for, an image counts as used then.
    EXPECT_NE(cache.image("1"), nullptr);
    EXPECT_EQ(cache.image("absent"), nullptr);
    cache.storeImage("newer", page());
    EXPECT_TRUE(cache.recentImages().contains("1"));
    EXPECT_FALSE(cache.recentImages().contains("2"));

    // Once no view holds it, the shown image ages as any other.
    shown = QImage();
    for (int i = 0; i < 9; ++i)
        cache.storeImage("later" + QString::number(i), page());
    EXPECT_FALSE(cache.recentImages().contains("shown"));
    EXPECT_TRUE(cache.recentImages().contains("later8"));
}

TEST(ScanPageSizeCache, RecentImagesGiveBackWhatRunningJobsReserve)
{
    ScanPageSizeCache cache;
    QImage page(2048, 2048, QImage::Format_RGB32); // 16 MiB
    page.fill(Qt::white);
    for (int i = 0; i < 8; ++i)
        cache.storeImage(QString::number(i), page);
    ASSERT_EQ(cache.recentImages().totalCost(), 128 * 1024 * 1024);
    {
        // A job on another thread reserves 100 MiB: the cache gives it back on its own thread.
        std::optional<memory::Reservation> working;
        std::thread([&] { working.emplace(100 * 1024 * 1024); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return cache.recentImages().maxCost() < ScanPageSizeCache::recentImagesCostLimit; }, 2000));
        EXPECT_EQ(cache.recentImages().maxCost(), 60 * 1024 * 1024);
        EXPECT_LE(cache.recentImages().totalCost(), 60 * 1024 * 1024);
        EXPECT_TRUE(cache.recentImages().contains("7")); // the most recent stay
        cache.storeImage("new", page);
        EXPECT_LE(cache.recentImages().totalCost(), 60 * 1024 * 1024);

        // Reservations past the cache's size leave it a quarter.
        const memory::Reservation more(400 * 1024 * 1024);
        EXPECT_EQ(ScanPageSizeCache::currentImagesCostLimit(), ScanPageSizeCache::leastImagesCostLimit);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.recentImages().maxCost(), ScanPageSizeCache::recentImagesCostLimit);
}

TEST(ScanPageSizeCache, MakesRoomForImagesOnTheirWay)
{
    ScanPageSizeCache cache;
    QImage page(2048, 2048, QImage::Format_RGB32); // 16 MiB
    page.fill(Qt::white);
    constexpr qsizetype mib = 1024 * 1024;
    for (int i = 0; i < 9; ++i)
        cache.storeImage(QString::number(i), page);
    ASSERT_EQ(cache.recentImages().totalCost(), 144 * mib);

    // Two renders on their way: the oldest images go before the new ones arrive.
    ScanPageSizeCache::Room first = cache.makeRoom(16 * mib), second = cache.makeRoom(16 * mib);
    EXPECT_EQ(cache.pendingBytes(), 32 * mib);
    EXPECT_LE(cache.recentImages().totalCost() + cache.pendingBytes(), ScanPageSizeCache::recentImagesCostLimit);
    EXPECT_FALSE(cache.recentImages().contains("0"));
    EXPECT_TRUE(cache.recentImages().contains("8"));

    // The first arrives; cache and the one still on its way stay within the limit.
    first.reset();
    cache.storeImage("new", page);
    EXPECT_TRUE(cache.recentImages().contains("new"));
    EXPECT_LE(cache.recentImages().totalCost() + cache.pendingBytes(), ScanPageSizeCache::recentImagesCostLimit);

    // A render dropped on the worker thread gives its room back.
    std::thread([room = std::move(second)]() mutable { room.reset(); }).join();
    EXPECT_EQ(cache.pendingBytes(), 0);
    cache.storeImage("next", page);
    EXPECT_EQ(cache.recentImages().maxCost(), ScanPageSizeCache::recentImagesCostLimit);

    // More on their way than the whole limit: an arriving image is still kept.
    const ScanPageSizeCache::Room many = cache.makeRoom(400 * mib);
    EXPECT_EQ(cache.recentImages().totalCost(), 0);
    cache.storeImage("kept", page);
    EXPECT_TRUE(cache.recentImages().contains("kept"));

    // The size a render will have.
    EXPECT_EQ(ScanPreviewRenderer::renderedPixels(QSizeF(595.276, 841.89), 3000), QSize(2121, 3000));
    EXPECT_TRUE(ScanPreviewRenderer::renderedPixels(QSizeF(0, 0), 3000).isEmpty());
}

} // namespace
} // namespace zv
