/*
 * Tests the scrolling page stack in a shown window: what an update decides to redo, which pages
 * get views and renders, and how wheel, guide drag and drop behave. Each test changes the
 * fixture's canvas, applies it and reads the report or the view's state. Measuring and rendering
 * finish later, so tests that depend on page sizes or images first let the event loop run. The
 * page size cache is shared between canvas and view and also owns the renderer.
 */
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "tests/support/PdfBuilder.h"

#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace zv {
namespace {

// A student of `count` A4 pages in one scan, shown in an 800 × 600 canvas.
struct StackFixture {
    // Declared before the view because members are destroyed in reverse order: the view goes
    // first, while the cache that the canvas points to still exists.
    ScanPageSizeCache cache;
    QUuid scan = QUuid::createUuid();
    ScanCanvas canvas;
    ScanScrollView view;

    // Fills the canvas but does not apply it, so a test can add callbacks, a question range or a
    // render hook before the first update.
    explicit StackFixture(int count = 8)
    {
        canvas.sources = {{scan, test::blankPdf(count)}};
        for (int i = 0; i < count; ++i)
            canvas.pages.append(PageRef{scan, i});
        canvas.pageSizeCache = &cache;
        canvas.index = canvas.pages.front();
        canvas.navigationID = QUuid::createUuid();
        canvas.activeQuestion = QString("1");
        view.resize(800, 600);
        view.show();
    }
    ScanScrollView::UpdateReport apply()
    {
        // The report is taken before the wait, so it tells what this update decided and not what
        // the event loop did afterwards.
        const auto report = view.update(canvas);
        QTest::qWait(1);
        return report;
    }
    // Lets the page sizes come in and the viewport refresh run.
    void settle()
    {
        // Waits at most 50 times 5 ms and watches the first page only. The last wait leaves time
        // for the refresh that follows the measuring.
        for (int i = 0; i < 50 && cache.isMeasuring(canvas.pages.front()); ++i)
            QTest::qWait(5);
        QTest::qWait(5);
    }
};

TEST(ScanScrollView, UpdateDecidesRebuildNavigationAndReset)
{
    StackFixture f;
    WorkspacePDFZoom zoom, otherZoom;
    f.canvas.workspaceZoom = &zoom;
    const auto first = f.apply();
    // With nothing shown before, the first update has to do all three.
    EXPECT_TRUE(first.rebuild && first.navigation && first.resetInteraction);

    using Change = std::function<void(ScanCanvas&)>;
    // Every row changes the same canvas further, and its flags describe the difference from the
    // row before. Order therefore matters: "same pulse again" means something only right after
    // "pulse".
    const struct {
        const char* name;
        Change change;
        bool rebuild, navigation, reset, pulse;
    } updates[] = {
        {"same inputs", [](ScanCanvas&) {}, false, false, false, false},
        {"new marks", [](ScanCanvas& c) { c.marks = {ErrorMark::create("1", c.pages[0], 0.3, 0.3)}; }, false, false,
         false, false},
        {"new navigation id", [](ScanCanvas& c) { c.navigationID = QUuid::createUuid(); }, false, true, true, false},
        {"other page", [](ScanCanvas& c) { c.index = c.pages[2]; }, false, true, true, false},
        {"pages reordered", [](ScanCanvas& c) { std::swap(c.pages[0], c.pages[1]); }, true, true, true, false},
        {"other zoom object", [&](ScanCanvas& c) { c.workspaceZoom = &otherZoom; }, false, true, true, false},
        {"grading starts", [](ScanCanvas& c) { c.callbacks.onSaveComment = [](QUuid, QString) {}; }, false, false,
         true, false},
        {"pulse", [](ScanCanvas& c) { c.guidePulse = QUuid::createUuid(); }, false, false, false, true},
        {"same pulse again", [](ScanCanvas&) {}, false, false, false, false},
        {"pulse with new question",
         [](ScanCanvas& c) {
             // A pulse that arrives together with another question is not played, but it does
             // count as seen: the next row repeats it and still gets no pulse.
             c.guidePulse = QUuid::createUuid();
             c.activeQuestion = QString("2");
         },
         false, false, true, false},
        {"that pulse repeated", [](ScanCanvas&) {}, false, false, false, false},
    };
    for (const auto& u : updates) {
        u.change(f.canvas);
        const auto r = f.apply();
        EXPECT_EQ(r.rebuild, u.rebuild) << u.name;
        EXPECT_EQ(r.navigation, u.navigation) << u.name;
        EXPECT_EQ(r.resetInteraction, u.reset) << u.name;
        EXPECT_EQ(r.pulse, u.pulse) << u.name;
    }

    // A fit request present at creation counts as handled; a new one fits.
    const PDFPageFitRequest fit(PDFPageFitRequest::Mode::page);
    ScanScrollView made(fit, std::nullopt);
    f.canvas.pageFitRequest = fit;
    EXPECT_FALSE(made.update(f.canvas).fit);
    f.canvas.pageFitRequest = PDFPageFitRequest(PDFPageFitRequest::Mode::width);
    EXPECT_TRUE(made.update(f.canvas).fit);
}

// The pages are laid out anew when their measured sizes come in (they differ from the placeholder);
// the renders asked for before go on and serve the new page views.
TEST(ScanScrollView, InvertedPagesLieOnTheDarkPaperShadeAndBackOnTheUnderPageColour)
{
    StackFixture f;
    f.apply();
    // Reads a pixel close to the viewport's corner, where the ground around the pages shows.
    const auto shade = [&] { return f.view.viewport()->grab().toImage().pixelColor(2, 2); };
    // Taken from the view itself, as the normal colour is not a fixed value here.
    const QColor underPage = shade();
    f.canvas.invertsPDFColors = true;
    f.apply();
    // Compared as 8-bit colour, the precision of the grabbed image: 0.075 of 255 comes to 19 per
    // channel.
    EXPECT_EQ(shade().rgb(), QColor::fromRgbF(0.075, 0.075, 0.075).rgb());
    f.canvas.invertsPDFColors = false;
    f.apply();
    EXPECT_EQ(shade(), underPage);
}

TEST(ScanScrollView, PagesLaidOutAnewAreRenderedOnce)
{
    // Declared before the fixture, as is the list, so both outlive the renderer whose hook uses
    // them. The lock is there because the hook can run outside the test's thread.
    std::mutex mutex;
    QList<int> rendered;
    StackFixture f(2);
    // Set before the first update, so that no render goes uncounted.
    f.cache.renderer().setRenderedHook([&](int index) {
        std::lock_guard lock(mutex);
        rendered.append(index);
    });
    f.apply();
    const auto shown = [&] {
        for (const PageRef& page : f.canvas.pages)
            if (!f.view.paper(page) || f.view.paper(page)->image().isNull())
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, 30000));
    // A frame that differs from the placeholder proves that the second layout took place; without
    // it the count below would show nothing.
    EXPECT_NE(f.view.stack().frames.value(f.canvas.pages[0]).size(), ScanPageSizeCache::placeholderSize);
    std::lock_guard lock(mutex);
    std::sort(rendered.begin(), rendered.end());
    // The order in which pages finish is open, hence the sorting. A page rendered again after the
    // new layout would appear twice, as in 0, 0, 1.
    EXPECT_EQ(rendered, (QList<int>{0, 1}));
}

TEST(ScanScrollView, KeepsPageViewsForTheWindowAroundTheVisiblePages)
{
    StackFixture f(8);
    f.apply();
    f.settle();
    // Fit width on the first page: pages 0 and 1 visible or near.
    EXPECT_NEAR(f.view.magnification(), f.view.viewport()->width() / 616.0, 1e-9);
    // Page indices that have a view at this moment, sorted so that the order of the keys plays no
    // part.
    const auto pageViews = [&] {
        QList<qint64> indices;
        for (const PageRef& p : f.view.papers().keys())
            indices.append(p.pageIndex);
        std::sort(indices.begin(), indices.end());
        return indices;
    };
    EXPECT_EQ(pageViews(), (QList<qint64>{0, 1}));
    // Scroll so that pages 3 and 4 show.
    const QRectF third = f.view.stack().frames.value(f.canvas.pages[3]);
    // Frames are in page units and the scroll bar in pixels, hence the factor. The last 200 units
    // of page 3 are left at the top; at this zoom the viewport shows roughly 460, so page 4 fills
    // the larger part and is the visible page checked below.
    f.view.verticalScrollBar()->setValue(qRound((third.bottom() - 200) * f.view.magnification()));
    f.settle();
    // Pages 3 and 4 show, and one neighbour on either side keeps a view. At the top there was no
    // page before the first, which left 0 and 1.
    EXPECT_EQ(pageViews(), (QList<qint64>{2, 3, 4, 5}));
    // Pages 6 and 7 lie outside the window and must not have been rendered.
    for (qsizetype position : f.view.renderedPositions())
        EXPECT_LE(position, 5);
    EXPECT_EQ(f.view.visiblePage(), f.canvas.pages[4]);
}

TEST(ScanScrollView, CtrlWheelZoomsAndRendersNothingUntilTheZoomSettles)
{
    StackFixture f(4);
    f.apply();
    f.settle();
    const qreal before = f.view.magnification();
    // Taken once the first renders have been asked for, so that any growth during the zoom stands
    // out.
    const qsizetype renders = f.view.renderedPositions().size();
    const struct {
        int delta;
        Qt::KeyboardModifiers modifiers;
        bool zooms;
    } wheels[] = {{120, Qt::ControlModifier, true}, {-240, Qt::ControlModifier, true}, {-120, Qt::NoModifier, false}};
    for (const auto& w : wheels) {
        const qreal m = f.view.magnification();
        const int scrolled = f.view.verticalScrollBar()->value();
        // Sent to the viewport, the widget of a scroll area that receives wheel input.
        QWheelEvent wheel(QPointF(400, 300), f.view.mapToGlobal(QPointF(400, 300)), {}, QPoint(0, w.delta), Qt::NoButton,
                          w.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view.viewport(), &wheel);
        EXPECT_EQ(f.view.magnification() != m, w.zooms) << w.delta;
        if (!w.zooms)
            EXPECT_NE(f.view.verticalScrollBar()->value(), scrolled);
    }
    // One notch in and two notches out do not cancel, so the zoom ends away from where it began.
    EXPECT_NE(f.view.magnification(), before);
    EXPECT_TRUE(f.view.isZoomSettling());
    EXPECT_EQ(f.view.renderedPositions().size(), renders);
    // Long enough for the settling period to run out without further wheel input.
    QTest::qWait(250);
    EXPECT_FALSE(f.view.isZoomSettling());
}

TEST(ScanScrollView, GuideDragPreviewsAndCommitsOneEdit)
{
    StackFixture f(2);
    QList<QuestionFragmentEdit> edits;
    f.canvas.callbacks.onEditQuestionFragment = [&](const QuestionFragmentEdit& e) { edits.append(e); };
    // The region's lower edge lies at 0.5 + 0.3 = 0.8 of the page height, the starting point of
    // the drag.
    f.canvas.questionRange = ScanQuestionRange::fromRegions({{f.canvas.pages[0], QRectF(0.1, 0.5, 0.8, 0.3)}},
                                                            f.canvas.pages);
    f.apply();
    f.settle();
    ScanPaperView* page = f.view.paper(f.canvas.pages[0]);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->state().questionGuides.size(), 1);
    // Press the bottom grip and drag it down in steps.
    const QRectF frame = *QuestionGuideAppearance::frame(page->state().questionGuides[0].region, page->state().bounds(),
                                                         page->state().guideScale);
    // The grip is taken from the frame as it is drawn, which depends on the guide scale, and not
    // from the region's own edge.
    const QPoint grip = page->toWidget(QPointF(frame.center().x(), frame.bottom())).toPoint();
    QTest::mousePress(page, Qt::LeftButton, {}, grip);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(page, grip + QPoint(0, step * 10));
    // While the button is down the new edge exists only in the shown range; the callback has to
    // wait for the release.
    EXPECT_TRUE(edits.isEmpty());
    ASSERT_TRUE(f.view.shownQuestionRange());
    // At this zoom an A4 page is some 1,090 pixels high, so 60 pixels move the edge by about
    // 0.055, just past the 0.05 asked for.
    EXPECT_GT(f.view.shownQuestionRange()->parts[0].bounds.bottom(), 0.8 + 0.05);
    QTest::mouseRelease(page, Qt::LeftButton, {}, grip + QPoint(0, 60));
    EXPECT_EQ(edits.size(), 1);
}

TEST(ScanScrollView, DropsNeedTheAppsOwnDragOfAKnownItem)
{
    StackFixture f(2);
    const QUuid known = QUuid::createUuid();
    QList<PageRef> dropped;
    // The first function decides whether an item is accepted, the second carries out the drop and
    // notes the page.
    f.canvas.assignmentDrop = ScanCanvasDrop{
        [&](const AssignmentDragItem& item) { return item.studentID == known; },
        [&](const AssignmentDragItem&, PageRef page, QPointF) {
            dropped.append(page);
            return true;
        }};
    f.apply();
    f.settle();
    const QPoint onPage = f.view.viewport()->mapTo(&f.view, QPoint(400, 300));
    // With a source, only the decision about the item is asked for; without one, a whole drop
    // event goes through the viewport.
    const auto drop = [&](QObject* source, const QByteArray& payload) {
        QMimeData data;
        data.setData(AssignmentLinkDrag::mimeType, payload);
        if (source)
            return ScanScrollView::assignmentItem(source, &data, f.canvas.assignmentDrop).has_value();
        // A synthetic drop event has no source, like a drag from another program.
        QDropEvent event(QPointF(onPage), Qt::CopyAction, &data, Qt::LeftButton, {}, QEvent::Drop);
        QApplication::sendEvent(f.view.viewport(), &event);
        return event.isAccepted();
    };
    QObject sidebar;
    const QByteArray student = AssignmentLinkDrag::encode(AssignmentDragItem::student(known));
    // Properly encoded, but for a student the canvas does not know, so the refusal has to come
    // from the accept function.
    const QByteArray stranger = AssignmentLinkDrag::encode(AssignmentDragItem::student(QUuid::createUuid()));
    EXPECT_FALSE(drop(nullptr, student));
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_TRUE(drop(&sidebar, student));
    EXPECT_FALSE(drop(&sidebar, stranger));
    // Has the right type but a payload that is no item, whereas the text below lacks the type
    // altogether.
    EXPECT_FALSE(drop(&sidebar, "\x01"));
    QMimeData other;
    other.setText("Jan");
    EXPECT_FALSE(ScanScrollView::assignmentItem(&sidebar, &other, f.canvas.assignmentDrop));
}

} // namespace
} // namespace zv
