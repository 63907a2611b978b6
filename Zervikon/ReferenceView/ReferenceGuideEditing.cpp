/*
 * Draws the frame of the current question over the pages and turns pointer work on its handles
 * into edits of the guide. A press is matched to a paper by `paperTaking` and passed on by
 * `takePointer`; the callbacks of that paper then come back through `drag` into `edit`. There
 * `drag_` holds the preview, and a finished edit is written to `guide_` and handed to `onEdit`.
 * `layout` rebuilds what is seen from `shownParts`, so a change to the guide, the drag or the
 * geometry has to end in a call to it.
 */
#include "Zervikon/ReferenceView/ReferenceGuideEditing.h"

#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include <QCoreApplication>
#include <QMap>
#include <QMouseEvent>
#include <QSet>

namespace zv {

namespace {

// Papers may be retired from inside their own callbacks: they go away on a later turn.
void retireGuidePaper(QWidget* paper)
{
    // Hidden at once, because the caller drops the paper from its map while the deletion still
    // waits for the event loop.
    paper->hide();
    paper->deleteLater();
}

} // namespace

ReferenceGuideEditing::ReferenceGuideEditing(ReferencePDFView& view) : view_(view)
{
    // The overlay and the lines let the mouse through, so presses arrive at the viewport and the
    // view decides who gets them.
    overlay_ = new QWidget(view.viewport());
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
    connections_ = new ScanQuestionConnectionsView(overlay_);
    connections_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReferenceGuideEditing::update(std::optional<ReferenceQuestionGuide> guide)
{
    // A guide with the same frame leaves a running drag alone. The last test may read `guide_`
    // because it is reached only when both are set or both are empty.
    const bool differs = bool(guide) != bool(guide_) || (guide && !guide->sameFrame(*guide_));
    if (differs) {
        // The drag state goes first, so a release callback raised by the cancelling below finds no
        // `dragPage_` and returns.
        drag_.reset();
        dragPage_.reset();
        pointerPaper_ = nullptr;
        // A copy of the list, since a callback may lead to `layout`, which erases entries from
        // `papers_`.
        const QList<ScanPaperView*> papers = papers_.values();
        for (ScanPaperView* paper : papers)
            paper->cancelInteraction(true, true);
    }
    guide_ = std::move(guide);
    layout();
}

// `setDocument` calls this before it sets a new scale, so the layouts on the way do not put the
// old parts onto the new pages.
void ReferenceGuideEditing::clear()
{
    guide_.reset();
    drag_.reset();
    dragPage_.reset();
    pointerPaper_ = nullptr;
}

QList<ScanFragment> ReferenceGuideEditing::scanParts(const ReferenceQuestionGuide& guide) const
{
    QList<ScanFragment> parts;
    parts.reserve(guide.parts.size());
    for (const auto& part : guide.parts)
        parts.append(ScanFragment{page(part.page), part.bounds});
    return parts;
}

// Taking only `pageIndex` from the preview loses nothing: the ranges given to `drag_` are built
// from this object's own `documentID_`.
QList<QuestionFragment<qint64>> ReferenceGuideEditing::shownParts() const
{
    if (const auto& preview = drag_.preview()) {
        QList<QuestionFragment<qint64>> parts;
        for (const ScanFragment& part : preview->parts)
            parts.append(QuestionFragment<qint64>{part.page.pageIndex, part.bounds});
        return parts;
    }
    return guide_ ? guide_->parts : QList<QuestionFragment<qint64>>();
}

ScanPaperView* ReferenceGuideEditing::makePaper(qint64 page)
{
    auto* paper = new ScanPaperView(overlay_);
    // The view hands it the presses on its handles; everything else reaches the pages.
    paper->setAttribute(Qt::WA_TransparentForMouseEvents);
    paper->setAttribute(Qt::WA_NoMousePropagation);
    // The overlay owns the papers and goes with the viewport, after this object has been destroyed
    // as a member of the view. The callbacks therefore test the token before they touch `this`.
    std::weak_ptr<int> alive = alive_;
    PaperViewCallbacks& c = paper->callbacks;
    c.onQuestionGuidePress = [this, alive, page] {
        if (!alive.expired())
            view_.beginGuideEdit(page);
    };
    c.onQuestionGuideRelease = [this, alive] {
        if (alive.expired() || !dragPage_)
            return;
        // A finished edit is already in `guide_` by now, so dropping the preview shows the
        // committed parts; an unfinished one falls back to the parts from before the drag.
        dragPage_.reset();
        drag_.reset();
        layout();
    };
    c.onQuestionGuideAutoscroll = [this, alive](QuestionBoundaryEdge edge, QPointF windowPoint) {
        if (!alive.expired())
            view_.scrollGuide(edge, windowPoint);
    };
    c.onQuestionGuideDrag = [this, alive, page](QuestionGuideHandle handle, qint64 part, QPointF windowPoint,
                                                QPointF pointer, bool finished) {
        if (!alive.expired())
            drag(handle, part, page, windowPoint, pointer, finished);
    };
    c.onResetQuestionWidth = [this, alive, page](qint64 part) {
        if (alive.expired())
            return;
        // A width reset has no preview phase: one step is made and finished in the same call to
        // `edit`.
        const PageRef ref = this->page(page);
        edit(true, [ref, part](const QList<PageRef>&) {
            return std::optional<QuestionFragmentEdit>(FragmentResetWidth{ref, part});
        });
    };
    // A new child lands on top of its siblings; this keeps the dashed lines above the papers.
    paper->stackUnder(connections_);
    paper->show();
    papers_.insert(page, paper);
    return paper;
}

// Papers are kept per page and reused, so a paper that holds the pointer survives the layouts its
// own drag causes.
void ReferenceGuideEditing::layout()
{
    if (!guide_ || !view_.hasDocument()) {
        overlay_->hide();
        for (ScanPaperView* paper : std::as_const(papers_))
            retireGuidePaper(paper);
        papers_.clear();
        connections_->setConnections({});
        return;
    }
    overlay_->setGeometry(view_.viewport()->rect());
    overlay_->show();
    overlay_->raise();
    connections_->setGeometry(overlay_->rect());
    connections_->setInk(view_.guideInk());
    const QList<QuestionFragment<qint64>> parts = shownParts();
    const qint64 n = parts.size();
    QMap<qint64, QList<QuestionPageGuide>> byPage;
    // The index counts through the whole question, not per page, since the callbacks name a part
    // by it. Parts on pages 2, 2 and 3 give page 2 the guides 0 and 1 of 3, and page 3 the guide 2
    // of 3.
    for (qint64 i = 0; i < n; ++i)
        byPage[parts[i].page].append(QuestionPageGuide{QuestionGuidePart{i, n}, parts[i].bounds});
    const auto stateFor = [this](qint64 page, const QList<QuestionPageGuide>& guides) {
        PaperViewState state;
        state.showsOnlyQuestionGuide = true;
        state.pageSize = view_.pageSize(page);
        state.guideScale = view_.scale();
        state.activeQuestion = guide_->number;
        state.guideInk = view_.guideInk();
        state.questionGuides = guides;
        state.isQuestionProposal = guide_->proposed;
        state.allowsQuestionGuideEditing = guide_->isEditable;
        state.usesDarkPaper = view_.invertsPDFColors();
        return state;
    };
    QSet<qint64> shown;
    for (auto it = byPage.cbegin(); it != byPage.cend(); ++it) {
        const QRectF frame = view_.pageFrame(it.key());
        if (frame.isEmpty())
            continue;
        // Papers out of sight are not needed, except the one on the page where the drag began: it
        // receives the pointer, and retiring it during an autoscroll would end the drag. With no
        // drag the empty optional differs from any page.
        if (!frame.intersects(overlay_->rect()) && it.key() != dragPage_)
            continue;
        shown.insert(it.key());
        ScanPaperView* paper = papers_.value(it.key());
        if (!paper)
            paper = makePaper(it.key());
        paper->setState(stateFor(it.key(), it.value()));
        // Rounded outwards, so the paper covers the fractional edges of the page.
        paper->setGeometry(frame.toAlignedRect());
        paper->update();
    }
    // A part dragged away from its page leaves that page's paper, empty, for the drag to go on.
    if (dragPage_ && !byPage.contains(*dragPage_))
        if (ScanPaperView* paper = papers_.value(*dragPage_)) {
            shown.insert(*dragPage_);
            paper->setState(stateFor(*dragPage_, {}));
            paper->update();
        }
    // Papers scrolled out of sight or left without parts go here; `makePaper` builds them again
    // when they are needed.
    for (auto it = papers_.begin(); it != papers_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        retireGuidePaper(it.value());
        it = papers_.erase(it);
    }
    // Parts out of sight are included, so a line still runs towards a part beyond the edge of the
    // viewport.
    QList<QRectF> frames;
    for (const auto& part : parts) {
        const QRectF frame = view_.pageFrame(part.page);
        if (frame.isEmpty())
            continue;
        if (const auto f = QuestionGuideAppearance::frame(part.bounds, QRectF(QPointF(0, 0), frame.size()), 1))
            frames.append(f->translated(frame.topLeft()));
    }
    connections_->setConnections(questionConnections(frames));
}

// Runs one step of an edit, measured from the committed parts in `guide_` and not from the last
// preview, so the steps of a drag do not add up.
void ReferenceGuideEditing::edit(bool finished,
                                 const std::function<std::optional<QuestionFragmentEdit>(const QList<PageRef>&)>& edit)
{
    if (!guide_ || !guide_->isEditable || !view_.hasDocument())
        return;
    QList<PageRef> pages;
    pages.reserve(view_.pageCount());
    for (qint64 i = 0; i < view_.pageCount(); ++i)
        pages.append(page(i));
    const std::optional<ScanQuestionRange> committed =
        ScanQuestionRange::fromParts(scanParts(*guide_), pages, guide_->proposed);
    if (!committed)
        return;
    // No change from the callback keeps the preview of the step before, and a finishing call still
    // commits that one.
    if (const std::optional<QuestionFragmentEdit> change = edit(pages))
        drag_.step(*committed, *change, pages);
    if (finished)
        if (const auto changed = drag_.finish(*committed)) {
            QList<QuestionFragment<qint64>> parts;
            for (const ScanFragment& part : changed->first.parts)
                parts.append(QuestionFragment<qint64>{part.page.pageIndex, part.bounds});
            // `guide_` is replaced before the call, and the call goes through the local copy,
            // because `onEdit` may bring another guide through `update`.
            ReferenceQuestionGuide edited = *guide_;
            edited.parts = parts;
            edited.isEditable = true;
            guide_ = edited;
            if (edited.onEdit)
                invokeCallback(edited.onEdit, parts);
        }
    layout();
}

void ReferenceGuideEditing::drag(QuestionGuideHandle handle, qint64 partIndex, qint64 page, QPointF windowPoint,
                                 QPointF pointer, bool finished)
{
    // The paper reports window points. In overlay coordinates they can be compared with
    // `pageFrame`, which is relative to the viewport.
    const QPointF at = overlay_->mapFrom(view_.window(), windowPoint);
    const QPointF current = overlay_->mapFrom(view_.window(), pointer);
    const PageRef from = this->page(page);
    edit(finished, [this, handle, partIndex, at, current, from](const QList<PageRef>& pages) {
        const auto frameForPage = [this](const PageRef& ref) -> std::optional<QRectF> {
            const QRectF frame = view_.pageFrame(ref.pageIndex);
            // A page of another document has no frame here, even when its index exists.
            if (ref.scanID != documentID_ || frame.isEmpty())
                return std::nullopt;
            return frame; // the overlay covers the viewport from its origin
        };
        return handle.edit(at, current, from, pages, frameForPage, partIndex);
    });
}

bool ReferenceGuideEditing::remove(QPointF viewportPoint)
{
    if (!guide_ || !guide_->isEditable || !guide_->onRemove)
        return false;
    for (auto it = papers_.cbegin(); it != papers_.cend(); ++it) {
        ScanPaperView* paper = it.value();
        const QPointF local = viewportPoint - QPointF(paper->geometry().topLeft());
        if (!paper->rect().contains(local.toPoint()))
            continue;
        // This stub serves the hit test alone and removes nothing; the removal itself goes through
        // the guide's `onRemove`, whose answer is returned.
        PaperViewCallbacks callbacks;
        callbacks.onRemoveGuide = [](std::optional<qint64>, std::optional<ExamPaperField>) { return true; };
        const auto part = PaperView::questionGuideIndex(paper->state(), callbacks, paper->toView(local), true);
        if (part)
            return invokeCallback(guide_->onRemove, *part);
    }
    return false;
}

// --- Pointer ---

ScanPaperView* ReferenceGuideEditing::paperTaking(QPointF p, const QMouseEvent& event) const
{
    if (!overlay_->isVisible())
        return nullptr;
    for (ScanPaperView* paper : papers_) {
        if (!paper->isVisible() || !paper->geometry().contains(p.toPoint()))
            continue;
        // Lying inside the paper is not enough: it must want the press at that point. Otherwise
        // the press stays with the pages below.
        if (paper->takesPointer(paper->mapFrom(view_.viewport(), p), PaperPointerEvent::leftDown, event.modifiers()))
            return paper;
    }
    return nullptr;
}

void ReferenceGuideEditing::takePointer(ScanPaperView* paper, QMouseEvent* event)
{
    // Set before the press is passed on, so that an `update` caused by the press can clear it for
    // good.
    pointerPaper_ = paper;
    forward(paper, event);
}

bool ReferenceGuideEditing::forwardMove(QMouseEvent* event)
{
    if (!pointerPaper_)
        return false;
    forward(pointerPaper_, event);
    return true;
}

bool ReferenceGuideEditing::forwardRelease(QMouseEvent* event)
{
    if (!pointerPaper_)
        return false;
    // Copied because the member may be cleared before the event is sent. While another button is
    // still down the paper keeps the pointer, and the release of the last one lets go.
    QPointer<ScanPaperView> paper = pointerPaper_;
    if (event->buttons() == Qt::NoButton)
        pointerPaper_ = nullptr;
    forward(paper, event);
    return true;
}

void ReferenceGuideEditing::forward(ScanPaperView* paper, QMouseEvent* event)
{
    const QPointF local = paper->mapFrom(view_.viewport(), event->position());
    // Only the local position changes; the scene and global ones stay valid. Sending directly
    // reaches the paper although it is transparent to ordinary mouse delivery.
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(paper, &copy);
    event->accept();
}

} // namespace zv
