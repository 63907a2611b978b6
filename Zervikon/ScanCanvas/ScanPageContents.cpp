/*
 * Splits the canvas's flat lists into lists per page, copies a page's share into its paper's
 * state, and adds the page to what the paper reports. take() has to run before apply(), which
 * reads what it stored. wire() does not depend on either, since it uses the view's callbacks.
 */
#include "Zervikon/ScanCanvas/ScanPageContents.h"

#include "Zervikon/Canvas/PaperView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"

#include <QPointer>

namespace zv {

void ScanPageContents::take(const ScanCanvas& canvas)
{
    // Each list is emptied before it is filled, so a page that lost its last item does not keep
    // old ones.
    marks_.clear();
    for (const ErrorMark& mark : canvas.marks)
        for (const ErrorMark& layer : mark.pageLayers())
            marks_[layer.page].append(layer);
    reviewMarks_.clear();
    for (const ErrorMark& mark : canvas.reviewMarks)
        reviewMarks_[mark.page].append(mark);
    scores_.clear();
    for (const ScanScoreLabel& label : canvas.scores)
        scores_[label.page].append(label);
    paperAnnotations_.clear();
    for (const ExamPaperAnnotation& a : canvas.paperAnnotations)
        paperAnnotations_[a.page].append(a);
    curlNumbers_ = canvas.curlNumbers;
}

void ScanPageContents::apply(PaperViewState& state, const PageRef& page) const
{
    // A page without entries yields empty lists, which clears what its paper showed before. The
    // curl numbers are not split: each paper gets the whole table.
    state.marks = marks_.value(page);
    state.reviewMarks = reviewMarks_.value(page);
    state.scores = scores_.value(page);
    state.paperAnnotations = paperAnnotations_.value(page);
    state.curlNumbers = curlNumbers_;
}

void ScanPageContents::wire(PaperViewCallbacks& c, const PageRef& page) const
{
    QPointer<ScanScrollView> self(&view_);
    const ScanPageContents* contents = this;
    const ScanCanvasCallbacks& cb = callbacks_;
    // A callback the canvas lacks is left unset on the paper. This one reads callbacks_ again when
    // it is called, after testing that the view still exists.
    if (cb.onMark)
        c.onMark = [self, contents, page](QPointF p) {
            if (self && contents->callbacks_.onMark)
                invokeCallback(contents->callbacks_.onMark, page, p);
        };
    // Callbacks that need no page are passed on as copies, so a later change in callbacks_ reaches
    // the paper at the next wiring.
    c.onSaveComment = cb.onSaveComment;
    c.onRemoveMark = cb.onRemoveMark;
    c.onRemoveComment = cb.onRemoveComment;
    if (cb.onMoveScore)
        c.onMoveScore = [self, contents, page](QString q, QPointF p, std::optional<double> x) {
            if (self && contents->callbacks_.onMoveScore)
                invokeCallback(contents->callbacks_.onMoveScore, q, page, p, x);
        };
    if (cb.onAlignScores)
        c.onAlignScores = [f = cb.onAlignScores, page](QString q) { f(q, page); };
    if (cb.onMovePaperAnnotation)
        c.onMovePaperAnnotation = [self, contents, page](ExamPaperAnnotationKind k, std::optional<QPointF> p) {
            if (self && contents->callbacks_.onMovePaperAnnotation)
                invokeCallback(contents->callbacks_.onMovePaperAnnotation, k, page, p);
        };
    // Set without a condition, because either of two callbacks can serve it. The one that takes a
    // page goes first; the fallback gets the mark and point without the page.
    c.onMoveComment = [self, contents, page](QUuid id, QPointF p) {
        if (!self)
            return;
        if (contents->callbacks_.onMoveCommentToPage)
            invokeCallback(contents->callbacks_.onMoveCommentToPage, id, page, p);
        else if (contents->callbacks_.onMoveComment)
            invokeCallback(contents->callbacks_.onMoveComment, id, p);
    };
    c.onMoveStroke = cb.onMoveStroke;
    c.onSaveScoreComment = cb.onSaveScoreComment;
    if (cb.onAddQuestionComment)
        c.onAddQuestionComment = [f = cb.onAddQuestionComment, page](QString q, QPointF a, QPointF o, QString t) {
            f(q, page, a, o, t);
        };
    if (cb.onMoveScoreComment)
        c.onMoveScoreComment = [f = cb.onMoveScoreComment, page](QString q, QPointF p) { f(q, page, p); };
    c.onMarkDisplayed = cb.onMarkDisplayed;
}

} // namespace zv
