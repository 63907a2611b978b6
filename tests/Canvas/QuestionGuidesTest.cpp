/*
 * Checks the geometry of question guides and of the score labels that snap while dragged: frames
 * kept inside the page, grips, titles, connecting lines, the steps of a guide drag and the
 * snapping itself. Nearly everything is a pure calculation on rectangles, with sizes in view
 * points and a scale that keeps margins, grips and capture distances constant on screen.
 * QuestionGuideDrag is the exception: it keeps a preview between calls to step until finish hands
 * over the result and clears it.
 */
#include "Zervikon/Canvas/PaperView.h"
#include "Zervikon/Canvas/QuestionGuideDrag.h"
#include "Zervikon/Canvas/QuestionGuides.h"
#include "Zervikon/Canvas/ScoreMagnetism.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

// The tests that use a fresh PaperViewState write 600 and 849 by hand, so they need its default
// page to have this size too.
const QRectF page(0, 0, 600, 849);

// The margin is 6 screen points, so 6 divided by the scale in view points. The directions differ:
// a region too far right slides left, from x 480 to 294 with its width of 300 kept, while one too
// low is cut off, from y 764.1 to 843.
TEST(QuestionGuides, FramesStayInsideThePage)
{
    const struct {
        const char* name;
        QRectF region;
        qreal scale;
        std::optional<QRectF> frame;
    } cases[] = {
        {"whole page", QRectF(0, 0, 1, 1), 1, QRectF(6, 6, 588, 837)},
        {"zoomed in: 3 view points of margin", QRectF(0, 0, 1, 1), 2, QRectF(3, 3, 594, 843)},
        {"reaching below the bottom", QRectF(0.1, 0.9, 0.5, 0.5), 1, QRectF(60, 0.9 * 849, 300, 843 - 0.9 * 849)},
        {"entirely below keeps one screen point", QRectF(0.1, 1.2, 0.5, 0.1), 1, QRectF(60, 842, 300, 1)},
        {"slides left to keep its width", QRectF(0.8, 0.1, 0.5, 0.1), 1, QRectF(294, 84.9, 300, 84.9)},
        {"empty", QRectF(0.2, 0.2, 0, 0.1), 1, std::nullopt},
        {"not a number", QRectF(0.2, 0.2, std::nan(""), 0.1), 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = QuestionGuideAppearance::frame(c.region, page, c.scale);
        // Comparing presence first makes it certain that both frames exist after the continue.
        ASSERT_EQ(frame.has_value(), c.frame.has_value());
        if (!frame)
            continue;
        // Products such as 0.9 * 849 are rounded, so an exact comparison could fail on the last
        // bits.
        EXPECT_NEAR(frame->x(), c.frame->x(), 1e-9);
        EXPECT_NEAR(frame->y(), c.frame->y(), 1e-9);
        EXPECT_NEAR(frame->width(), c.frame->width(), 1e-9);
        EXPECT_NEAR(frame->height(), c.frame->height(), 1e-9);
    }
}

// A grip is 50 by 20 screen points, centred on its edge and turned upright on the sides. The start
// edge has its middle at (300, 200), which gives the rectangle from (275, 190).
TEST(QuestionGuides, GripsLabelsAndHandles)
{
    const QRectF f(100, 200, 400, 300);
    const auto grips = QuestionGuideAppearance::grips(f, 1);
    EXPECT_EQ(grips[0].edge, QuestionBoundaryEdge::start);
    EXPECT_EQ(grips[0].rect, QRectF(275, 190, 50, 20));
    EXPECT_EQ(grips[3].edge, QuestionBoundaryEdge::right);
    EXPECT_EQ(grips[3].rect, QRectF(490, 325, 20, 50));
    // At scale 2 the size halves to 25 by 10, centred on the middle of the bottom edge at (300,
    // 500).
    EXPECT_EQ(QuestionGuideAppearance::grips(f, 2)[1].rect, QRectF(287.5, 495, 25, 10));

    // A short label on a wide guide sits on the top edge; the outline leaves a gap for it.
    const auto onEdge = QuestionGuideAppearance::label(QString("Opgave 3"), std::nullopt, f, page, 1, Qt::red);
    ASSERT_TRUE(onEdge);
    EXPECT_EQ(onEdge->centerY, f.top());
    EXPECT_EQ(onEdge->left, 113);
    const QPainterPath gap = QuestionGuideAppearance::outline(f, onEdge, 1);
    ASSERT_EQ(gap.elementCount(), 6); // open, from the label's right round to its left
    // The path begins on the top edge 5 points left of the label, at x 108. The four corners and
    // the two ends of the gap make six elements; without a label the rectangle takes five, as its
    // start is repeated to close it.
    EXPECT_EQ(QPointF(gap.elementAt(0)), QPointF(onEdge->left - 5, f.top()));
    EXPECT_EQ(QuestionGuideAppearance::outline(f, std::nullopt, 1).elementCount(), 5); // the closed rectangle

    // On a narrow guide the label moves above it, or inside when there is no room above.
    const QRectF narrow(100, 200, 60, 300);
    // A width of 60 can't hold the label on the edge. With the guide's top at 200 there is room
    // above it; with the top at 8, below, there is not.
    const auto above = QuestionGuideAppearance::label(QString("Opgave 3"), QString("deel 1/3"), narrow, page, 1, Qt::red);
    ASSERT_TRUE(above);
    EXPECT_LT(above->centerY, narrow.top());
    const QRectF top(100, 8, 60, 300);
    const auto inside = QuestionGuideAppearance::label(QString("Opgave 3"), std::nullopt, top, page, 1, Qt::red);
    ASSERT_TRUE(inside);
    EXPECT_GT(inside->centerY, top.top());
    EXPECT_FALSE(QuestionGuideAppearance::label(QString(), std::nullopt, f, page, 1, Qt::red));

    using H = QuestionGuideHandle;
    // The point is 1 below the top edge, inside the start grip that spans y 190 to 210.
    EXPECT_EQ(QuestionGuideAppearance::handle(QPointF(300, 201), f, onEdge, 1), H::resize(QuestionBoundaryEdge::start));
    EXPECT_EQ(QuestionGuideAppearance::handle(onEdge->area(1).center(), f, onEdge, 1), H::move());
    EXPECT_FALSE(QuestionGuideAppearance::handle(f.center(), f, onEdge, 1));
    // The same point gave a move with the label present: the label is the handle for moving, so
    // without it nothing is there to grab.
    EXPECT_FALSE(QuestionGuideAppearance::handle(onEdge->area(1).center(), f, std::nullopt, 1));
}

// A guide is identified by its part index, counted from 0, and the number of parts: {0, 3} reads
// "deel 1/3", and a single part has no detail. A guideTitle replaces the title and drops the part
// number.
TEST(QuestionGuides, TitlesAndTheGuideUnderAPoint)
{
    PaperViewState state;
    state.activeQuestion = QString("3");
    const QRectF f(100, 200, 400, 300);
    EXPECT_EQ(PaperView::questionGuideTitle(state, f, {0, 1})->title, "Opgave 3");
    EXPECT_EQ(PaperView::questionGuideTitle(state, f, {0, 1})->detail, "");
    EXPECT_EQ(PaperView::questionGuideTitle(state, f, {0, 3})->detail, "deel 1/3");
    state.guideTitle = QString("Sleep hier");
    EXPECT_EQ(PaperView::questionGuideTitle(state, f, {0, 3})->title, "Sleep hier");
    EXPECT_EQ(PaperView::questionGuideTitle(state, f, {0, 3})->detail, "");
    state.guideTitle.reset();
    state.activeQuestion.reset();
    // With neither a guideTitle nor an active question there is nothing to show.
    EXPECT_FALSE(PaperView::questionGuideTitle(state, f, {0, 1}));

    // Two overlapping guides: the later one wins; the middle counts only with the interior.
    state.activeQuestion = QString("3");
    state.questionGuides = {{{0, 2}, QRectF(0.1, 0.1, 0.5, 0.5)}, {{1, 2}, QRectF(0.2, 0.2, 0.5, 0.5)}};
    PaperViewCallbacks callbacks;
    // (240, 339.6) is inside both guides and away from their edges, so without the interior it
    // hits neither.
    const QPointF overlap(0.4 * 600, 0.4 * 849);
    EXPECT_FALSE(PaperView::questionGuideIndex(state, callbacks, overlap, false));
    EXPECT_EQ(PaperView::questionGuideIndex(state, callbacks, overlap, true), 1);
    // Two points inside the first guide's left edge at x 60; the second guide starts at x 120 and
    // can't be meant.
    const QPointF firstEdge(0.1 * 600 + 2, 0.3 * 849);
    EXPECT_EQ(PaperView::questionGuideIndex(state, callbacks, firstEdge, false), 0);
    // Handles count only with a drag callback.
    const QPointF topBar(0.45 * 600, 0.2 * 849 + 8);
    // The point is 8 below the second guide's top edge: too far to count as the edge, but within
    // the 10 points its grip reaches down.
    EXPECT_FALSE(PaperView::questionGuideIndex(state, callbacks, topBar, false));
    callbacks.onQuestionGuideDrag = [](QuestionGuideHandle, qint64, QPointF, QPointF, bool) {};
    EXPECT_EQ(PaperView::questionGuideIndex(state, callbacks, topBar, false), 1);
    state.allowsQuestionGuideEditing = false;
    // The callback is still set, so switching off editing is enough to disable the handles.
    EXPECT_FALSE(PaperView::questionGuideIndex(state, callbacks, topBar, false));
}

TEST(QuestionGuides, ConnectionsJoinConsecutiveParts)
{
    // For stacked parts the line aims at the x midway between their middles and clamps it to each
    // part. In the first row the middles are 50 and 250, so 150 becomes 100 on the first part and
    // 200 on the second. Parts side by side use the y midway instead, such as 75 for 50 and 100.
    const struct {
        const char* name;
        QRectF a, b;
        QPointF start, end;
    } cases[] = {
        {"stacked without overlap: slanted, clamped", QRectF(0, 0, 100, 50), QRectF(200, 100, 100, 50), {100, 50}, {200, 100}},
        {"touching counts as stacked", QRectF(0, 0, 100, 50), QRectF(50, 50, 100, 50), {75, 50}, {75, 50}},
        {"second above the first", QRectF(0, 100, 100, 50), QRectF(0, 0, 100, 50), {50, 100}, {50, 50}},
        {"side by side", QRectF(0, 0, 100, 100), QRectF(200, 50, 100, 100), {100, 75}, {200, 75}},
        {"side by side, second left", QRectF(200, 50, 100, 100), QRectF(0, 0, 100, 100), {200, 75}, {100, 75}},
        {"overlapping, equal middles", QRectF(0, 0, 100, 100), QRectF(50, 0, 100, 100), {75, 100}, {75, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuestionConnection line = QuestionConnection::between(c.a, c.b);
        EXPECT_EQ(line.start, c.start);
        EXPECT_EQ(line.end, c.end);
    }
    // Each pair of neighbours gives one line: two for three parts, none for a single part.
    EXPECT_EQ(questionConnections({QRectF(0, 0, 1, 1), QRectF(0, 2, 1, 1), QRectF(0, 4, 1, 1)}).size(), 2);
    EXPECT_TRUE(questionConnections({QRectF(0, 0, 1, 1)}).isEmpty());
}

// The same drag object is used for three drags in a row, so finish must leave no trace of the one
// before.
TEST(QuestionGuideDrag, PreviewsTheStepsAndHandsOverOnlyAChangedShape)
{
    const QUuid scan = QUuid::createUuid();
    const QList<PageRef> pages{{scan, 0}, {scan, 1}};
    const ScanQuestionRange committed = *ScanQuestionRange::fromParts({{pages[0], QRectF(0.1, 0.4, 0.5, 0.2)}}, pages);
    const QuestionFragmentEdit widen = FragmentResetWidth{pages[0], {}};
    const QuestionFragmentEdit elsewhere = FragmentResetWidth{pages[1], {}}; // no part there: does not apply

    QuestionGuideDrag drag;
    // An edit that doesn't apply is ignored, not an error: there was no preview yet, so there is
    // still none.
    drag.step(committed, elsewhere, pages);
    EXPECT_FALSE(drag.preview());
    drag.step(committed, widen, pages);
    ASSERT_TRUE(drag.preview());
    // Resetting the width changes x and width to 0 and 1; the top of 0.4 and the height of 0.2
    // stay.
    EXPECT_EQ(drag.preview()->parts[0].bounds, QRectF(0, 0.4, 1, 0.2));
    drag.step(committed, elsewhere, pages); // keeps the last preview
    const auto changed = drag.finish(committed);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->first.parts[0].bounds, QRectF(0, 0.4, 1, 0.2));
    // The edit handed over is the last one that applied, not the later one for the other page.
    EXPECT_EQ(changed->second, widen);
    EXPECT_FALSE(drag.preview());

    // Back at the committed shape, or without a step that applied, the drag hands over nothing.
    drag.step(changed->first, widen, pages);
    // This range already has the full width, so the step applies and gives a preview equal to it;
    // finish finds no difference and returns nothing.
    EXPECT_TRUE(drag.preview());
    EXPECT_FALSE(drag.finish(changed->first));
    EXPECT_FALSE(drag.preview());
    drag.step(committed, elsewhere, pages);
    EXPECT_FALSE(drag.finish(committed));
}

// Labels are compared by the x of their centres, within 9 screen points, or 12.6 for the label
// snapped to before, so that a snap doesn't flicker at the limit. The column is tried when no
// label captures.
TEST(ScoreMagnetism, SnapsToLabelsThenToTheColumn)
{
    using namespace ScoreMagnetism;
    const QRectF dragged(100, 300, 20, 10); // centre (110, 305)
    const auto at = [](qreal dx, qreal dy = 0, QString id = "1") {
        return Candidate{std::move(id), QRectF(100 + dx, 100 + dy, 20, 10)};
    };
    // A distance is multiplied by the scale: 4.5 at scale 2 is 9 and captures, 4.6 is 9.2 and does
    // not. In the two rows with "near" and "prev" the x is equal and the vertical distance
    // decides: 10 against 15 keeps the previous label, 9 against 15 gives it up. A scale that is
    // zero, negative or infinite disables snapping, even for an exact match.
    const struct {
        const char* name;
        QList<Candidate> candidates;
        std::optional<qreal> column;
        qreal scale;
        std::optional<QString> previous;
        bool suppressed;
        std::optional<QString> target;
        std::optional<qreal> centerX;
    } cases[] = {
        {"suppressed", {at(0)}, 110, 1, {}, true, {}, {}},
        {"captured at 9 points", {at(4.5)}, {}, 2, {}, false, QString("1"), 114.5},
        {"not at 9.2 points", {at(4.6)}, {}, 2, {}, false, {}, {}},
        {"previous target widened to 12.6", {at(6)}, {}, 2, QString("1"), false, QString("1"), 116},
        {"but not to 13", {at(6.5)}, {}, 2, QString("1"), false, {}, {}},
        {"equal distance: smaller id", {at(3, 0, "b"), at(-3, 0, "a")}, {}, 1, {}, false, QString("a"), 107},
        {"previous stays against a nearer one", {Candidate{"near", QRectF(100, 290, 20, 10)}, Candidate{"prev", QRectF(100, 285, 20, 10)}},
         {}, 1, QString("prev"), false, QString("prev"), 110},
        {"but not against a much nearer one", {Candidate{"near", QRectF(100, 291, 20, 10)}, Candidate{"prev", QRectF(100, 285, 20, 10)}},
         {}, 1, QString("prev"), false, QString("near"), 110},
        {"the score column", {}, 112, 1, {}, false, {}, 112},
        {"column too far", {}, 120, 1, {}, false, {}, {}},
        {"zero scale", {at(0)}, 110, 0, {}, false, {}, {}},
        {"negative scale", {at(0)}, 110, -1, {}, false, {}, {}},
        {"infinite scale", {at(0)}, 110, INFINITY, {}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Snap s = snap(dragged, c.candidates, c.column, c.scale, c.previous, c.suppressed);
        EXPECT_EQ(s.targetID, c.target);
        EXPECT_EQ(s.centerX, c.centerX);
        EXPECT_EQ(s.origin.y(), dragged.top()); // never moves the label up or down
        // Half the dragged width of 20 lies between the centre and the left side.
        EXPECT_EQ(s.origin.x(), c.centerX ? *c.centerX - 10 : dragged.left());
        // A snap to the column moves the label but has no target and draws no guide line.
        EXPECT_EQ(s.guide.has_value(), c.target.has_value());
    }
    const Snap guided = snap(dragged, {at(1)}, {}, 2, {}, false);
    ASSERT_TRUE(guided.guide);
    // The line runs at the snapped x from the upper label's centre to the dragged one's, and
    // sticks out 2 points at both ends at this scale.
    EXPECT_EQ(guided.guide->front(), QPointF(111, 105 - 2));
    EXPECT_EQ(guided.guide->back(), QPointF(111, 305 + 2));
}

} // namespace
} // namespace zv
