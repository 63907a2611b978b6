/*
 * Checks that ScanPreviewRenderer renders PDF pages one after another on its own worker thread and
 * hands each image back on the requester's thread. A request names a PDF, a page, a requester and
 * a callback, and may add a size, a ready-made original and inversion. Results arrive through the
 * event loop, so the tests wait with qWaitFor, and drain() flushes whatever was asked before. The
 * renderer's counters and its rendered hook show how much work was really done; the hook runs on
 * the worker, so data it shares with a test is guarded by a mutex.
 */
#include "Zervikon/Canvas/ScanPreviewRenderer.h"

#include "Zervikon/PDF/PDFInkInversion.h"
#include "tests/support/PdfBuilder.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zv {
namespace {

// An upper bound for slow machines. qWaitFor returns as soon as its condition holds, so a passing
// test does not wait this long.
constexpr int timeoutMs = 30000;

// What one request delivered, if anything.
struct Delivery {
    // Tells three outcomes apart: no value means nothing was delivered, a null image means the
    // page could not be rendered, and anything else is the result.
    std::optional<QImage> image;
    QThread* thread = nullptr;
    std::function<void(const QImage&)> sink()
    {
        // The callback writes through this, so a Delivery must stay in place until its result has
        // come or can no longer come.
        return [this](const QImage& result) {
            image = result;
            thread = QThread::currentThread();
        };
    }
};

// Waits until everything asked before has been delivered: the worker is serial.
void drain(ScanPreviewRenderer& renderer, const QByteArray& pdf)
{
    QObject requester;
    Delivery last;
    // Size 10 is used by no other request here, so this one gets a render of its own instead of
    // joining one already queued. It therefore shows up in the hook's list as one more page 0.
    renderer.render(pdf, 0, &requester, last.sink(), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.image.has_value(); }, timeoutMs));
}

TEST(ScanPreviewRenderer, RendersAtTheRequestedSizeOnItsWorker)
{
    test::PdfPage wide;
    wide.mediaBox = QRectF(0, 0, 800, 400);
    const QByteArray pdf = test::buildPdf({test::a4Page("een"), wide});

    ScanPreviewRenderer renderer;
    std::mutex mutex;
    std::set<std::thread::id> renderThreads;
    // Called on the rendering thread, so it records which thread does the work.
    renderer.setRenderedHook([&](int) {
        std::lock_guard lock(mutex);
        renderThreads.insert(std::this_thread::get_id());
    });
    QObject requester;
    Delivery portrait, landscape, small;
    renderer.render(pdf, 0, &requester, portrait.sink());
    renderer.render(pdf, 1, &requester, landscape.sink());
    renderer.render(pdf, 1, &requester, small.sink(), 300);
    // The last request is served last, so once it is in, the two before it have been delivered as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return small.image.has_value(); }, timeoutMs));

    ASSERT_TRUE(portrait.image && landscape.image);
    EXPECT_EQ(portrait.image->height(), 3000);
    EXPECT_EQ(portrait.image->width(), qRound(3000 * test::a4Points.width() / test::a4Points.height()));
    // The size sets the longer side: 800 x 400 becomes 3000 x 1500 by default and 300 x 150 when
    // 300 is asked. The portrait page gets its 3000 in height.
    EXPECT_EQ(landscape.image->size(), QSize(3000, 1500));
    EXPECT_EQ(small.image->size(), QSize(300, 150));
    EXPECT_EQ(portrait.thread, QThread::currentThread()); // handed back to the requester's thread
    EXPECT_EQ(small.thread, QThread::currentThread());
    // The set is filled on the worker, so reading it here takes the same lock.
    std::lock_guard lock(mutex);
    ASSERT_EQ(renderThreads.size(), 1u);
    EXPECT_NE(*renderThreads.begin(), std::this_thread::get_id());
    EXPECT_EQ(renderer.documentOpens(), 1); // the open document serves every request
}

TEST(ScanPreviewRenderer, InvertsOnItsWorkerAndFromAnOriginalWithoutRendering)
{
    const QByteArray pdf = test::buildPdf({test::a4Page("een")});
    ScanPreviewRenderer renderer;
    QObject requester;
    Delivery light, dark, fromOriginal;
    renderer.render(pdf, 0, &requester, light.sink(), 200);
    renderer.render(pdf, 0, &requester, dark.sink(), 200, {}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dark.image.has_value(); }, timeoutMs));
    ASSERT_TRUE(light.image && !light.image->isNull());
    // Compares pixels: inverting on the worker must give exactly what inverting the light image
    // here gives.
    EXPECT_EQ(*dark.image, PDFInkInversion::inverted(*light.image));
    // The light and the dark request differ in inversion, so they do not share a render.
    EXPECT_EQ(renderer.pagesRendered(), 2);

    renderer.render(pdf, 0, &requester, fromOriginal.sink(), 200, *light.image, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fromOriginal.image.has_value(); }, timeoutMs));
    EXPECT_EQ(*fromOriginal.image, *dark.image);
    EXPECT_EQ(renderer.pagesRendered(), 2); // the light image served, no PDF render
    EXPECT_EQ(renderer.imagesInverted(), 2);
}

TEST(ScanPreviewRenderer, CancelledAndOrphanedRequestsDeliverNothing)
{
    const QByteArray pdf = test::buildPdf({test::a4Page("een"), test::a4Page("twee")});
    ScanPreviewRenderer renderer;
    QObject requester;
    // Held by a pointer so that the requester can be destroyed while its request is still pending.
    auto gone = std::make_unique<QObject>();
    Delivery stale1, stale2, orphaned, current;
    const auto job1 = renderer.render(pdf, 0, &requester, stale1.sink());
    const auto job2 = renderer.render(pdf, 1, &requester, stale2.sink());
    renderer.render(pdf, 0, gone.get(), orphaned.sink());
    // Same page and size as the second request. Cancelling that one must not take this one down
    // with it.
    const auto job3 = renderer.render(pdf, 1, &requester, current.sink());
    // The event loop has not run since the requests were made, so nothing can have been delivered
    // yet, even if the worker has already finished a page.
    job1.cancel();
    job2.cancel();
    gone.reset();
    EXPECT_TRUE(job1.isCancelled());
    EXPECT_FALSE(job3.isCancelled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return current.image.has_value(); }, timeoutMs));
    // Lets any late delivery arrive, so the empty results below mean that nothing came and not
    // that it was checked too early.
    drain(renderer, pdf);
    EXPECT_FALSE(stale1.image.has_value());
    EXPECT_FALSE(stale2.image.has_value());
    EXPECT_FALSE(orphaned.image.has_value());
    EXPECT_FALSE(current.image->isNull());
}

// A request for a page that is being rendered, or already queued, at the same size joins that
// render: a page view laid out anew asks again for the page it asked for a moment before.
TEST(ScanPreviewRenderer, ARequestForAPageBeingRenderedJoinsThatRender)
{
    const QByteArray pdf = test::buildPdf({test::a4Page("een"), test::a4Page("twee")});
    // The mutex, condition and flags are declared before the renderer and so are destroyed after
    // it, since its worker uses them through the hook.
    std::mutex mutex;
    std::condition_variable released;
    bool hold = true, held = false;
    QList<int> rendered;
    ScanPreviewRenderer renderer;
    renderer.setRenderedHook([&](int index) {
        std::unique_lock lock(mutex);
        rendered.append(index);
        // Reports to the test that the worker has stopped here, then blocks it until hold is
        // cleared. One condition variable serves both directions, each side waiting on its own
        // flag. Later renders pass straight through, because hold stays false.
        held = true;
        released.notify_all();
        released.wait(lock, [&] { return !hold; });
    });
    QObject requester;
    Delivery first, again, inverted, queued1, queued2;
    const auto job = renderer.render(pdf, 0, &requester, first.sink(), 200);
    {
        std::unique_lock lock(mutex);
        // From here on the first render is certainly under way, so the next request for page 0
        // joins a running render and not a queued one.
        released.wait(lock, [&] { return held; }); // page 0 is rendered, not yet handed back
    }
    // Cancelled before the second request is made: the render has to go on for the newcomer
    // although its first requester has left.
    job.cancel();
    renderer.render(pdf, 0, &requester, again.sink(), 200);
    renderer.render(pdf, 0, &requester, inverted.sink(), 200, {}, true);
    renderer.render(pdf, 1, &requester, queued1.sink(), 200);
    // The worker is still held, so page 1 has not been started and this request joins one that is
    // waiting in the queue.
    renderer.render(pdf, 1, &requester, queued2.sink(), 200);
    {
        std::lock_guard lock(mutex);
        // Cleared under the lock and announced afterwards, so the worker cannot miss the change
        // between testing the flag and going to sleep.
        hold = false;
    }
    released.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued2.image.has_value(); }, timeoutMs));
    drain(renderer, pdf);

    EXPECT_FALSE(first.image.has_value()); // cancelled
    ASSERT_TRUE(again.image && inverted.image && queued1.image);
    EXPECT_EQ(again.image->height(), 200);
    EXPECT_EQ(*inverted.image, PDFInkInversion::inverted(*again.image)); // a render of its own
    EXPECT_EQ(*queued1.image, *queued2.image);
    std::lock_guard lock(mutex);
    // Six requests, the drain included, led to four renders. Without joining there would be a
    // further 0 and a further 1.
    EXPECT_EQ(rendered, (QList<int>{0, 0, 1, 0})); // page 0, inverted page 0, page 1 once, the drain
}

TEST(ScanPreviewRenderer, UnreadableInputsGiveNullImages)
{
    const QByteArray good = test::buildPdf({test::a4Page("een")});
    // Every case must be answered with a null image. No answer at all would leave a requester
    // waiting for good.
    const struct {
        const char* name;
        QByteArray pdf;
        int index;
    } cases[] = {
        {"corrupted", test::corruptedPdf(good), 0},
        {"truncated", test::truncatedPdf(good), 0},
        {"locked", test::lockedPdf(good), 0},
        {"not a pdf", QByteArray("geen pdf"), 0},
        {"empty", QByteArray(), 0},
        {"index beyond", good, 1},
        {"negative index", good, -1},
    };
    // One renderer takes all the cases in turn, so a failure must not spoil the requests after it.
    ScanPreviewRenderer renderer;
    QObject requester;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Delivery delivery;
        // Each case waits for its answer before the loop goes on, because the callback points into
        // this round's Delivery.
        renderer.render(c.pdf, c.index, &requester, delivery.sink());
        ASSERT_TRUE(QTest::qWaitFor([&] { return delivery.image.has_value(); }, timeoutMs));
        EXPECT_TRUE(delivery.image->isNull());
    }
    // Noise for page content still gives an answer, whatever Poppler makes of it.
    Delivery damaged;
    renderer.render(test::withDamagedStreams(good), 0, &requester, damaged.sink(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return damaged.image.has_value(); }, timeoutMs));

    // The renderer still works afterwards.
    Delivery delivery;
    renderer.render(good, 0, &requester, delivery.sink(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivery.image.has_value(); }, timeoutMs));
    EXPECT_EQ(delivery.image->height(), 100);
}

// Each file has its own page text, so the five differ in content and none can pass for another
// that is already open.
TEST(ScanPreviewRenderer, KeepsTheThreeMostRecentDocumentsOpen)
{
    ScanPreviewRenderer renderer;
    QList<QByteArray> pdfs;
    for (int i = 0; i < 5; ++i)
        pdfs.append(test::buildPdf({test::a4Page(QString::number(i))}));
    for (const QByteArray& pdf : pdfs)
        drain(renderer, pdf);
    EXPECT_EQ(renderer.documentOpens(), 5);
    // documentOpens() counts every opening so far, openDocuments() those open now. After five
    // files, numbers 2, 3 and 4 remain.
    EXPECT_EQ(renderer.openDocuments(), 3);

    drain(renderer, pdfs[2]); // still open
    EXPECT_EQ(renderer.documentOpens(), 5);
    drain(renderer, pdfs[0]); // pushed out before
    EXPECT_EQ(renderer.documentOpens(), 6);
    // Opening file 0 again pushes another one out, so the number stays at three.
    EXPECT_EQ(renderer.openDocuments(), 3);
}

TEST(ScanPreviewRenderer, AGivenOriginalIsReturnedWithoutRendering)
{
    ScanPreviewRenderer renderer;
    QObject requester;
    QImage original(20, 30, QImage::Format_RGB32);
    original.fill(Qt::red);
    Delivery delivery;
    // These bytes would give a null image if they were opened. Getting the original back shows
    // that the PDF was not touched, and the 20 x 30 image is not scaled up to the requested 3000.
    renderer.render(QByteArray("geen pdf"), 0, &requester, delivery.sink(), 3000, original);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivery.image.has_value(); }, timeoutMs));
    EXPECT_EQ(*delivery.image, original);
    EXPECT_EQ(renderer.pagesRendered(), 0);
    EXPECT_EQ(renderer.documentOpens(), 0);
}

TEST(ScanPreviewRenderer, DestroyingItWithWorkPendingIsSafe)
{
    const QByteArray pdf = test::buildPdf({test::a4Page("een")});
    QObject requester;
    Delivery delivery;
    {
        ScanPreviewRenderer renderer;
        // The block ends without running the event loop, so the renderer goes away before any of
        // the five results can be delivered.
        for (int i = 0; i < 5; ++i)
            renderer.render(pdf, 0, &requester, delivery.sink());
    }
    // The requester and the Delivery outlive the renderer, so a result left in the event queue
    // would be delivered here and show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivery.image.has_value());
}

} // namespace
} // namespace zv
