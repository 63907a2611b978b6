#include "Zervikon/ReferenceView/ReferenceCorrectionPapers.h"

#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/PDF/PDFInkInversion.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include <QSet>

namespace zv {

namespace {

// A region's frame on a page frame (unit coordinates of the page).
QRectF correctionFrame(const QRectF& unit, const QRectF& frame)
{
    return QRectF(frame.left() + unit.left() * frame.width(), frame.top() + unit.top() * frame.height(),
                  unit.width() * frame.width(), unit.height() * frame.height());
}

// A correction paper's callbacks: the actions with the paper's scan page, none where an action is
// missing.
void wireCorrectionPaper(PaperViewCallbacks& c, const AnalysisCorrectionActions& a, const PageRef& page)
{
    c.onSaveComment = a.saveComment;
    c.onMoveComment = {};
    if (a.moveComment)
        c.onMoveComment = [f = a.moveComment, page](QUuid id, QPointF p) { f(id, page, p); };
    c.onMoveStroke = a.moveStroke;
    c.onSaveScoreComment = {};
    if (a.saveScoreComment)
        c.onSaveScoreComment = [f = a.saveScoreComment, page](QString n, QString t) { f(n, page, t); };
    c.onAddQuestionComment = {};
    if (a.addQuestionComment)
        c.onAddQuestionComment = [f = a.addQuestionComment, page](QString n, QPointF p, QPointF q, QString t) {
            f(n, page, p, q, t);
        };
    c.onMoveScoreComment = {};
    if (a.moveScoreComment)
        c.onMoveScoreComment = [f = a.moveScoreComment, page](QString n, QPointF p) { f(n, page, p); };
    c.onMoveScore = {};
    if (a.moveScore)
        c.onMoveScore = [f = a.moveScore, page](QString n, QPointF p, std::optional<double> r) { f(n, page, p, r); };
    c.onMovePaperAnnotation = {};
    if (a.movePaperAnnotation)
        c.onMovePaperAnnotation = [f = a.movePaperAnnotation, page](ExamPaperAnnotationKind k,
                                                                     std::optional<QPointF> p) { f(k, page, p); };
    c.onAlignScores = {};
    if (a.alignScores)
        c.onAlignScores = [f = a.alignScores, page](QString n) { f(n, page); };
}

// Papers may be retired from inside their own callbacks: they go away on a later turn.
void retireCorrectionPaper(QWidget* paper)
{
    paper->hide();
    paper->deleteLater();
}

} // namespace

ReferenceCorrectionPapers::ReferenceCorrectionPapers(ReferencePDFView& view, QWidget* overlay)
    : view_(view), overlay_(overlay)
{
}

void ReferenceCorrectionPapers::update(const QMap<qint64, QList<AnalysisCorrectionRegion>>& regions,
                                       std::optional<AnalysisCorrectionActions> actions, bool commentBacking)
{
    regions_ = regions;
    actions_ = std::move(actions);
    commentBacking_ = commentBacking;
    layout(true);
}

QList<ScanPaperView*> ReferenceCorrectionPapers::papers() const
{
    QList<ScanPaperView*> papers;
    for (const auto& page : pages_)
        papers += page.values();
    return papers;
}

bool ReferenceCorrectionPapers::hasPress() const
{
    for (const auto& page : pages_)
        for (ScanPaperView* paper : page)
            if (paper->hasPointerPress())
                return true;
    return false;
}

bool ReferenceCorrectionPapers::commitComment()
{
    for (const auto& page : pages_)
        for (ScanPaperView* paper : page)
            if (paper->isEditingComment()) {
                paper->finishCommentEdit(true);
                return true;
            }
    return false;
}

void ReferenceCorrectionPapers::remove()
{
    commitComment();
    view_.removeTransferPreview();
    for (const auto& page : pages_)
        for (ScanPaperView* paper : page)
            retireCorrectionPaper(paper);
    pages_.clear();
}

void ReferenceCorrectionPapers::layout(bool refreshingInk)
{
    if (!view_.hasDocument() || !actions_ || regions_.isEmpty()) {
        if (!pages_.isEmpty())
            remove();
        return;
    }
    QSet<qint64> candidates;
    for (qint64 i = 0; i < view_.pageCount(); ++i)
        if (view_.pageFrame(i).intersects(view_.viewport()->rect()))
            candidates.insert(i);
    candidates.insert(view_.currentPage());
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        for (ScanPaperView* paper : it.value())
            if (paper->hasPointerPress() || paper->isEditingComment())
                candidates.insert(it.key());

    for (qint64 index : std::as_const(candidates)) {
        const auto regions = regions_.constFind(index);
        const QRectF frame = view_.pageFrame(index);
        if (regions == regions_.constEnd() || frame.isEmpty())
            continue;
        const QSizeF size = view_.pageSize(index);
        QHash<PageRef, ScanPaperView*>& papers = pages_[index];
        QSet<PageRef> used;
        for (const AnalysisCorrectionRegion& region : *regions) {
            const QRectF paperFrame = correctionFrame(region.bounds, frame);
            const QSizeF points(size.width() * region.bounds.width(), size.height() * region.bounds.height());
            if (!(paperFrame.width() > 0) || !(paperFrame.height() > 0) || !(points.width() > 0) ||
                !(points.height() > 0))
                continue;
            used.insert(region.page);
            ScanPaperView*& paper = papers[region.page];
            const bool fresh = !paper;
            if (fresh) {
                paper = new ScanPaperView(view_.viewport());
                std::weak_ptr<int> alive = alive_;
                paper->callbacks.onTransferAnnotation = [this, alive,
                                                         page = region.page](const ScanAnnotationTransfer& t) {
                    return !alive.expired() && transfer(t, page);
                };
                paper->show();
            }
            PaperViewState state = paper->state();
            if (fresh || refreshingInk) {
                state.marks = region.marks;
                state.scores = region.scores;
                state.paperAnnotations = region.paperAnnotations;
                state.previewCommentBacking = commentBacking_;
                state.usesDarkPaper = view_.invertsPDFColors();
                wireCorrectionPaper(paper->callbacks, *actions_, region.page);
                paper->callbacks.commitOpenComment = [this] { return commitComment(); };
            }
            state.pageSize = points;
            state.guideScale = paperFrame.width() / points.width();
            state.guideInk = view_.guideInk();
            paper->setState(state);
            if (paper->geometry() != paperFrame.toAlignedRect())
                paper->setGeometry(paperFrame.toAlignedRect());
            if (fresh || refreshingInk) {
                paper->cancelMissingCommentEditor();
                paper->update();
            }
        }
        for (auto it = papers.begin(); it != papers.end();) {
            if (used.contains(it.key())) {
                ++it;
                continue;
            }
            it.value()->finishCommentEdit(true);
            retireCorrectionPaper(it.value());
            it = papers.erase(it);
        }
    }
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (candidates.contains(it.key()) && regions_.contains(it.key())) {
            ++it;
            continue;
        }
        for (ScanPaperView* paper : it.value()) {
            paper->finishCommentEdit(true);
            retireCorrectionPaper(paper);
        }
        it = pages_.erase(it);
    }
    overlay_->raise();
}

bool ReferenceCorrectionPapers::transfer(const ScanAnnotationTransfer& transfer, const PageRef& from)
{
    if (transfer.finished)
        view_.removeTransferPreview();
    if (!view_.hasDocument() || !actions_)
        return false;
    const QPointF pointer = view_.viewport()->mapFrom(view_.window(), transfer.windowPointer);
    const auto nearest = view_.nearestPage(pointer.y());
    if (!nearest)
        return false;
    layout(false);
    ScanPaperView* target = nullptr;
    PageRef to;
    const auto page = pages_.constFind(qint64(*nearest));
    if (page != pages_.constEnd())
        for (auto it = page->cbegin(); it != page->cend() && !target; ++it)
            if (it.value()->state().bounds().contains(it.value()->viewFromWindow(transfer.windowPointer))) {
                target = it.value();
                to = it.key();
            }
    if (!target || to == from) {
        view_.removeTransferPreview();
        return false;
    }
    const QRectF bounds = target->state().bounds();
    const QPointF origin = target->viewFromWindow(transfer.windowOrigin);
    const QPointF anchor(origin.x() / bounds.width(), origin.y() / bounds.height());
    const QSizeF size = AnnotationTransferPreviewView::sizeFor(transfer.text);
    const QRectF label = PDFSupport::annotationFrame(anchor, size, bounds);
    const QPointF point(label.left() / bounds.width(), label.top() / bounds.height());
    if (transfer.finished) {
        const AnalysisCorrectionActions actions = *actions_;
        switch (transfer.target.kind) {
        case ScanAnnotationTransferTarget::Kind::score:
            if (actions.moveScore)
                actions.moveScore(transfer.target.question, to, point, std::nullopt);
            break;
        case ScanAnnotationTransferTarget::Kind::markComment:
            if (actions.moveComment)
                actions.moveComment(transfer.target.mark, to, point);
            break;
        case ScanAnnotationTransferTarget::Kind::scoreComment:
            if (actions.moveScoreComment)
                actions.moveScoreComment(transfer.target.question, to, point);
            break;
        }
        return true;
    }
    const double ratio = target->width() / bounds.width();
    const QColor paper = view_.invertsPDFColors() ? QColor::fromRgbF(PDFInkInversion::paperShade,
                                                                     PDFInkInversion::paperShade,
                                                                     PDFInkInversion::paperShade)
                                                  : QColor(Qt::white);
    view_.showTransferPreview(target, transfer, paper, ratio,
                              QRectF(target->toWidget(label.topLeft()), label.size() * ratio).toAlignedRect());
    return true;
}

} // namespace zv
