#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "tests/support/CanvasFixtures.h"

#include <QTest>
#include <QThreadPool>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace zv {

// A page view of the stack draws its first frame, a frame at a new size and a frame with a new
// image on a worker (the paper shows meanwhile), each once, after the page image at that size;
// an edit of a frame at its size is drawn at once.
TEST(PaperViewDrawAhead, NewFramesComeFromAWorkerEditsAreImmediate)
{
    ScanPaperView view;
    view.setDrawsFirstFramesAhead();
    view.setState(test::firstPupilPage(PageRef{QUuid::createUuid(), 0}));
    view.resize(600, 849);
    view.show();
    const PaperViewLayers& layers = view.layers();
    // The screen copy of the image and the frame come one after the other: a repaint after the
    // copy arrives starts the frame, so settling repaints until a repaint starts nothing new.
    const auto settle = [&] {
        for (int i = 0; i < 2000; ++i) {
            view.repaint();
            if (!view.isDrawingAhead())
                return;
            QTest::qWait(5);
        }
    };

    view.repaint();
    EXPECT_EQ(layers.frameComposes(), 0);
    EXPECT_TRUE(view.isDrawingAhead());
    EXPECT_EQ(view.grab().toImage().pixelColor(300, 400), QColor(Qt::white)); // the paper meanwhile
    settle();
    EXPECT_FALSE(view.isDrawingAhead());
    EXPECT_EQ(layers.frameComposes(), 1);

    // A new mark at the same size: drawn in the same repaint.
    PaperViewState state = view.state();
    state.marks.append(ErrorMark::create("1", state.marks.value(0).page, 0.2, 0.9));
    view.setState(state);
    view.repaint();
    EXPECT_FALSE(view.isDrawingAhead());
    EXPECT_EQ(layers.frameComposes(), 2);

    // The page image arrives: its screen copy is scaled and composed off the UI thread.
    QImage page(1200, 1698, QImage::Format_RGB32);
    page.fill(QColor(200, 220, 240));
    view.setImage(page);
    const int composes = layers.frameComposes();
    view.repaint();
    EXPECT_EQ(layers.frameComposes(), composes);
    for (int i = 0; i < 2000 && view.grab().toImage().pixelColor(5, 5) != QColor(200, 220, 240); ++i)
        QTest::qWait(5);
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(200, 220, 240));
    settle();
    EXPECT_EQ(layers.frameComposes(), composes + 1) << "one frame, with the image at its size";

    // A new size: the last frame stands in, then a new frame comes.
    const int frames = layers.frameComposes();
    view.resize(900, 1273);
    view.repaint();
    EXPECT_EQ(layers.frameComposes(), frames);
    EXPECT_EQ(view.grab().toImage().pixelColor(7, 7), QColor(200, 220, 240)); // the last frame, stretched
    settle();
    EXPECT_EQ(layers.frameComposes(), frames + 1);

    // Closing the view with a frame still being drawn is safe.
    view.resize(700, 990);
    view.repaint();
    EXPECT_TRUE(view.isDrawingAhead());
}

// A page view lets go of its page images on a worker: the one replaced by a new image, the last
// when the view closes, and a screen copy replaced by one at the view's size (freeing a page
// image takes milliseconds on the UI thread).
TEST(PaperViewDrawAhead, ReplacedAndClosedPageImagesAreFreedOffTheUIThread)
{
    struct Freed {
        std::unique_ptr<uchar[]> bytes;
        std::atomic<QThread*> thread{nullptr};
    };
    const auto pageOver = [](Freed& freed) {
        constexpr int width = 400, height = 566;
        freed.bytes = std::make_unique<uchar[]>(size_t(width) * height * 4);
        QImage page(
            freed.bytes.get(), width, height, width * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* f = static_cast<Freed*>(info);
                f->bytes.reset();
                f->thread = QThread::currentThread();
            },
            &freed);
        page.fill(QColor(200, 220, 240));
        return page;
    };
    Freed first, second;
    {
        ScanPaperView view;
        view.setState(test::firstPupilPage(PageRef{QUuid::createUuid(), 0}));
        view.setImage(pageOver(first));
        view.setImage(pageOver(second));
        WorkPool::shared().waitForDone();
        EXPECT_NE(first.thread.load(), nullptr);
        EXPECT_NE(first.thread.load(), QThread::currentThread());
        EXPECT_EQ(second.thread.load(), nullptr) << "the shown image stays";
    }
    WorkPool::shared().waitForDone();
    EXPECT_NE(second.thread.load(), nullptr);
    EXPECT_NE(second.thread.load(), QThread::currentThread());

    // A screen copy of another size than the view's is replaced by the one scaled for the view.
    Freed copy;
    ScanPaperView view;
    view.setState(test::firstPupilPage(PageRef{QUuid::createUuid(), 0}));
    view.resize(600, 849);
    view.show();
    QImage page(1200, 1698, QImage::Format_RGB32);
    page.fill(QColor(200, 220, 240));
    view.setImage(page, pageOver(copy));
    for (int i = 0; i < 2000 && !copy.thread; ++i) {
        view.repaint();
        QTest::qWait(5);
    }
    WorkPool::shared().waitForDone();
    EXPECT_NE(copy.thread.load(), nullptr);
    EXPECT_NE(copy.thread.load(), QThread::currentThread());
}

} // namespace zv
