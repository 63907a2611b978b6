// Editing on the reference PDF view with synthetic pointer events: question guide handles (resize,
// move, width reset, a part moved to another page), scores and comments dragged between the
// correction papers of one rendered page, and the placement autoscroll on a manual clock.
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ReferenceViewEditingTest {

// The values index the array returned by QuestionGuideAppearance::grips, so they must follow its
// order.
enum class Grip { top = 0, bottom = 1, left = 2, right = 3 };

// The first guide frame of a page's guide paper, in paper view points.
QRectF guideFrame(const ScanPaperView& paper)
{
    // Needs a paper with at least one guide. If that guide has no frame within the bounds, value()
    // throws and the test fails.
    const PaperViewState& s = paper.state();
    return QuestionGuideAppearance::frame(s.questionGuides.first().region, s.bounds(), s.guideScale).value();
}

QPointF toViewport(ReferencePDFView& view, const ScanPaperView& paper, QPointF viewPoint)
{
    // Goes from paper view points to the paper's widget coordinates and then to the viewport,
    // where the events are sent.
    return paper.mapTo(view.viewport(), paper.toWidget(viewPoint));
}

// The page must have a guide paper, since the pointer is dereferenced unchecked. Points are worked
// out from the current state, so call this again after an edit or a scroll.
QPointF gripPoint(ReferencePDFView& view, qint64 page, Grip grip)
{
    const ScanPaperView& paper = *view.guidePaper(page);
    const auto grips = QuestionGuideAppearance::grips(guideFrame(paper), paper.state().guideScale);
    return toViewport(view, paper, grips[size_t(grip)].rect.center());
}

// The guide's label, which moves the part.
QPointF labelPoint(ReferencePDFView& view, qint64 page)
{
    const ScanPaperView& paper = *view.guidePaper(page);
    const PaperViewState& s = paper.state();
    const QRectF frame = guideFrame(paper);
    // The label's area follows from the frame, the part and the guide scale, so it is asked from
    // the paper's own title code instead of being assumed.
    const auto title = PaperView::questionGuideTitle(s, frame, s.questionGuides.first().part).value();
    return toViewport(view, paper, title.area(s.guideScale).center());
}

void press(ReferencePDFView& view, QPointF p, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mousePress(view.viewport(), Qt::LeftButton, modifiers, p.toPoint());
}

// Sends the move with the left button held, which is what makes it a drag. The position keeps its
// fractions, while press and release round to whole pixels.
void moveTo(ReferencePDFView& view, QPointF p)
{
    QMouseEvent move(QEvent::MouseMove, p, view.viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view.viewport(), &move);
}

void release(ReferencePDFView& view, QPointF p) { QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, p.toPoint()); }

void wheel(ReferencePDFView& view, QPointF p)
{
    // An angle delta of -120 is one wheel notch down. The left button is reported as held because
    // the wheel turns during a drag.
    QWheelEvent event(p, view.viewport()->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::LeftButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &event);
}

// Collects the reported edits, one complete list of parts for each report.
struct EditedGuide {
    ReferenceQuestionGuide guide;
    QList<QList<QuestionFragment<qint64>>> edits;
};

ReferenceQuestionGuide editableGuide(EditedGuide& record, QList<QuestionFragment<qint64>> parts)
{
    ReferenceQuestionGuide guide;
    guide.number = "2";
    guide.parts = std::move(parts);
    guide.isEditable = true;
    // The closure keeps a reference to the record, so the record must outlive the view's use of
    // the guide. The tests declare it outside the guide for that reason.
    guide.onEdit = [&record](const QList<QuestionFragment<qint64>>& edited) { record.edits.append(edited); };
    return guide;
}

} // namespace ReferenceViewEditingTest

using namespace ReferenceViewEditingTest;

TEST(ReferenceGuideEditing, HandlesResizeAndMoveAPartAndReportTheEditedFrameOnRelease)
{
    ReferencePDFView view;
    view.resize(420, 620);
    view.show();
    view.setDocument(blankPdf(2));
    EditedGuide record;
    // The part runs from 0.2 to 0.4 down the page and from 0.1 to 0.7 across. The later checks
    // start from these numbers.
    view.updateGuide(editableGuide(record, {{0, QRectF(0.1, 0.2, 0.6, 0.2)}}));
    ASSERT_TRUE(view.guidePaper(0));
    const QRectF page = view.pageFrame(0);

    // The bottom grip, dragged a tenth of the page down: a live preview, then one edit.
    const QPointF bottom = gripPoint(view, 0, Grip::bottom);
    press(view, bottom);
    EXPECT_TRUE(view.hasGuidePress());
    moveTo(view, bottom + QPointF(0, 0.05 * page.height()));
    // Movement is measured from the press, not added up per event: 0.4 + 0.1 gives a bottom of
    // 0.5, where summing both moves would give 0.55.
    moveTo(view, bottom + QPointF(0, 0.1 * page.height()));
    EXPECT_NEAR(view.shownGuideParts().first().bounds.bottom(), 0.5, 0.01);
    EXPECT_TRUE(record.edits.isEmpty()) << "nothing is reported before the release";
    release(view, bottom + QPointF(0, 0.1 * page.height()));
    ASSERT_EQ(record.edits.size(), 1);
    const QRectF resized = record.edits.first().first().bounds;
    // The tolerance is far tighter than for the bottom, because the edge opposite the dragged grip
    // must not move at all, not even by pixel rounding.
    EXPECT_NEAR(resized.top(), 0.2, 1e-6);
    EXPECT_NEAR(resized.bottom(), 0.5, 0.01);
    EXPECT_EQ(view.guide()->parts, record.edits.first()) << "the view shows the edited frame at once";
    EXPECT_FALSE(view.hasGuidePress());

    // The label moves the whole part.
    const QPointF label = labelPoint(view, 0);
    press(view, label);
    moveTo(view, label + QPointF(0, 0.05 * page.height()));
    moveTo(view, label + QPointF(0, 0.1 * page.height()));
    release(view, label + QPointF(0, 0.1 * page.height()));
    ASSERT_EQ(record.edits.size(), 2);
    // The top goes from 0.2 to 0.3 while the height of about 0.3 from the resize is kept, so a
    // move shifts both edges. The left edge stays because the pointer moved straight down.
    const QRectF moved = record.edits.last().first().bounds;
    EXPECT_NEAR(moved.top(), 0.3, 0.01);
    EXPECT_NEAR(moved.height(), resized.height(), 0.01);
    EXPECT_NEAR(moved.left(), 0.1, 0.01);

    // A double click on the label resets the width; a second reset changes nothing and reports nothing.
    const QPointF title = labelPoint(view, 0);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, title.toPoint());
    release(view, title);
    ASSERT_EQ(record.edits.size(), 3);
    EXPECT_EQ(record.edits.last().first().bounds.left(), 0);
    EXPECT_EQ(record.edits.last().first().bounds.width(), 1);
    // Makes the same reset through editGuide. The part already covers the full width, so the
    // result equals the present parts and onEdit is not called.
    view.editGuide(true, [&](const QList<PageRef>&) {
        return std::optional<QuestionFragmentEdit>(FragmentResetWidth{view.guidePage(0), 0});
    });
    EXPECT_EQ(record.edits.size(), 3);
}

TEST(ReferenceGuideEditing, APartMovedToAnotherPageKeepsItsFirstPaperUntilReleaseAndANewGuideEndsTheEdit)
{
    ReferencePDFView view;
    view.resize(420, 620);
    view.show();
    view.setDocument(blankPdf(3));
    // At this scale the second page is also in view, so the drag can reach it without scrolling.
    // The check on its centre below guards that assumption.
    view.setScale(0.3);
    view.verticalScrollBar()->setValue(0);
    EditedGuide record;
    view.updateGuide(editableGuide(record, {{0, QRectF(0, 0.2, 1, 0.2)}}));
    ASSERT_TRUE(view.guidePaper(0));

    const QPointF label = labelPoint(view, 0);
    const QRectF second = view.pageFrame(1);
    ASSERT_TRUE(view.viewport()->rect().contains(second.center().toPoint()));
    const QPointF onSecond(label.x(), second.top() + 0.3 * second.height());
    press(view, label);
    // A short step on the first page starts the drag before the pointer jumps to the next page.
    moveTo(view, label + QPointF(0, 10));
    moveTo(view, onSecond);
    ASSERT_EQ(view.shownGuideParts().first().page, 1);
    ASSERT_TRUE(view.guidePaper(0)) << "the pressed page keeps its paper";
    // During the drag the first page keeps its paper but no longer draws the guide, which is now
    // previewed on page 1.
    EXPECT_TRUE(view.guidePaper(0)->state().questionGuides.isEmpty());
    ASSERT_TRUE(view.guidePaper(1));
    release(view, onSecond);
    ASSERT_EQ(record.edits.size(), 1);
    // One edit reports the part on its new page; leaving the first page is not reported
    // separately.
    EXPECT_EQ(record.edits.first().first().page, 1);
    EXPECT_FALSE(view.guidePaper(0)) << "released, the empty paper goes";

    // Another frame from the host during a drag ends the edit without reporting it.
    const QPointF bottom = gripPoint(view, 1, Grip::bottom);
    press(view, bottom);
    moveTo(view, bottom + QPointF(0, 20));
    EXPECT_TRUE(view.hasGuidePress());
    // The new guide writes to the same record, so an edit wrongly reported for the interrupted
    // drag would raise the count. The later release finds no press to finish.
    view.updateGuide(editableGuide(record, {{2, QRectF(0, 0.1, 1, 0.3)}}));
    EXPECT_FALSE(view.hasGuidePress());
    EXPECT_EQ(view.shownGuideParts().first().page, 2);
    release(view, bottom + QPointF(0, 20));
    EXPECT_EQ(record.edits.size(), 1);
}

TEST(ReferenceGuideEditing, AGuideThatIsNotEditableOffersNoHandles)
{
    ReferencePDFView view;
    view.resize(420, 620);
    view.show();
    view.setDocument(blankPdf(1));
    EditedGuide record;
    ReferenceQuestionGuide guide = editableGuide(record, {{0, QRectF(0.1, 0.2, 0.6, 0.2)}});
    // The onEdit callback stays set, so any edit that slipped through would be recorded.
    guide.isEditable = false;
    view.updateGuide(guide);
    ASSERT_TRUE(view.guidePaper(0));
    const QRectF page = view.pageFrame(0);
    // This is where the bottom grip would be: 0.1 + 0.6 / 2 = 0.4 across and 0.2 + 0.2 = 0.4 down.
    const QPointF bottom(page.left() + 0.4 * page.width(), page.top() + 0.4 * page.height());
    press(view, bottom);
    EXPECT_FALSE(view.hasGuidePress());
    moveTo(view, bottom + QPointF(0, 40));
    release(view, bottom + QPointF(0, 40));
    // The direct path is refused as well. On a part 0.6 wide this reset would be a real change, so
    // the empty record is not due to an edit without effect.
    view.editGuide(true, [&](const QList<PageRef>&) {
        return std::optional<QuestionFragmentEdit>(FragmentResetWidth{view.guidePage(0), 0});
    });
    EXPECT_TRUE(record.edits.isEmpty());
}

TEST(ReferenceCorrectionTransfer, AScoreOrCommentDraggedOntoAnotherScanPageMovesThere)
{
    ReferencePDFView view;
    view.resize(520, 760);
    view.show();
    view.setDocument(blankPdf(1));
    const PageRef left{QUuid::createUuid(), 0}, right{QUuid::createUuid(), 1};
    // Both regions lie on the one rendered page but belong to different scan pages, one on each
    // half. That gives two papers side by side, between which an annotation can be dragged.
    AnalysisCorrectionRegion a, b;
    a.page = left;
    a.bounds = QRectF(0, 0, 0.5, 1);
    b.page = right;
    b.bounds = QRectF(0.5, 0, 0.5, 1);
    // Both move callbacks write to this one list, and the flag tells which of them was called.
    struct Move {
        QString question;
        PageRef page;
        QPointF point;
        bool comment = false;
    };
    QList<Move> moves;
    AnalysisCorrectionActions actions;
    actions.saveComment = [](QUuid, QString) {};
    actions.moveScore = [&](const QString& q, const PageRef& p, QPointF u, std::optional<double>) {
        moves.append({q, p, u, false});
    };
    actions.moveScoreComment = [&](const QString& q, const PageRef& p, QPointF u) { moves.append({q, p, u, true}); };
    view.updateCorrections({{0, {a, b}}}, actions, false);
    ASSERT_EQ(view.correctionPapers().size(), 2);
    ScanPaperView* source = view.correctionPapers()[0];
    ScanPaperView* target = view.correctionPapers()[1];
    // The order of the papers is not relied on; the leftmost one is taken as the source.
    if (source->x() > target->x())
        std::swap(source, target);
    ASSERT_TRUE(source->callbacks.onTransferAnnotation);

    ScanAnnotationTransfer transfer;
    transfer.target = ScanAnnotationTransferTarget::score("3");
    transfer.text = CorrectionText(QStringLiteral("3/4"), QFont(QStringLiteral("DejaVu Sans"), 11), Qt::magenta);
    // The label's corner is at 0.3 by 0.4 of the target, with the pointer a little to its right
    // and below. The distance lets the checks tell which of the two points was used.
    const QPointF originWidget(0.3 * target->width(), 0.4 * target->height());
    // Source and target are different widgets, so both points are handed over in window
    // coordinates.
    transfer.windowOrigin = target->windowPoint(originWidget);
    transfer.windowPointer = target->windowPoint(originWidget + QPointF(8, 6));

    // Over the other scan page: a preview there, nothing moved yet.
    EXPECT_TRUE(source->callbacks.onTransferAnnotation(transfer));
    ASSERT_TRUE(view.transferPreview());
    EXPECT_EQ(view.transferPreview()->parentWidget(), target);
    EXPECT_TRUE(moves.isEmpty());

    // Back over its own page: the paper handles the drag itself.
    ScanAnnotationTransfer back = transfer;
    // Only the pointer goes back; the label's origin still lies over the target. The pointer
    // therefore decides which page receives the annotation.
    back.windowPointer = source->windowPoint(QPointF(0.5 * source->width(), 0.5 * source->height()));
    EXPECT_FALSE(source->callbacks.onTransferAnnotation(back));
    EXPECT_FALSE(view.transferPreview());
    back.finished = true;
    EXPECT_FALSE(source->callbacks.onTransferAnnotation(back));
    EXPECT_TRUE(moves.isEmpty()) << "a score dropped on its own page sends nothing from the view";

    // Released over the other page: the move names that page and the label's top-left corner.
    transfer.finished = true;
    EXPECT_TRUE(source->callbacks.onTransferAnnotation(transfer));
    EXPECT_FALSE(view.transferPreview());
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].question, "3");
    EXPECT_EQ(moves[0].page, right);
    EXPECT_FALSE(moves[0].comment);
    // The position is a fraction of the target scan page, not of the rendered page, of which that
    // scan page fills only half.
    EXPECT_NEAR(moves[0].point.x(), 0.3, 0.01);
    EXPECT_NEAR(moves[0].point.y(), 0.4, 0.01);

    // The transfer is still marked as finished, so this single call moves the comment without a
    // preview first.
    transfer.target = ScanAnnotationTransferTarget::scoreComment("3");
    EXPECT_TRUE(source->callbacks.onTransferAnnotation(transfer));
    ASSERT_EQ(moves.size(), 2);
    EXPECT_TRUE(moves[1].comment);
    EXPECT_EQ(moves[1].page, right);

    // Without actions the layers go and a transfer is not the view's.
    view.updateCorrections({{0, {a, b}}}, std::nullopt, false);
    EXPECT_TRUE(view.correctionPapers().isEmpty());
    // The papers and their callbacks are gone, so the view is called directly, with the source
    // page passed along.
    EXPECT_FALSE(view.transferCorrectionAnnotation(transfer, left));
}

TEST(ReferencePlacementAutoscroll, ADragRestingNearTheBottomEdgeScrollsOnTheClockUntilReleaseOrAScroll)
{
    ManualScheduler clock;
    ReferencePDFView view(nullptr, &clock);
    QList<AssignmentDropPlacement<int>> placed;
    view.setCallbacks({}, [&](const AssignmentDropPlacement<int>& p) { placed.append(p); });
    view.resize(420, 420);
    view.show();
    view.activateWindow();
    if (!QTest::qWaitForWindowActive(&view))
        GTEST_SKIP() << "the platform does not activate windows";
    view.setDocument(blankPdf(3));
    view.verticalScrollBar()->setValue(0);
    const QRectF page = view.pageFrame(0);
    const QPointF from(page.center().x(), page.top() + 0.1 * page.height());
    // Three pixels above the lower edge of the viewport, close enough to start the autoscroll.
    const QPointF nearBottom(page.center().x(), view.viewport()->height() - 3);

    press(view, from);
    // This is the only move of the drag. All scrolling after it comes from the clock while the
    // pointer rests.
    moveTo(view, nearBottom);
    EXPECT_TRUE(view.isPlacementAutoscrolling());
    const int before = view.verticalScrollBar()->value();
    // 10 ms is shorter than one tick of about 16.7 ms, so the scroll value must not have changed
    // yet.
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(view.verticalScrollBar()->value(), before) << "the first tick comes after 1/60 s";
    clock.advance(std::chrono::milliseconds(300));
    const int after = view.verticalScrollBar()->value();
    EXPECT_GT(after, before + 20);
    release(view, nearBottom);
    EXPECT_FALSE(view.isPlacementAutoscrolling());
    // Time goes on after the release, so a timer that was left running would still move the pages.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(view.verticalScrollBar()->value(), after);
    ASSERT_EQ(placed.size(), 1);
    // The start stays fixed to the page at 0.1, although that point has scrolled away from where
    // the button was pressed.
    EXPECT_NEAR(placed.first().fragments.value(0).top(), 0.1, 0.01);
    // Read again because the page has moved. If the pointer is already past the end of this page,
    // endY exceeds 1 and the fragment on page 0 stops at its lower edge.
    const QRectF endFrame = view.pageFrame(0);
    const double endY = (nearBottom.y() - endFrame.top()) / endFrame.height();
    EXPECT_NEAR(placed.first().fragments.value(0).bottom(), std::min(endY, 1.0), 0.01)
        << "the band reaches the pointer on the scrolled pages";

    // A scroll during the drag cancels the placement and the autoscroll.
    view.verticalScrollBar()->setValue(0);
    press(view, from);
    moveTo(view, nearBottom);
    ASSERT_TRUE(view.isPlacementAutoscrolling());
    wheel(view, nearBottom);
    EXPECT_FALSE(view.isPlacementAutoscrolling());
    // The release after the wheel must place nothing, so the count stays at the one placement made
    // before.
    release(view, nearBottom);
    EXPECT_EQ(placed.size(), 1);

    // A new document in the middle of a drag stops it too.
    press(view, from);
    moveTo(view, nearBottom);
    ASSERT_TRUE(view.isPlacementAutoscrolling());
    // The pressed position belonged to the old pages, so replacing the document ends the drag
    // together with its scrolling.
    view.setDocument(blankPdf(2));
    EXPECT_FALSE(view.isPlacementAutoscrolling());
    EXPECT_FALSE(view.hasGuidePress());
}
