/*
 * Keeps two ranges apart: range_, which the canvas set, and the preview in drag_, which hides it
 * while a handle moves. The papers call back with window points; drag() turns these into stack
 * coordinates, steps the preview and redraws, and at the release stores the changed range before
 * it reports one edit. The papers' guides and the connecting lines both read shownRange(), so they
 * agree during a drag. Header fields take their own path, which hands the rectangle back to the
 * paper at each step and reports it at the release.
 */
#include "Zervikon/ScanCanvas/ScanGuideLayer.h"

#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"

#include <QPointer>

namespace zv {

ScanGuideLayer::ScanGuideLayer(ScanScrollView& view, ScanQuestionConnectionsView* connections,
                               const ScanCanvasCallbacks& callbacks)
    : view_(view), connections_(connections), callbacks_(callbacks)
{
}

std::optional<ExamPaperHeader> ScanGuideLayer::header(const PageRef& page) const
{
    const auto header = headers_.constFind(page);
    return header == headers_.constEnd() ? std::nullopt : std::optional(*header);
}

// Works on a copy of the paper's state and sets it back whole, so the marks and other contents
// that are not guides survive.
void ScanGuideLayer::configure(ScanPaperView* view, const PageRef& page) const
{
    const std::optional<ScanQuestionRange>& range = shownRange();
    PaperViewState state = view->state();
    state.questionGuides.clear();
    state.isQuestionProposal = range && range->proposed;
    if (range) {
        // The index counts through the whole range, not per page. With parts on pages A, A and B,
        // the paper of B gets one guide with index 2 and count 3.
        const qint64 count = range->parts.size();
        for (qsizetype i = 0; i < range->parts.size(); ++i)
            if (range->parts[i].page == page)
                state.questionGuides.append({QuestionGuidePart{i, count}, range->parts[i].bounds});
    }
    state.guideTitle.reset();
    // Assistive technology tells how a guide's frame moves (the description is what they read out).
    const QString help = state.questionGuides.isEmpty()
                             ? QString()
                             : QStringLiteral("Sleep een handgreep om de opgavegrens te verplaatsen.");
    // redraw() comes through here at each drag step, so the text is set only when it changes.
    if (view->accessibleDescription() != help)
        view->setAccessibleDescription(help);
    view->setState(std::move(state));
}

void ScanGuideLayer::redraw()
{
    const QHash<PageRef, ScanPaperView*>& papers = view_.papers();
    for (auto it = papers.constBegin(); it != papers.constEnd(); ++it)
        configure(*it, it.key());
    QList<QRectF> frames;
    const qreal m = view_.magnification();
    if (const auto& range = shownRange())
        for (const ScanFragment& part : range->parts) {
            // A part whose page is not in the stack has no frame; it is left out and the lines
            // join the remaining parts.
            const auto f = view_.stack().frame(part.page);
            if (!f)
                continue;
            // The frame is worked out in page coordinates, shifted by the page's place in the
            // stack, then scaled to the zoomed view. A frame at (10, 20) on a page at (0, 500)
            // with magnification 2 lands at (20, 1040). The floor of 0.1 applies to the guide
            // scale, not to this mapping.
            const QRectF pageBounds(QPointF(0, 0), f->size());
            if (const auto frame = QuestionGuideAppearance::frame(part.bounds, pageBounds, std::max<qreal>(m, 0.1)))
                frames.append(QRectF((frame->topLeft() + f->topLeft()) * m, frame->size() * m));
        }
    connections_->setGuideScale(std::max<qreal>(m, 0.1));
    connections_->setConnections(questionConnections(frames));
}

void ScanGuideLayer::endDrag()
{
    // Without a preview the papers already show range_, so a press that moved nothing needs no
    // redraw.
    if (drag_.preview()) {
        drag_.reset();
        redraw();
    }
}

void ScanGuideLayer::wire(PaperViewCallbacks& c, const PageRef& page)
{
    // The lambdas test the view before they touch the layer. The layer is held as a plain pointer,
    // so it must live as long as the view does.
    QPointer<ScanScrollView> self(&view_);
    ScanGuideLayer* layer = this;
    // Whether a drag is offered is fixed here, at wiring. The callback itself is looked up in
    // callbacks_ when the drag reports, so a replaced one is used without wiring again.
    if (callbacks_.onEditQuestionFragment)
        c.onQuestionGuideDrag = [self, layer, page](QuestionGuideHandle h, qint64 part, QPointF a, QPointF p,
                                                    bool finished) {
            if (self)
                layer->drag(h, part, page, a, p, finished);
        };
    if (callbacks_.onEditExamHeader)
        c.onExamHeaderDrag = [self, layer, page](ExamPaperField f, QuestionGuideHandle h, QRectF r, QPointF p,
                                                 bool finished) -> std::optional<QRectF> {
            return self ? layer->dragHeader(f, h, r, page, p, finished) : std::nullopt;
        };
    c.onResetQuestionWidth = [self, layer, page](qint64 part) {
        if (self && layer->callbacks_.onEditQuestionFragment)
            invokeCallback(layer->callbacks_.onEditQuestionFragment, FragmentResetWidth{page, part});
    };
    if (callbacks_.onRemoveGuide)
        c.onRemoveGuide = [self, layer, page](std::optional<qint64> part, std::optional<ExamPaperField> field) {
            return self && layer->callbacks_.onRemoveGuide &&
                   invokeCallback(layer->callbacks_.onRemoveGuide, page, part, field);
        };
}

void ScanGuideLayer::drag(QuestionGuideHandle handle, qint64 part, const PageRef& from, QPointF windowPoint,
                          QPointF pointer, bool finished)
{
    const QPointF a = view_.toStack(windowPoint), p = view_.toStack(pointer);
    if (!range_)
        return;
    const PageStackGeometry::Stack& stack = view_.stack();
    const auto edit = handle.edit(a, p, from, stack.pages, [&stack](const PageRef& page) { return stack.frame(page); },
                                  part);
    if (!edit)
        return;
    // range_ stays unchanged while the handle moves: each step starts from it with the newest
    // edit, and drag_ holds what is shown.
    drag_.step(*range_, *edit, stack.pages);
    if (finished)
        if (const auto changed = drag_.finish(*range_)) {
            // Stored before the callback runs, so the redraw below does not depend on the canvas
            // being updated first. If the handler sets another range, that one stays.
            range_ = changed->first;
            if (callbacks_.onEditQuestionFragment)
                invokeCallback(callbacks_.onEditQuestionFragment, changed->second);
        }
    redraw();
}

std::optional<QRectF> ScanGuideLayer::dragHeader(ExamPaperField field, QuestionGuideHandle handle, QRectF region,
                                                 const PageRef& page, QPointF windowPoint, bool finished)
{
    const QPointF p = view_.toStack(windowPoint);
    const PageStackGeometry::Stack& stack = view_.stack();
    std::optional<QRectF> result;
    // The rectangle is wrapped in a range of one page so that header fields use the same handle
    // and edit code as question frames. If the range, the edit or its application gives nothing,
    // the result stays empty and nothing is stored or reported.
    if (const auto range = ScanQuestionRange::fromRegions({{page, region}}, {page}, false)) {
        const auto edit = handle.edit(p, std::nullopt, page, {page},
                                      [&stack](const PageRef& pg) { return stack.frame(pg); }, std::nullopt);
        if (edit)
            if (const auto applied = range->applying(*edit, {page}); applied && applied->regions.contains(page))
                result = applied->regions.value(page);
    }
    // A release that leaves the rectangle as it was reports no edit.
    if (finished && result && *result != region) {
        // Indexing the hash would insert a header for a page that has none, hence the test. The
        // edit of such a page is still reported below.
        if (headers_.contains(page)) {
            headers_[page][field] = *result;
            if (ScanPaperView* view = view_.paper(page)) {
                PaperViewState state = view->state();
                state.examHeader = headers_.value(page);
                view->setState(std::move(state));
            }
        }
        if (callbacks_.onEditExamHeader)
            invokeCallback(callbacks_.onEditExamHeader, page, field, *result);
    }
    return result;
}

} // namespace zv
