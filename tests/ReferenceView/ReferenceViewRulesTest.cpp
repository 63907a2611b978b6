// The reference view's navigation rules, its tile cache and the pane host's update decisions.
#include "Zervikon/ReferenceView/ReferenceTileCache.h"
#include "Zervikon/ReferenceView/ReferenceViewGeometry.h"
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(ReferenceNavigation, WidthFitScaleLimitsAndPinchSnap)
{
    // Neither quotient of these widths lies in the accepted range: 611.7 / 611 is about 1.0011 and
    // 611 / 611.7 about 0.9989. The result has to land within a millionth below 1.
    const double w = ReferenceNavigation::widthFitScale(611, 611.7);
    EXPECT_LT(w, 1.0);
    EXPECT_GT(w, 0.999999);
    // 1000 / 100 would be 10, so this case hits the upper cap of 4. A zero or NaN width gives 0
    // instead of an infinite or NaN scale.
    EXPECT_EQ(ReferenceNavigation::widthFitScale(100, 1000), 4.0);
    EXPECT_EQ(ReferenceNavigation::widthFitScale(0, 1000), 0.0);
    EXPECT_EQ(ReferenceNavigation::widthFitScale(NAN, 1000), 0.0);

    // Zero, negative and infinite scales give an empty optional, so a caller has to test the
    // result before dereferencing it.
    EXPECT_FALSE(ReferenceNavigation::limitsFor(0));
    EXPECT_FALSE(ReferenceNavigation::limitsFor(-1));
    EXPECT_FALSE(ReferenceNavigation::limitsFor(INFINITY));
    EXPECT_EQ(ReferenceNavigation::limitsFor(9)->scale, 4.0);
    // A scale of 1 has a minimum of 0.05, but a scale of 0.01 brings the minimum down with it, so
    // the minimum does not end up above the scale.
    EXPECT_EQ(ReferenceNavigation::limitsFor(0.01)->minimum, 0.01);
    EXPECT_EQ(ReferenceNavigation::limitsFor(1)->minimum, 0.05);

    // A pinch snaps back only if it began at the third argument, 1.0, and shrank a little: 0.95
    // snaps and 0.92 is already too far. Starting at 0.99 or 1.2, or growing to 1.05, leaves the
    // pinch alone.
    struct Case {
        double start, current;
        bool snaps;
    } cases[] = {{1.0, 0.95, true}, {0.99, 0.95, false}, {1.2, 1.1, false}, {1.0, 1.05, false}, {1.0, 0.92, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ReferenceNavigation::pinchSnaps(c.start, c.current, 1.0), c.snaps) << c.start << " → " << c.current;
}

TEST(ReferenceNavigation, FocusTargetsAndSections)
{
    // The page covers x 100 to 700 and y 1000 to 1800, and a target is the point to put in the
    // centre of the view. Without an anchor x is the page's centre, 400, not the region's centre,
    // 300.
    const QRectF page(100, 1000, 600, 800);
    // A region taller than the visible area shows from its top, 8 points down.
    EXPECT_EQ(ReferenceNavigation::focusTarget(page, QRectF(150, 1100, 300, 700), 500, false, std::nullopt),
              QPointF(400, 1100 + 250 - 8));
    // A region 100 high fits in 500, so its own vertical centre is used: 1100 + 50.
    EXPECT_EQ(ReferenceNavigation::focusTarget(page, QRectF(150, 1100, 300, 100), 500, false, std::nullopt),
              QPointF(400, 1150));
    // With the flag set the region is ignored and the whole page is centred: 1000 + 800 / 2.
    EXPECT_EQ(ReferenceNavigation::focusTarget(page, QRectF(150, 1100, 300, 100), 500, true, std::nullopt),
              QPointF(400, 1400));
    // The anchor is a fraction of the page and wins over the region: 100 + 0.25 · 600 = 250 and
    // 1000 + 0.5 · 800 = 1400.
    EXPECT_EQ(ReferenceNavigation::focusTarget(page, QRectF(150, 1100, 300, 100), 500, false, QPointF(0.25, 0.5)),
              QPointF(250, 1400));

    // Sections are fractions of a page, cut to the unit square: x from -0.5 to 0.5 keeps 0 to 0.5.
    // What lies wholly outside, has no area or is not finite gives no section.
    EXPECT_EQ(ReferenceNavigation::clippedSection(QRectF(-0.5, 0.5, 1, 1)), QRectF(0, 0.5, 0.5, 0.5));
    EXPECT_FALSE(ReferenceNavigation::clippedSection(QRectF(1.5, 0, 1, 1)));
    EXPECT_FALSE(ReferenceNavigation::clippedSection(QRectF(0.2, 0.2, 0, 0.5)));
    EXPECT_FALSE(ReferenceNavigation::clippedSection(QRectF(0, 0, INFINITY, 1)));

    ReferencePageLayout layout{{QSizeF(600, 800), QSizeF(800, 600)}};
    // At scale 1 the widest page, 800, overflows the 500 view. The 600 page is centred against it:
    // (800 - 600) / 2 = 100, plus a margin of 8.
    EXPECT_EQ(layout.pageFrame(0, 1, 500), QRectF(108, 12, 600, 800));
    // At scale 0.5 everything fits, so the 400 wide page is centred in the view itself: (500 -
    // 400) / 2 = 50.
    EXPECT_EQ(layout.pageFrame(1, 0.5, 500), QRectF(50, 412 + 6, 400, 300));
    // Page 0 ends at 12 + 800 = 812 and page 1 has not begun at 820, so the space between pages
    // belongs to neither. For 815 the nearest page is still page 0, 3 points above.
    EXPECT_EQ(layout.pageAt(QPointF(300, 820), 1, 500), std::nullopt) << "between pages";
    EXPECT_EQ(layout.nearestPage(815, 1, 500), 0);
}

TEST(ReferenceScrollAnimation, EasesOutOverItsDurationOnTheInjectedClock)
{
    ManualScheduler clock;
    ReferenceScrollAnimation animation(clock);
    QList<QPointF> steps;
    int done = 0;
    animation.start(QPointF(0, 0), QPointF(0, 100), [&](QPointF p) { steps.append(p); }, [&] { ++done; });
    clock.advance(std::chrono::milliseconds(110));
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_GT(steps.last().y(), 50) << "ease-out: past half way at half time";
    EXPECT_TRUE(animation.isRunning());
    // Going well past the end must still deliver the exact target as the last step and call the
    // completion once, however far the clock jumps.
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(steps.last(), QPointF(0, 100));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(animation.isRunning());

    animation.start(QPointF(0, 0), QPointF(0, 100), [&](QPointF p) { steps.append(p); }, [&] { ++done; });
    // Stopping has to cancel the pending ticks as well: the clock moves on by 400 ms below, and
    // the completion count must stay at 1.
    animation.stop();
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(done, 1) << "a stopped animation does not finish";
}

TEST(ReferenceTileCache, StaysWithinItsLimitDroppingTheLeastRecentlyUsed)
{
    // Room for exactly three tiles of 100 by 100 pixels at the 4 bytes per pixel of Format_RGB32.
    ReferenceTileCache cache(3 * 100 * 100 * 4);
    const auto tile = [] {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    cache.insert({0, 128, false}, tile());
    cache.insert({1, 128, false}, tile());
    cache.insert({2, 128, false}, tile());
    // The lookup also marks tile 0 as recently used, which leaves tile 1 as the oldest when the
    // fourth tile needs room.
    EXPECT_TRUE(cache.find({0, 128, false}));
    cache.insert({3, 128, false}, tile());
    EXPECT_LE(cache.cost(), cache.limit());
    // The peak is held to the limit too, so an insert has to evict before it counts the new tile.
    EXPECT_LE(cache.peakCost(), cache.limit());
    EXPECT_TRUE(cache.contains({0, 128, false}));
    EXPECT_FALSE(cache.contains({1, 128, false}));
    // Only a width of 128 is cached, yet a request for 512 finds it; the ink flag, unlike the
    // width, has to match.
    EXPECT_TRUE(cache.nearest({0, 512, false}));
    EXPECT_FALSE(cache.nearest({0, 512, true})) << "no stand-in of the other ink";
    // Widths are rounded up to a step, 600.2 becoming 640, and stop at 4096.
    EXPECT_EQ(ReferenceTileCache::tileWidth(600.2), 640);
    EXPECT_EQ(ReferenceTileCache::tileWidth(99999), 4096);
}

namespace ReferenceViewRulesTest {

// Records the calls the coordinator makes, so the tests can count loads, focus requests and fits.
// The setters that no test looks at do nothing.
struct FakeView final : PDFPreviewTarget {
    qint64 pages = 0;
    int loads = 0, gotos = 0, ends = 0, navigations = 0, awaited = 0;
    QList<QList<ReferenceLocation>> focuses;
    QList<PDFPageFitRequest::Mode> fits;
    bool lastHasPage = false;
    void setCallbacks(std::function<void(qint64)>, std::function<void(const AssignmentDropPlacement<int>&)>) override {}
    void setWorkspaceZoom(std::shared_ptr<WorkspacePDFZoom>) override {}
    void configureAssignmentDrop(std::optional<AssignmentDropConfiguration<int>>, const QByteArray&) override {}
    void setGuideInk(const QColor&) override {}
    void setPrintableBounds(std::optional<QRectF>) override {}
    void setInvertsPDFColors(bool) override {}
    void setDocument(const QByteArray& data) override
    {
        ++loads;
        // Only the first bytes decide: data starting with %PDF has three pages, so indexes 0 to 2
        // exist, and other data has none.
        pages = data.startsWith("%PDF") ? 3 : 0;
    }
    qint64 pageCount() const override { return pages; }
    void updateGuide(std::optional<ReferenceQuestionGuide>) override {}
    void updateCorrections(const QMap<qint64, QList<AnalysisCorrectionRegion>>&, std::optional<AnalysisCorrectionActions>,
                           bool) override {}
    void goToPage(qint64) override { ++gotos; }
    void endPointerWork() override { ++ends; }
    void userDidNavigate() override { ++navigations; }
    bool hasGuidePress() const override { return false; }
    void requestFocus(qint64, const QList<ReferenceLocation>& sections) override { focuses.append(sections); }
    void requestPageFit(PDFPageFitRequest::Mode mode) override { fits.append(mode); }
    void awaitWorkspaceDisplay(std::optional<WorkspacePDFReadiness>, bool hasPage) override
    {
        ++awaited;
        lastHasPage = hasPage;
    }
};

PDFPreviewInputs inputs()
{
    PDFPreviewInputs in;
    in.data = QByteArray("%PDF-1.4 stand-in");
    in.index = 1;
    ReferenceQuestionGuide guide;
    guide.number = "2a";
    // The guide's one part is on page index 1, the same page as the input index. Its rectangle is
    // what the first focus request must carry.
    guide.parts = {QuestionFragment<qint64>{1, QRectF(0, 0.2, 1, 0.3)}};
    in.guide = guide;
    return in;
}

} // namespace ReferenceViewRulesTest

using ReferenceViewRulesTest::FakeView;

TEST(PDFPreviewCoordinator, EqualInputsReloadRefocusAndFitNothing)
{
    PDFPreviewInputs in = ReferenceViewRulesTest::inputs();
    const PDFPageFitRequest initialFit;
    in.fitRequest = QUuid::createUuid();
    in.pageFitRequest = initialFit;
    PDFPreviewCoordinator host(in);
    FakeView view;
    host.update(in, view);
    EXPECT_EQ(view.loads, 1);
    EXPECT_EQ(view.gotos, 1);
    ASSERT_EQ(view.focuses.size(), 1);
    EXPECT_EQ(view.focuses.first(), (QList<ReferenceLocation>{{1, QRectF(0, 0.2, 1, 0.3)}}));
    EXPECT_TRUE(view.fits.isEmpty()) << "requests present at creation count as served";
    // Repeating equal inputs may only call awaitWorkspaceDisplay again, which happens on each
    // update.
    host.update(in, view);
    EXPECT_EQ(view.loads, 1);
    EXPECT_EQ(view.focuses.size(), 1);
    EXPECT_EQ(view.awaited, 2);

    in.fitRequest = QUuid::createUuid();
    host.update(in, view);
    host.update(in, view);
    EXPECT_EQ(view.focuses.size(), 2) << "one refocus per fit request value";
    in.pageFitRequest = PDFPageFitRequest(PDFPageFitRequest::Mode::width);
    host.update(in, view);
    // Same mode as before but a new request object, which counts as a new request. The repeat
    // after it adds nothing, so two fits result.
    in.pageFitRequest = PDFPageFitRequest(PDFPageFitRequest::Mode::width);
    host.update(in, view);
    host.update(in, view);
    EXPECT_EQ(view.fits.size(), 2);
}

TEST(PDFPreviewCoordinator, NoPageEndsTheUpdateAndKeepsTheRememberedPage)
{
    PDFPreviewInputs in = ReferenceViewRulesTest::inputs();
    PDFPreviewCoordinator host(in);
    FakeView view;
    host.update(in, view);
    // Index 7 is beyond the three pages. The view is told there is no page, while the coordinator
    // holds on to index 1.
    in.index = 7;
    host.update(in, view);
    EXPECT_FALSE(view.lastHasPage);
    EXPECT_EQ(host.index(), 1);

    // Changed bytes cause a second load even though the index is still out of range.
    in.data = QByteArray("no pdf at all");
    host.update(in, view);
    EXPECT_EQ(view.loads, 2);
    EXPECT_FALSE(view.lastHasPage);
}

TEST(PDFPreviewCoordinator, PageOnlyRestoresAndANewZoomObjectRefocuses)
{
    PDFPreviewInputs in = ReferenceViewRulesTest::inputs();
    // In this mode the focus request is still sent, but with an empty section list, so the guide's
    // rectangle is not used.
    in.restoresPageOnly = true;
    PDFPreviewCoordinator host(in);
    FakeView view;
    host.update(in, view);
    ASSERT_EQ(view.focuses.size(), 1);
    EXPECT_TRUE(view.focuses.first().isEmpty());

    in.restoresPageOnly = false;
    in.workspaceZoom = std::make_shared<WorkspacePDFZoom>();
    host.update(in, view);
    EXPECT_EQ(view.focuses.size(), 2);
    host.update(in, view);
    EXPECT_EQ(view.focuses.size(), 2);
    // Zoom objects are compared by identity: this one is built just like the last and still causes
    // a refocus.
    in.workspaceZoom = std::make_shared<WorkspacePDFZoom>();
    host.update(in, view);
    EXPECT_EQ(view.focuses.size(), 3);

    // Explicit navigation: a page change without a new navigation token is the user's own.
    in.usesExplicitQuestionNavigation = true;
    // The move to page 2 is reported through userDidNavigate and must not pull the view back to
    // the question.
    in.index = 2;
    host.update(in, view);
    EXPECT_EQ(view.focuses.size(), 3);
    EXPECT_EQ(view.navigations, 1);
}
