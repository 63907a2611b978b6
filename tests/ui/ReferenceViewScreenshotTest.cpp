// The class's solution PDF in the reference view with a question guide in two parts and a
// correction page, the same guide while its bottom grip is dragged, and a pupil dragged onto a scan
// page with the drop preview, light and dark, on a virtual X server. Runs only on the xcb platform.
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "tests/support/CanvasFixtures.h"

#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"

#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ReferenceViewScreenshotTest {


// Loads PDFs of the shared class into a ReferencePDFView and saves what it shows, once per
// palette. Each test sets the document, colours and scroll position, adds its guide, corrections
// or drag, and waits for page tiles before it grabs the view. The two drag tests take their
// picture in the middle of the gesture and end it only afterwards. The tile wait looks just at
// pages whose frame meets the viewport, so a page scrolled out of sight cannot hold it up.
bool waitForTiles(ReferencePDFView& view)
{
    // qWaitFor handles events between its checks, which lets tiles arrive on this thread. After 20
    // seconds it gives up and returns false, and the callers turn that into a failed assertion.
    return QTest::qWaitFor(
        [&] {
            // A view without pages passes at once, since the loop finds nothing to reject.
            for (qint64 i = 0; i < view.pageCount(); ++i)
                if (view.pageFrame(i).intersects(view.viewport()->rect()) && !view.hasTile(i))
                    return false;
            return true;
        },
        20000);
}

} // namespace ReferenceViewScreenshotTest

using namespace ReferenceViewScreenshotTest;

TEST(XvfbScreenshot, ReferenceViewSolutionWithGuidesAndCorrectionPage)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QByteArray solution = classFile("uitwerkingen.pdf");
    ASSERT_FALSE(solution.isEmpty());
    for (const bool dark : {false, true}) {
        ReferencePDFView view;
        view.setPalette(dark ? darkPalette() : lightPalette());
        view.resize(720, 1000);
        view.show();
        view.setDocument(solution);
        view.setInvertsPDFColors(dark);
        view.setScale(0.56);
        view.verticalScrollBar()->setValue(0);
        ReferenceQuestionGuide guide;
        guide.number = "4";
        // Each part pairs a page index with a rectangle in fractions of that page. The first spans
        // x 0.06 to 0.94 and y 0.535 to 0.635 on page 0; the second carries on at y 0.03 to 0.13
        // on page 1.
        guide.parts = {QuestionFragment<qint64>{0, QRectF(0.06, 0.535, 0.88, 0.1)},
                       QuestionFragment<qint64>{1, QRectF(0.06, 0.03, 0.88, 0.1)}};
        guide.isEditable = true;
        view.updateGuide(guide);
        // Bounds in the same fractions, x 0.04 to 0.96 and y 0.03 to 0.97. Both guide parts fit
        // inside, the second with its top exactly on the edge.
        view.setPrintableBounds(QRectF(0.04, 0.03, 0.92, 0.94));

        // Only the marks and scores of this state are used; the region below gets a page reference
        // of its own and covers the whole page.
        const PaperViewState graded = firstPupilPage(PageRef{QUuid::createUuid(), 0});
        AnalysisCorrectionRegion region;
        region.page = PageRef{QUuid::createUuid(), 0};
        region.bounds = QRectF(0, 0, 1, 1);
        region.marks = graded.marks;
        region.scores = graded.scores;
        AnalysisCorrectionActions actions;
        actions.saveComment = [](QUuid, QString) {};
        // One key with one region, which is why exactly one correction paper is expected below.
        view.updateCorrections({{1, {region}}}, actions, true);

        ASSERT_TRUE(waitForTiles(view));
        EXPECT_FALSE(view.guidePapers().isEmpty());
        EXPECT_EQ(view.correctionPapers().size(), 1);
        QTest::qWait(400); // screen copies of the paper views
        const QImage shot = view.grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/reference-view-dark.png" : "/reference-view-light.png")));
    }
}

TEST(XvfbScreenshot, ReferenceViewStudentDraggedOntoAScanPage)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    QByteArray scans = classFile("scans-a4.pdf");
    ASSERT_FALSE(scans.isEmpty());
    for (const bool dark : {false, true}) {
        ReferencePDFView view;
        view.setPalette(dark ? darkPalette() : lightPalette());
        view.resize(640, 860);
        view.show();
        view.setDocument(scans);
        view.setInvertsPDFColors(dark);
        view.verticalScrollBar()->setValue(0);

        AssignmentDragSession session;
        AssignmentDropConfiguration<int> configuration;
        configuration.session = &session;
        configuration.guideInk = QColor(0, 122, 255);
        // The region depends only on the pointer and the boxes passed in. It always returns a
        // value, so this callback turns no position down.
        configuration.region = [](const AssignmentDragItem&, const int&, QPointF p, const QList<QRectF>& boxes) {
            return std::optional(AssignmentDropGeometry::region(p, boxes, AssignmentDropKind::name));
        };
        // Reports success without changing anything; the drag below ends without a drop.
        configuration.apply = [](const AssignmentDragItem&, const AssignmentDropPlacement<int>&) { return true; };
        view.configureAssignmentDrop(configuration, scans);

        const AssignmentDragItem item = AssignmentDragItem::student(QUuid::createUuid());
        session.begin(item, QStringLiteral("Zoë van den Berg"));
        AssignmentDropEvent event;
        // The event names the same session as the configuration, and its payload encodes the same
        // item that the session began with.
        event.source = &session;
        event.payload = AssignmentLinkDrag::encode(item);
        event.sequence = 1;
        const QRectF page = view.pageFrame(0);
        // A point 30% across and 9% down page 0, derived from the page's frame so that it follows
        // the layout. For a frame starting at x 20 and 600 wide, x is 20 + 180 = 200.
        event.position = QPointF(page.left() + 0.3 * page.width(), page.top() + 0.09 * page.height());
        ASSERT_EQ(view.dragUpdate(event), Qt::CopyAction);
        // The page's words load off the UI thread; later updates show the region they give.
        QTest::qWaitFor([&] { return !view.dropTarget().rules.text.isLoading(0); }, 20000);
        // The same event is sent again, because the first update came before the words were known
        // to be loaded and the preview should be worked out from them.
        ASSERT_EQ(view.dragUpdate(event), Qt::CopyAction);
        ASSERT_TRUE(waitForTiles(view));
        QTest::qWait(300);
        const QImage shot = view.grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/reference-drop-dark.png" : "/reference-drop-light.png")));
        // Ends the drag only after the picture is saved, so that the preview is still showing in
        // it. IgnoreAction means nothing was dropped.
        session.finish(Qt::IgnoreAction);
    }
}

TEST(XvfbScreenshot, ReferenceViewGuideEditing)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QByteArray solution = classFile("uitwerkingen.pdf");
    ASSERT_FALSE(solution.isEmpty());
    for (const bool dark : {false, true}) {
        ReferencePDFView view;
        view.setPalette(dark ? darkPalette() : lightPalette());
        view.resize(720, 1000);
        view.show();
        view.setDocument(solution);
        view.setInvertsPDFColors(dark);
        view.setScale(0.56);
        view.verticalScrollBar()->setValue(0);
        int edits = 0;
        ReferenceQuestionGuide guide;
        guide.number = "4";
        guide.parts = {QuestionFragment<qint64>{0, QRectF(0.06, 0.535, 0.88, 0.1)},
                       QuestionFragment<qint64>{1, QRectF(0.06, 0.03, 0.88, 0.1)}};
        guide.isEditable = true;
        guide.onEdit = [&](const QList<QuestionFragment<qint64>>&) { ++edits; };
        view.updateGuide(guide);
        ASSERT_TRUE(waitForTiles(view));

        // The bottom grip of the first part, held and dragged down: the handles and the live frame.
        ScanPaperView* paper = view.guidePaper(0);
        ASSERT_TRUE(paper);
        const PaperViewState& s = paper->state();
        // The grip's place is computed from the paper's own state and scale instead of fixed
        // pixels. The frame is optional, so it is checked before it is dereferenced.
        const auto frame = QuestionGuideAppearance::frame(s.questionGuides.first().region, s.bounds(), s.guideScale);
        ASSERT_TRUE(frame);
        const auto grips = QuestionGuideAppearance::grips(*frame, s.guideScale);
        // Goes from guide to paper coordinates and then to the viewport's, because the mouse
        // events are sent to the viewport. mapTo needs the viewport to be an ancestor of the
        // paper.
        const QPointF grip = paper->mapTo(view.viewport(), paper->toWidget(grips[1].rect.center()));
        const QPointF to = grip + QPointF(0, 70);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grip.toPoint());
        // Two steps, 30 and then 70 pixels below the grip. Each event has NoButton as its cause
        // but LeftButton as held, which is how Qt describes a move during a drag.
        for (const QPointF p : {grip + QPointF(0, 30), to}) {
            QMouseEvent move(QEvent::MouseMove, p, view.viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(view.viewport(), &move);
        }
        EXPECT_TRUE(view.hasGuidePress());
        QTest::qWait(400); // screen copies of the paper views
        const QImage shot = view.grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() +
                              (dark ? "/reference-guide-edit-dark.png" : "/reference-guide-edit-light.png")));
        // Released where the last move ended, and only after the grab, since the handles and live
        // frame belong to a held press.
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to.toPoint());
        // Two moves and a release must add up to one reported edit, not one per move.
        EXPECT_EQ(edits, 1);
    }
}
