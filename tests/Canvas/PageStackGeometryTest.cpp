/*
 * Checks the arithmetic of the page stack, the snapping of pinches, the drag payload codec and the
 * paint cache with plain values and images, without showing a widget. The geometry tests build a
 * stack from page references and sizes, then pass its frames on to the functions for visible
 * pages, page window, dominant page and focus target. The pinch and paint tests depend on call
 * order instead: a pinch is stepped through its phases before it is finished, and one layers
 * object is painted with successive states while its compose count is followed.
 */
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Canvas/PageStackGeometry.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Zervikon/Canvas/PinchZoom.h"
#include "tests/support/CanvasFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

namespace G = PageStackGeometry;

QList<PageRef> pagesOf(const QUuid& scan, int count)
{
    QList<PageRef> pages;
    for (int i = 0; i < count; ++i)
        pages.append(PageRef{scan, i});
    return pages;
}

TEST(PageStackGeometry, StacksPagesOnceWithUsableSizes)
{
    const QUuid scan = QUuid::createUuid();
    const QList<PageRef> pages = pagesOf(scan, 4);
    // An empty stack keeps its full width, 600 for the page plus 8 on either side, but has no
    // height, not even the margins.
    EXPECT_EQ(G::build({}, {}).size, QSizeF(616, 0));

    // A zero width and an infinite height are the two kinds of unusable size tried here.
    QHash<PageRef, QSizeF> sizes{{pages[0], {595, 842}}, {pages[1], {595, 842}}, {pages[2], {0, 842}},
                                 {pages[3], {595, std::numeric_limits<double>::infinity()}}};
    const G::Stack one = G::build({pages[0]}, sizes);
    // Pages are scaled to a width of 600: 842 × 600 / 595 is 849.08. The stack adds 8 above and 8
    // below, which makes 865.08.
    EXPECT_NEAR(one.frames.value(pages[0]).height(), 849.08, 0.01);
    EXPECT_EQ(one.frames.value(pages[0]).topLeft(), QPointF(8, 8));
    EXPECT_NEAR(one.size.height(), 865.08, 0.01);

    // Repeated page: first place wins; unusable sizes are left out and later pages move up.
    const G::Stack stack = G::build({pages[0], pages[2], pages[1], pages[0], pages[3]}, sizes);
    EXPECT_EQ(stack.pages, (QList<PageRef>{pages[0], pages[1]}));
    // The second page starts after the top margin, the first page and a gap of 18, at 875.08. The
    // zero-width page listed between them leaves no hole.
    EXPECT_NEAR(stack.frames.value(pages[1]).top(), 8 + 849.08 + 18, 0.01);
}

TEST(PageStackGeometry, PageWindowAndDominantPage)
{
    const QUuid scan = QUuid::createUuid();
    const QList<PageRef> pages = pagesOf(scan, 8);
    QHash<PageRef, QSizeF> sizes;
    // At 600 wide the scale is 1, so page i starts at 8 + 818 × i: page 3 spans 2462 to 3262 and
    // page 4 starts at 3280.
    for (const PageRef& p : pages)
        sizes.insert(p, {600, 800});
    const G::Stack stack = G::build(pages, sizes);
    const auto window = [](const QList<qsizetype>& w) { return w; };
    // Pages 3 and 4 visible: 2..5 kept.
    const QRectF visible(0, stack.frames.value(pages[3]).top() + 100, 616, 900);
    const QList<qsizetype> shown = G::visibleIndices(stack, visible);
    EXPECT_EQ(shown, (QList<qsizetype>{3, 4}));
    EXPECT_EQ(window(G::pageWindow(stack, shown, std::nullopt)), (QList<qsizetype>{2, 3, 4, 5}));
    // Nothing visible: the target and its neighbours; an unknown target counts as page 0.
    EXPECT_EQ(G::pageWindow(stack, {}, pages[0]), (QList<qsizetype>{0, 1}));
    EXPECT_EQ(G::pageWindow(stack, {}, PageRef{QUuid::createUuid(), 0}), (QList<qsizetype>{0, 1}));
    // The window is clipped at the last page, just as it is at the first.
    EXPECT_EQ(G::pageWindow(stack, {}, pages[7]), (QList<qsizetype>{6, 7}));

    // Equal visible heights: the current visible page stays, else the first.
    const qreal gapMiddle = stack.frames.value(pages[3]).bottom() + 9;
    // Runs from 2962 to 3580, which shows exactly 300 points of page 3 and 300 of page 4. Without
    // an exact tie the two checks below would not reach the tie rule.
    const QRectF even(0, gapMiddle - 309, 616, 618);
    const QList<qsizetype> both = G::visibleIndices(stack, even);
    ASSERT_EQ(both, (QList<qsizetype>{3, 4}));
    EXPECT_EQ(G::dominantPage(stack, both, even, std::nullopt), 3);
    EXPECT_EQ(G::dominantPage(stack, both, even, pages[4]), 4);
    EXPECT_EQ(G::dominantPage(stack, shown, visible, pages[4]), 3); // 700 points of page 3 against 182
}

TEST(PageStackGeometry, LimitsFocusAndPinchSnap)
{
    const QRectF page(8, 8, 580, 800);
    // The page is 580 wide and gets 8 on each side, so a view of 596 fits it at scale 1.
    EXPECT_DOUBLE_EQ(G::fitWidthScale(596, page), 1.0);
    const G::Limits l = G::limits(1.0, 1.0);
    EXPECT_LE(l.minimum, 0.2);
    EXPECT_GE(l.maximum, 4.0);
    EXPECT_DOUBLE_EQ(G::limits(9, 1).maximum, 9); // the current magnification stays inside

    // Focus regions on two consecutive pages: their union, grown by 8.
    const QUuid scan = QUuid::createUuid();
    const QList<PageRef> pages = pagesOf(scan, 2);
    const G::Stack stack = G::build(pages, {{pages[0], {600, 800}}, {pages[1], {600, 800}}});
    // The region with a NaN width must be skipped; taken into the union it would spoil the target
    // rectangle.
    const QHash<PageRef, QList<QRectF>> regions{{pages[0], {QRectF(0, 0.5, 1, 0.5)}},
                                                {pages[1], {QRectF(0, 0, 1, 0.25), QRectF(0, 0, qQNaN(), 1)}}};
    // The union runs from the middle of the first page, 408, to a quarter down the second, 826 +
    // 200 = 1026. Grown by 8 it spans 400 to 1034.
    const QRectF target = G::targetRect(stack, pages[0], true, regions);
    EXPECT_DOUBLE_EQ(target.top(), 8 + 400 - 8);
    EXPECT_DOUBLE_EQ(target.bottom(), stack.frames.value(pages[1]).top() + 200 + 8);
    // With the flag off the regions are ignored and the target is the whole first page with its
    // margin.
    EXPECT_EQ(G::targetRect(stack, pages[0], false, regions), stack.frames.value(pages[0]).adjusted(-8, -8, 8, 8));

    // Closeness to the fit scale of 1.0 does not decide alone. 0.95 is nearer to it than 0.94, yet
    // the pinch from 0.99 to 0.95 stays put while the one from 1.0 to 0.94 snaps back, so the
    // starting scale counts as well.
    const struct {
        qreal start, now;
        bool snaps;
    } pinches[] = {{1.2, 1.03, true}, {1.0, 1.2, false}, {1.2, 0.92, false}, {0.99, 0.95, false}, {1.0, 0.94, true}};
    for (const auto& p : pinches) {
        PinchZoom pinch;
        pinch.step(PinchZoom::Phase::began, p.start, QPointF(10, 20));
        pinch.step(PinchZoom::Phase::changed, p.start, QPointF(11, 21));
        pinch.step(PinchZoom::Phase::ended, p.now, QPointF(50, 50));
        const auto snap = pinch.finish(p.now, 1.0);
        EXPECT_EQ(snap.has_value(), p.snaps) << p.start << " -> " << p.now;
        if (snap)
            EXPECT_EQ(snap->anchor, QPointF(11, 21)); // the end keeps the anchor held
        EXPECT_FALSE(pinch.finish(p.now, 1.0)); // only the first end snaps
    }
    PinchZoom cancelled;
    cancelled.step(PinchZoom::Phase::began, 1.2, {});
    cancelled.step(PinchZoom::Phase::cancelled, 1.1, {});
    // The scale passed in equals the fit scale exactly, so it is the cancellation that prevents
    // the snap.
    EXPECT_FALSE(cancelled.finish(1.0, 1.0));
}

TEST(PageStackGeometry, AutoscrollStepNearEdges)
{
    // 600 screen points high at magnification 2: zone 28 screen points, 18 screen points at the edge.
    EXPECT_NEAR(*G::autoscrollStep(true, 600, 600, 2), 9, 1e-9);   // at the bottom edge: 18 / 2
    EXPECT_NEAR(*G::autoscrollStep(true, 700, 600, 2), 9, 1e-9);   // beyond it counts as at it
    EXPECT_NEAR(*G::autoscrollStep(false, 14, 600, 2), -4.5, 1e-9); // half-way into the top zone
    // The zone excludes its own boundary: 600 - 572 is exactly 28, and that already gives no step.
    EXPECT_FALSE(G::autoscrollStep(true, 572, 600, 2));            // 28 points from the edge
    EXPECT_FALSE(G::autoscrollStep(false, 300, 600, 2));
    // A view without height yields no step, whatever the pointer position.
    EXPECT_FALSE(G::autoscrollStep(true, 10, 0, 2));
}

TEST(AssignmentLinkDrag, ItemsRoundTripAndHostilePayloadsAreRefused)
{
    const QUuid scan = QUuid::createUuid();
    const QList<AssignmentDragItem> items{
        AssignmentDragItem::student(QUuid::createUuid()),
        AssignmentDragItem::studentQuestion(QUuid::createUuid(), "3a"),
        AssignmentDragItem::referenceQuestion(InputKind::solution, "2"),
        AssignmentDragItem::scanSet({PageRef{scan, 0}, PageRef{scan, 3}}),
    };
    for (const AssignmentDragItem& item : items)
        EXPECT_EQ(AssignmentLinkDrag::decode(AssignmentLinkDrag::encode(item)), item);
    const QByteArray hostile[] = {
        "", "\x01", "[]", "{\"kind\":\"teacher\"}", "{\"kind\":\"student\"}",
        "{\"kind\":\"student\",\"student\":\"not-a-uuid\"}", "{\"kind\":\"referenceQuestion\",\"question\":\"1\",\"reference\":\"x\"}",
        "{\"kind\":\"scanSet\",\"pages\":[{\"scan\":\"" + scan.toByteArray(QUuid::WithoutBraces) + "\",\"page\":-1}]}",
        QByteArray(4 * 1024 * 1024 + 1, ' ')};
    // Cuts the payload to 60 bytes in the message, because the last one is over 4 MiB long.
    for (const QByteArray& data : hostile)
        EXPECT_FALSE(AssignmentLinkDrag::decode(data)) << data.left(60).toStdString();
}

TEST(PaperViewLayers, RepaintsFromCacheUntilTheStateChanges)
{
    PaperViewState state = test::gradedPage({});
    QImage device(QSize(600, 849), QImage::Format_ARGB32_Premultiplied);
    QImage page(device.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    PaperViewLayers layers;
    // The painter lives only for this call, so painting on the device has ended before the test
    // compares or copies the image.
    const auto paint = [&](const PaperViewState& s) {
        QPainter painter(&device);
        layers.paint(painter, device.size(), 1, s, {}, page, 1);
    };
    paint(state);
    paint(state);
    EXPECT_EQ(layers.frameComposes(), 1);
    // Kept as a separate image because the paints below go on drawing over the device.
    const QImage cached = device.copy();

    // The cached frame equals drawing every element directly.
    QImage direct(device.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&direct);
        PaperViewLayers fresh;
        fresh.paint(painter, direct.size(), 1, state, {}, page, 1);
    }
    // Neither image was filled after construction and QImage leaves its pixels uninitialised, so
    // equality also requires that a paint covers the whole area.
    EXPECT_EQ(cached, direct);

    // A dragged tick: the frame is drawn once without it, then every drag step is live only.
    PaperPress press;
    press.annotation = PaperAnnotation::stroke(state.marks[0].id);
    press.origin = QPointF(0.5, 0.5);
    state.press = press;
    paint(state);
    // Moves only the origin of the press. The count goes from 1 to 2 for both paints together, so
    // this step reuses the frame that leaves out the dragged mark.
    state.press->origin = QPointF(0.52, 0.5);
    paint(state);
    EXPECT_EQ(layers.frameComposes(), 2);
    EXPECT_NE(device, cached);

    // A change of the guides or of an element draws the frame again, as drawn from scratch.
    state.press.reset();
    paint(state);
    // Letting go without a change must restore the first picture pixel for pixel, with the mark
    // back in place.
    EXPECT_EQ(device, cached);
    // Taken as a new baseline, so the checks below count only the redraws caused by their own
    // change.
    const int composes = layers.frameComposes();
    state.questionGuides[0].region.translate(0, 0.05);
    paint(state);
    EXPECT_EQ(layers.frameComposes(), composes + 1);
    state.marks[1].x += 0.01;
    paint(state);
    EXPECT_EQ(layers.frameComposes(), composes + 2);
    QImage fresh(device.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&fresh);
        PaperViewLayers other;
        other.paint(painter, fresh.size(), 1, state, {}, page, 1);
    }
    // The other layers object has no earlier state, so equality shows that nothing stale from the
    // previous guides or marks survived in the reused one.
    EXPECT_EQ(device, fresh);
}

} // namespace
} // namespace zv
