/*
 * Checks what PaperView finds under a point, which pointer events it takes, where comments go and
 * what is painted, by static calls on a hand-built PaperViewState, with no widget or event loop.
 * Positions are fractions of the page that state.viewPoint turns into view points. Callbacks are
 * passed beside the state, because whether one is set decides what can be dragged or edited. Most
 * tests change one state step by step, so a check depends on what earlier steps left in it; keep
 * their order. Comment length and saving are tested on plain strings.
 */
#include "Zervikon/Canvas/CommentEditRules.h"
#include "Zervikon/Canvas/PaperView.h"
#include "Zervikon/Canvas/PaperViewPainting.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Shared by both helpers, so marks and score labels lie on the same page. The scan id is new in
// each run, so no expectation may depend on its value.
const PageRef pageRef{QUuid::createUuid(), 0};

// x and y are fractions of the page: on the default page of 600 by 849 points, 0.5 and 0.5 give
// the view point (300, 424.5).
ErrorMark markAt(double x, double y, std::optional<QString> comment = std::nullopt, QString question = "1")
{
    ErrorMark m = ErrorMark::create(std::move(question), pageRef, x, y);
    m.comment = std::move(comment);
    return m;
}

// With drawn false the label keeps its comment while its score can't be hit, which gives a comment
// without a clickable score.
ScanScoreLabel scoreAt(QString question, QPointF origin, std::optional<QString> comment = std::nullopt, bool drawn = true)
{
    ScanScoreLabel label;
    label.questionID = std::move(question);
    label.page = pageRef;
    label.score.earned = 2;
    label.score.maximum = 4;
    label.score.origin = origin;
    label.score.drawsScore = drawn;
    if (comment)
        label.score.comment = ScoreComment{*comment, {}, {}, {}};
    return label;
}

// Points are taken from the computed layout frames, not written as numbers, so the rows follow a
// change of text metrics. A row without an expected hit must find nothing, even where a mark or
// score has its place.
TEST(PaperViewHitTesting, ElementsByPriority)
{
    PaperViewState state;
    const ErrorMark tick = markAt(0.5, 0.5);
    ErrorMark note = markAt(0.5, 0.7, QString("  Let op de eenheid  "));
    note.noteOnly = true;
    state.marks = {tick, note};
    state.scores = {scoreAt("1", {0.05, 0.2}, QString("Goed")), scoreAt("2", {0.05, 0.4}, QString("Alleen tekst"), false)};
    const QRectF bounds = state.bounds();

    const QPointF tickCentre = state.viewPoint({0.5, 0.5});
    const auto label = PDFSupport::scoreLayout(state.scores[0].score, bounds).frame;
    const auto hiddenLabel = PDFSupport::scoreLayout(state.scores[1].score, bounds).frame;
    const auto scoreNote = PaperView::note(state, state.scores[0]);
    const auto markNote = PaperView::note(state, note);
    // The table below dereferences both notes, so the test has to stop here if either is missing.
    ASSERT_TRUE(scoreNote && markNote);
    EXPECT_EQ(markNote->text.plainText(), "Let op de eenheid"); // trimmed

    // The two offsets lie just inside their tolerance: 2.5 of the 3 points beside a score label,
    // 1.5 of the 2 points around a comment.
    const struct {
        const char* name;
        QPointF point;
        std::optional<PaperAnnotation> hit;
    } cases[] = {
        {"tick", tickCentre, PaperAnnotation::stroke(tick.id)},
        {"score label", label.center(), PaperAnnotation::score("1")},
        {"score label, 3 points beside", QPointF(label.left() - 2.5, label.center().y()), PaperAnnotation::score("1")},
        {"score comment", scoreNote->frame.center(), PaperAnnotation::forComment(CommentTarget::forScore("1"))},
        {"mark comment, 2 points grown", QPointF(markNote->frame.right() + 1.5, markNote->frame.center().y()),
         PaperAnnotation::forComment(CommentTarget::forMark(note.id))},
        {"a note has no tick", state.viewPoint({0.5, 0.7}), std::nullopt},
        {"an undrawn score is never hit", hiddenLabel.center(), std::nullopt},
        {"free paper", QPointF(300, 100), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaperView::annotationAt(state, c.point), c.hit);
    }
    // The undrawn score's comment is still hit.
    const auto hiddenNote = PaperView::note(state, state.scores[1]);
    // The score itself gave no hit above, so its comment must be found independently of
    // drawsScore.
    ASSERT_TRUE(hiddenNote);
    EXPECT_EQ(PaperView::commentAt(state, hiddenNote->frame.center()), CommentTarget::forScore("2"));

    // A comment box above a tick wins.
    ErrorMark under = markAt(0, 0);
    const QPointF onComment = scoreNote->frame.center();
    // Dividing by the page size reverses viewPoint for bounds that start at (0, 0), which puts the
    // tick exactly under the centre of the comment.
    under.x = onComment.x() / bounds.width();
    under.y = onComment.y() / bounds.height();
    state.marks.append(under);
    EXPECT_EQ(PaperView::annotationAt(state, onComment), PaperAnnotation::forComment(CommentTarget::forScore("1")));
}

// The width in which a tick can be hit is constant on screen, so in view points it is 20 divided
// by guideScale.
TEST(PaperViewHitTesting, TickToleranceAndNearestCentre)
{
    PaperViewState state;
    const ErrorMark a = markAt(0.5, 0.5);
    state.marks = {a};
    const QRectF glyph = PDFSupport::correctionGlyphFrame(state.viewPoint({0.5, 0.5}), state.bounds());
    // The glyph's line starts near its top-left corner: a point just outside it, up-left.
    const QPointF corner = glyph.topLeft() + QPointF(0.2 * glyph.width(), 0.2 * glyph.height());
    // Seven points in both directions is about 9.9 points from the corner: outside the 5 points
    // each side at scale 2, inside the 20 each side at scale 0.5.
    const QPointF outside = corner - QPointF(7, 7);
    state.guideScale = 2; // 10 points wide, 5 each side
    EXPECT_FALSE(PaperView::existingStroke(state, outside));
    state.guideScale = 0.5; // 40 points wide
    EXPECT_EQ(PaperView::existingStroke(state, outside), a.id);

    // Two ticks under the point: the nearer centre wins; equal distances go to the later mark.
    state.guideScale = 1;
    // At 600 points wide the centres are at x 294 and 306. The point at 297 is 3 from the left one
    // and 9 from the right one; the point at 300 is 6 from both, so list order decides.
    const ErrorMark left = markAt(0.49, 0.5), right = markAt(0.51, 0.5);
    state.marks = {left, right};
    EXPECT_EQ(PaperView::existingStroke(state, state.viewPoint({0.495, 0.5})), left.id);
    EXPECT_EQ(PaperView::existingStroke(state, state.viewPoint({0.5, 0.5})), right.id);
}

// A frame is returned when the element exists in the state and the callback for moving its kind is
// set; both conditions are tested separately.
TEST(PaperViewHitTesting, DraggingNeedsTheMoveCallbacks)
{
    PaperViewState state;
    const ErrorMark tick = markAt(0.5, 0.5, QString("opmerking"));
    state.marks = {tick};
    state.scores = {scoreAt("1", {0.05, 0.2})};
    PaperViewCallbacks none;
    for (const PaperAnnotation& a : {PaperAnnotation::stroke(tick.id), PaperAnnotation::score("1"),
                                     PaperAnnotation::forComment(CommentTarget::forMark(tick.id))})
        EXPECT_FALSE(PaperView::draggableFrame(state, none, a));
    // The callbacks do nothing: being set is enough to make an element draggable.
    PaperViewCallbacks moves;
    moves.onMoveStroke = [](QUuid, QPointF) {};
    moves.onMoveScore = [](QString, QPointF, std::optional<double>) {};
    moves.onMoveComment = [](QUuid, QPointF) {};
    EXPECT_TRUE(PaperView::draggableFrame(state, moves, PaperAnnotation::stroke(tick.id)));
    EXPECT_TRUE(PaperView::draggableFrame(state, moves, PaperAnnotation::score("1")));
    EXPECT_TRUE(PaperView::draggableFrame(state, moves, PaperAnnotation::forComment(CommentTarget::forMark(tick.id))));
    // The callback for scores is set here, but no label has this question, so there is nothing to
    // drag.
    EXPECT_FALSE(PaperView::draggableFrame(state, moves, PaperAnnotation::score("9")));

    // A running drag moves the tick, and its comment follows.
    PaperPress press;
    press.annotation = PaperAnnotation::stroke(tick.id);
    // The origin of a press is in page units, like the mark's own position. The mark keeps 0.5 and
    // 0.5 during the drag; location takes the press instead, giving (150, 212.25) on the default
    // page.
    press.origin = QPointF(0.25, 0.25);
    state.press = press;
    EXPECT_EQ(PaperView::location(state, tick), state.viewPoint({0.25, 0.25}));
    EXPECT_EQ(PaperView::draggableFrame(state, moves, PaperAnnotation::stroke(tick.id))->center(),
              state.viewPoint({0.25, 0.25}));
}

// takesPointer decides whether an event belongs to this view or passes through to what lies below.
// The modes are tried one after the other on the same state.
TEST(PaperViewHitTesting, OverlayAndGuideOnlyModesPassBarePaper)
{
    PaperViewState state;
    state.marks = {markAt(0.5, 0.5)};
    // The guide runs from about y 85 to 340, so the tick at y 424.5 and the paper point at y 700
    // both lie outside it.
    state.questionGuides = {{{0, 1}, QRectF(0.1, 0.1, 0.8, 0.3)}};
    state.activeQuestion = QString("1");
    PaperViewCallbacks callbacks;
    const QPointF tick = state.viewPoint({0.5, 0.5});
    const QPointF paper(300, 700);
    const auto frame = *QuestionGuideAppearance::frame(state.questionGuides[0].region, state.bounds(), 1);
    // One point below the top edge, at its middle, where the grip for dragging that edge is.
    const QPointF topBar(frame.center().x(), frame.top() + 1);
    using E = PaperPointerEvent;

    EXPECT_TRUE(PaperView::takesPointer(state, callbacks, E::scroll, false, paper)); // canvas takes all

    // Setting this optional turns the view into an overlay: a plain left press on a tick is taken,
    // while bare paper, Control-clicks and other buttons pass through.
    state.previewCommentBacking = true;
    EXPECT_TRUE(PaperView::takesPointer(state, callbacks, E::leftDown, false, tick));
    EXPECT_FALSE(PaperView::takesPointer(state, callbacks, E::leftDown, true, tick)); // Control-click
    EXPECT_FALSE(PaperView::takesPointer(state, callbacks, E::otherButton, false, tick));
    EXPECT_FALSE(PaperView::takesPointer(state, callbacks, E::leftDown, false, paper));

    // Cleared first, so that the next checks see the guide-only mode alone.
    state.previewCommentBacking.reset();
    state.showsOnlyQuestionGuide = true;
    EXPECT_FALSE(PaperView::takesPointer(state, callbacks, E::leftDown, false, topBar)); // no drag callback
    callbacks.onQuestionGuideDrag = [](QuestionGuideHandle, qint64, QPointF, QPointF, bool) {};
    EXPECT_TRUE(PaperView::takesPointer(state, callbacks, E::leftDown, false, topBar));
    // In this mode ticks pass through, though the same press was taken in overlay mode.
    EXPECT_FALSE(PaperView::takesPointer(state, callbacks, E::leftDown, false, tick));
    EXPECT_FALSE(PaperView::takesPointer(state, callbacks, E::gesture, false, topBar));
}

// Candidate spots are tried in a fixed order around the first frame, and a spot is skipped when an
// existing comment covers it. The results are top-left corners in view points.
TEST(PaperViewComments, NewQuestionCommentFindsAFreeSpot)
{
    PaperViewState state;
    PaperViewCallbacks callbacks;
    const QRectF first(100, 300, 60, 20);
    // Nothing else on the page: one step (26 + 4) below.
    EXPECT_EQ(PaperView::nextQuestionCommentFrame(state, first), QPointF(100, 330));

    // The spot below taken: above it.
    const QPointF below = state.unitPoint({100, 330});
    ErrorMark blocker = markAt(0.9, 0.9, QString("bezet"));
    // The mark itself is far away at (540, 764.1); its comment has its own origin in page units,
    // and that is what blocks the spot.
    blocker.commentOrigin = below;
    state.marks = {blocker};
    EXPECT_EQ(PaperView::nextQuestionCommentFrame(state, first), QPointF(100, 270));

    // Every candidate taken (two tall comments cover all five spots): the frame itself.
    ErrorMark upper = blocker, lower = blocker;
    upper.comment = lower.comment = QString("a\nb\nc\nd\ne\nf\ng\nh\ni\nj");
    upper.commentOrigin = state.unitPoint({100, 230});
    // Both are copies of blocker, so one needs a new id to count as a separate mark.
    lower.id = QUuid::createUuid();
    lower.commentOrigin = state.unitPoint({100, 340});
    // The upper comment starts at y 230 and must reach past 345, so that it meets the lower one at
    // 340 and leaves no free gap between them.
    ASSERT_GT(PaperView::note(state, upper)->frame.height(), 115);
    state.marks = {upper, lower};
    EXPECT_EQ(PaperView::nextQuestionCommentFrame(state, first), QPointF(100, 300));

    // Editing needs the matching callback and a live target.
    state.marks = {blocker};
    // The mark exists and has a comment, but without onSaveComment there is no place to edit it.
    EXPECT_FALSE(PaperView::commentEditPlace(state, callbacks, CommentTarget::forMark(blocker.id), std::nullopt));
    callbacks.onSaveComment = [](QUuid, QString) {};
    const auto place = PaperView::commentEditPlace(state, callbacks, CommentTarget::forMark(blocker.id), std::nullopt);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->startingText, "bezet");
    // The place is in page units, equal to the stored commentOrigin, not in view points.
    EXPECT_EQ(place->origin, below);
    EXPECT_FALSE(PaperView::commentEditPlace(state, callbacks, CommentTarget::forMark(QUuid::createUuid()), std::nullopt));

    // A vanished target closes its editor; a new comment of the active question stays.
    EXPECT_TRUE(PaperView::commentTargetVanished(state, callbacks, CommentTarget::forMark(QUuid::createUuid())));
    EXPECT_FALSE(PaperView::commentTargetVanished(state, callbacks, CommentTarget::forMark(blocker.id)));
    callbacks.onAddQuestionComment = [](QString, QPointF, QPointF, QString) {};
    // A new comment has no mark to look up, so its target lives as long as its question is the
    // active one: "4" stays, "5" has vanished.
    state.activeQuestion = QString("4");
    EXPECT_FALSE(PaperView::commentTargetVanished(state, callbacks, CommentTarget::forNewQuestion("4")));
    EXPECT_TRUE(PaperView::commentTargetVanished(state, callbacks, CommentTarget::forNewQuestion("5")));
}

// The limit counts characters as a reader sees them, not UTF-16 units, so accents and emoji don't
// use up more of the 200.
TEST(CommentEditRules, TwoHundredCharactersAndWhatIsSaved)
{
    using namespace CommentEditRules;
    const QString composed = QString("e") + QChar(0x0301); // one character, two units
    EXPECT_EQ(characterCount(composed.repeated(200)), 200);
    // The flag is two code points and four UTF-16 units, yet counts once.
    EXPECT_EQ(characterCount(QString::fromUtf8("🇳🇱")), 1);

    const QString full = QString("x").repeated(200);
    // The arguments are the position, the number of units removed and the text put in: inserting
    // at 200 without removing would give 201.
    EXPECT_FALSE(acceptsReplacement(full, 200, 0, "y"));
    EXPECT_TRUE(acceptsReplacement(full, 10, 1, "y"));           // replacing keeps 200
    EXPECT_TRUE(acceptsReplacement(full, 10, 0, QChar(0x0301))); // joins a character
    EXPECT_TRUE(acceptsReplacement(full, 500, 0, "y"));          // out of range: the editor's answer

    // In saved, std::nullopt means there is nothing to write, while an empty string is a change
    // that clears the comment. The length limit holds an editor open only when saving; discarding
    // closes it at any length.
    const struct {
        const char* name;
        QString text, original;
        bool save;
        bool closes;
        std::optional<QString> saved;
    } cases[] = {
        {"trimmed", "  Goed zo \n", "Goed", true, true, QString("Goed zo")},
        {"unchanged after trimming", " Goed ", "Goed", true, true, std::nullopt},
        {"cleared", "   ", "Goed", true, true, QString("")},
        {"discarded", "Anders", "Goed", false, true, std::nullopt},
        {"too long stays open", QString("y").repeated(201), "", true, false, std::nullopt},
        {"too long discarded", QString("y").repeated(201), "", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Finish f = finishing(c.text, c.original, c.save);
        EXPECT_EQ(f.closes, c.closes);
        EXPECT_EQ(f.saved, c.saved);
        // A reason is given exactly when the editor stays open, so the user is never held there
        // without a message.
        EXPECT_EQ(f.reason.isEmpty(), c.closes);
    }
    EXPECT_EQ(finishing(QString("y").repeated(231), "", true).reason,
              "Een opmerking heeft hoogstens 200 tekens (nu 231). Maak de tekst korter of druk op Esc.");
}

TEST(PaperViewPainting, PaperOnlyUntilTheImageAndFadedMarks)
{
    PaperViewState state;
    // The page has the size of the image below, so one view point is one pixel: the tick is around
    // (100, 141) and the guide's corner near (20, 28).
    state.pageSize = QSizeF(200, 283);
    ErrorMark mark = markAt(0.5, 0.5, QString("opmerking"), "2");
    state.marks = {mark};
    state.questionGuides = {{{0, 1}, QRectF(0.1, 0.1, 0.8, 0.8)}};
    state.activeQuestion = QString("2");
    const auto render = [&](const PaperViewState& s) {
        QImage image(200, 283, QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent makes a pixel nothing was painted on recognisable by alpha 0;
        // the last check relies on it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PaperViewPainting::paint(painter, s, {}, [](QPainter& p, const QRectF& b) { p.fillRect(b, Qt::white); });
        return image;
    };
    const QImage pending = render(state);
    // One point is on the tick, the other on the guide's corner. Both must be plain paper while
    // hasImage is false.
    for (QPoint p : {QPoint(100, 141), QPoint(20, 28)})
        EXPECT_EQ(pending.pixelColor(p), QColor(Qt::white));

    state.hasImage = true;
    state.usesDarkPaper = true; // paper under the texts; the image itself is drawn by the host
    const QImage drawn = render(state);
    EXPECT_NE(drawn.pixelColor(100, 141), QColor(Qt::white)); // the tick
    // Full strength needs an active question equal to the mark's own, here "2". Another question,
    // or none at all, fades the mark to 0.65.
    EXPECT_EQ(PaperViewPainting::markAlpha(state, mark), 1.0);
    state.activeQuestion = QString("3");
    EXPECT_EQ(PaperViewPainting::markAlpha(state, mark), 0.65);
    state.activeQuestion.reset();
    EXPECT_EQ(PaperViewPainting::markAlpha(state, mark), 0.65);

    // The comment being edited is left out; its tick stays.
    state.editedComment = CommentTarget::forMark(mark.id);
    const auto marks = PaperViewPainting::drawnMarks(state);
    // The list is indexed next, so a wrong size has to end the test.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_FALSE(marks[0].comment);
    EXPECT_TRUE(marks[0].drawsStroke);

    // Guide-only mode fills nothing.
    state.showsOnlyQuestionGuide = true;
    // This pixel lies on the tick and inside the guide, so alpha 0 shows that paper, tick and
    // guide interior are all left out.
    EXPECT_EQ(render(state).pixelColor(100, 141).alpha(), 0);
}

} // namespace
} // namespace zv
