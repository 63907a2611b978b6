// The reference PDF view on generated PDFs: tiles from the renderer's thread (inverted there in
// the dark appearance), focus and the eased scroll on a manual clock, the readiness report, drops
// fed with synthetic drag events, and question placement by pointer.
#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(ReferencePDFView, TilesComeFromTheRendererAndDarkTilesAreInvertedThere)
{
    ScanPreviewRenderer renderer;
    ReferencePDFView view(&renderer);
    view.resize(420, 500);
    view.show();
    view.setDocument(blankPdf(3));
    EXPECT_EQ(view.pageCount(), 3);
    EXPECT_NEAR(view.scale(), view.widthFitScale(), 1e-9);
    // Tiles arrive from another thread, so this keeps the event loop running until the tile is
    // there or the wait times out.
    QTRY_VERIFY(view.hasTile(0));
    EXPECT_GT(renderer.pagesRendered(), 0);
    EXPECT_EQ(renderer.imagesInverted(), 0);
    // The tile is drawn scaled once; then a copy at the frame's pixels, scaled off the UI thread.
    view.viewport()->repaint();
    QTRY_VERIFY(view.drawsPixelForPixel(0));
    view.setInvertsPDFColors(true);
    // Switching the inversion drops the existing tiles at once, so a page is not shown in the old
    // colours while the inverted tile is on its way. This line must run before events are
    // processed again.
    EXPECT_FALSE(view.hasTile(0));
    QTRY_VERIFY(view.hasTile(0));
    EXPECT_GT(renderer.imagesInverted(), 0);
    // The peak is checked rather than the current cost, so a short overrun while tiles were being
    // replaced would show up too.
    EXPECT_LE(view.tiles().peakCost(), view.tiles().limit());

    // Bytes that are not a PDF replace the old document with an empty one; the three earlier pages
    // do not stay.
    view.setDocument(QByteArray("no pdf"));
    EXPECT_EQ(view.pageCount(), 0);
}

TEST(ReferencePDFView, FocusScrollsToTheSectionEasedUnlessMotionIsReduced)
{
    ScopedPreferences prefs;
    for (const bool reduced : {false, true}) {
        prefs.preferences.setValue(Motion::reduceMotionKey, reduced);
        ManualScheduler clock;
        ReferencePDFView view(nullptr, &clock);
        view.resize(420, 500);
        view.show();
        view.setDocument(blankPdf(3));
        // The second location names page 7, which a three-page document does not have. It must not
        // affect where the view scrolls.
        view.requestFocus(2, {ReferenceLocation{2, QRectF(0, 0.4, 1, 0.1)}, ReferenceLocation{7, QRectF(0, 0, 1, 1)}});
        EXPECT_TRUE(view.hasPendingFocus());
        // The request only becomes a scroll when the scheduler runs. With reduced motion the view
        // jumps there in this step, so nothing is animating afterwards.
        clock.runDue();
        EXPECT_EQ(view.isAnimating(), !reduced);
        clock.advance(std::chrono::milliseconds(300));
        EXPECT_FALSE(view.isAnimating());
        // Page frames are in viewport coordinates and move with the scroll, so the frame is read
        // after the animation has ended.
        const QRectF page = view.pageFrame(2);
        // The section covers 0.4 to 0.5 of the page, which puts its middle at 0.45. The tolerance
        // below leaves room for scroll bars that move in whole pixels.
        const double sectionMiddle = page.top() + 0.45 * page.height();
        EXPECT_NEAR(sectionMiddle, view.viewport()->height() / 2.0, 1.5);
        EXPECT_TRUE(view.hasPendingFocus()) << "the focus stays until the user navigates";
        view.userDidNavigate();
        EXPECT_FALSE(view.hasPendingFocus());
    }
}

TEST(ReferencePDFView, AFocusOnTheRememberedPageKeepsTheRememberedViewport)
{
    ManualScheduler clock;
    ReferencePDFView view(nullptr, &clock);
    view.resize(420, 500);
    view.show();
    view.setDocument(blankPdf(3));
    const auto zoom = std::make_shared<WorkspacePDFZoom>();
    view.setWorkspaceZoom(zoom);
    // The teacher scrolls to the middle of page 2; the view remembers where.
    const QRectF page = view.pageFrame(1);
    // The page centre is relative to the viewport, so adding it to the scroll value and taking off
    // half the viewport height brings the middle of the page to the middle of the view.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + int(page.center().y()) -
                                       view.viewport()->height() / 2);
    view.userDidNavigate();
    // The viewport is remembered after a delay on the clock, not directly in userDidNavigate.
    clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(zoom->viewport());
    // The page key is the zero-based index as text, so the second page is "1".
    ASSERT_EQ(zoom->viewport()->page, QStringLiteral("1"));
    const int remembered = view.verticalScrollBar()->value();
    // Were the view already at the end of its range, clamping could hold it there and the
    // comparison after the focus would prove little.
    ASSERT_LT(remembered, view.verticalScrollBar()->maximum());

    // A focus on that page (a frame just placed near its top) keeps the remembered centre.
    view.requestFocus(1, {ReferenceLocation{1, QRectF(0, 0.05, 1, 0.05)}});
    clock.runDue();
    clock.advance(std::chrono::milliseconds(300));
    // Centring the frame would have put 0.075 of the page in the middle instead of about 0.5, so
    // an unchanged value shows that the remembered position won.
    EXPECT_NEAR(view.verticalScrollBar()->value(), remembered, 1);
    EXPECT_EQ(view.currentPage(), 1);

    // Without a remembered viewport the frame comes to the middle.
    zoom->navigate();
    view.requestFocus(1, {ReferenceLocation{1, QRectF(0, 0.05, 1, 0.05)}});
    clock.runDue();
    clock.advance(std::chrono::milliseconds(300));
    const QRectF moved = view.pageFrame(1);
    EXPECT_NEAR(moved.top() + 0.075 * moved.height(), view.viewport()->height() / 2.0, 1.5);
}

TEST(ReferencePDFView, ReportsTheUsersPageOnceAndEachReadinessOnce)
{
    ManualScheduler clock;
    ReferencePDFView view(nullptr, &clock);
    QList<qint64> pages;
    view.setCallbacks([&](qint64 page) { pages.append(page); }, {});
    view.resize(420, 500);
    view.show();
    view.setDocument(blankPdf(3));
    int reports = 0;
    // The id identifies the request. Waiting again with the same id does not call the closure a
    // second time, while a new id does.
    const WorkspacePDFReadiness readiness{QUuid::createUuid(), [&] { ++reports; }};
    // The view reports once the pages in sight are rendered.
    const auto settle = [&](int expected) {
        return QTest::qWaitFor(
            [&] {
                clock.runDue();
                return reports >= expected;
            },
            10000);
    };
    view.goToPage(1);
    view.awaitWorkspaceDisplay(readiness, true);
    view.awaitWorkspaceDisplay(readiness, true);
    EXPECT_TRUE(settle(1));
    EXPECT_TRUE(view.hasTile(view.currentPage()));
    // Runs whatever is still queued, so a second report from the repeated request would be counted
    // here.
    clock.runDue();
    EXPECT_EQ(reports, 1);
    // Asking again after the report has gone out stays silent as well.
    view.awaitWorkspaceDisplay(readiness, true);
    clock.runDue();
    EXPECT_EQ(reports, 1);
    view.awaitWorkspaceDisplay(WorkspacePDFReadiness{QUuid::createUuid(), [&] { ++reports; }}, true);
    EXPECT_TRUE(settle(2));
    clock.runDue();
    EXPECT_EQ(reports, 2);

    view.userDidNavigate();
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(pages.isEmpty()) << "the page the host navigated to is not reported back";
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.userDidNavigate();
    // The second navigation comes 100 ms after the first, before its report is due. Both together
    // must give one entry for the last page, index 2.
    clock.advance(std::chrono::milliseconds(100));
    view.userDidNavigate();
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(pages, QList<qint64>{2});
}

TEST(ReferencePDFView, DropsOfTheWindowsOwnSessionShowAPreviewAndApplyAfterTheDrag)
{
    ScopedMainScheduler mainClock;
    ReferencePDFView view;
    view.resize(420, 500);
    view.show();
    const QByteArray pdf = blankPdf(2);
    view.setDocument(pdf);
    AssignmentDragSession session;
    QList<AssignmentDropPlacement<int>> applied;
    AssignmentDropConfiguration<int> configuration;
    configuration.session = &session;
    // Gives a full-width band 0.1 high centred on the pointer, so the test does not depend on real
    // question regions.
    configuration.region = [](const AssignmentDragItem&, const int&, QPointF p, const QList<QRectF>&) {
        return std::optional(QRectF(0, p.y() - 0.05, 1, 0.1));
    };
    configuration.apply = [&](const AssignmentDragItem&, const AssignmentDropPlacement<int>& p) {
        applied.append(p);
        return true;
    };
    view.configureAssignmentDrop(configuration, pdf);
    EXPECT_TRUE(view.acceptDrops());
    // An empty text result keeps the contents of the PDF out of the placement.
    view.dropTarget().rules.text.loader = [](const QByteArray&, qint64, const std::atomic_bool&) { return QList<QRectF>(); };

    const AssignmentDragItem item = AssignmentDragItem::referenceQuestion(InputKind::solution, "3");
    session.begin(item, "Vraag 3");
    AssignmentDropEvent event;
    event.source = &session;
    event.payload = AssignmentLinkDrag::encode(item);
    event.sequence = 1;
    event.position = view.pageFrame(0).center();

    // Payload and position are the same as in the accepted event; only the source differs. A valid
    // payload alone is therefore not enough.
    AssignmentDropEvent foreign = event;
    foreign.source = nullptr;
    EXPECT_EQ(view.dragUpdate(foreign), Qt::IgnoreAction);
    EXPECT_FALSE(view.dropTarget().preview());

    // Set after the refused drag, so that the accepted one has a pending focus to give up.
    view.requestFocus(1, {});
    EXPECT_EQ(view.dragUpdate(event), Qt::CopyAction);
    EXPECT_FALSE(view.hasPendingFocus()) << "an accepted drag gives up the pending focus";
    ASSERT_TRUE(view.dropTarget().preview());
    EXPECT_EQ(view.dropTarget().papers().size(), 1);
    EXPECT_TRUE(view.dragPerform(event));
    EXPECT_FALSE(view.dropTarget().preview());
    // Running the scheduler before the session ends shows that the drop waits for finish, not just
    // for the next turn. After finish it takes one more run to apply the placement.
    mainClock.scheduler.runDue();
    EXPECT_TRUE(applied.isEmpty());
    session.finish(Qt::CopyAction);
    mainClock.scheduler.runDue();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.first().start, 0);

    // Passing no configuration turns dropping off again.
    view.configureAssignmentDrop(std::nullopt, {});
    EXPECT_FALSE(view.acceptDrops());
}

TEST(ReferencePDFView, APressDraggedOverThePagesPlacesAQuestionFrame)
{
    ReferencePDFView view;
    QList<AssignmentDropPlacement<int>> placed;
    view.setCallbacks({}, [&](const AssignmentDropPlacement<int>& p) { placed.append(p); });
    view.resize(420, 500);
    view.show();
    view.activateWindow();
    // The placement is only tested in an active window, so platforms that cannot activate one skip
    // the test instead of failing it.
    if (!QTest::qWaitForWindowActive(&view))
        GTEST_SKIP() << "the platform does not activate windows";
    view.setDocument(blankPdf(2));
    const QRectF page = view.pageFrame(0);
    const QPoint from = QPointF(page.center().x(), page.top() + 0.2 * page.height()).toPoint();
    const QPoint to = QPointF(page.center().x(), page.top() + 0.5 * page.height()).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // Built by hand as a drag: no button changes, but the left one is held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    ASSERT_EQ(placed.size(), 1);
    // A missing fragment gives an empty rectangle here, so the checks below fail rather than
    // crash. Their tolerance of 0.01 absorbs the rounding of the pointer to whole pixels.
    const QRectF frame = placed.first().fragments.value(0);
    EXPECT_NEAR(frame.top(), 0.2, 0.01);
    EXPECT_NEAR(frame.bottom(), 0.5, 0.01);

    // A plain click places an automatic frame; with Shift nothing is placed.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, from);
    EXPECT_EQ(placed.size(), 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(placed.size(), 2);
}
