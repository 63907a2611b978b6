#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"

#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/PDF/CorrectionLayout.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

namespace zv {

// The pages of the shown document one below the other; the corrections of each scan page lie over
// them as editable correction layers (one paper view per region), whose edits go out through the
// preview's correction callbacks.
class AnalysisPreviewPages : public QWidget {
public:
    explicit AnalysisPreviewPages(QWidget* parent) : QWidget(parent) {}
    ~AnalysisPreviewPages() override { removePapers(); }

    void setPages(const QList<QSizeF>& sizes)
    {
        sizes_ = sizes;
        images_ = QList<QImage>(sizes.size());
        relayout();
    }
    void setImage(int index, const QImage& image)
    {
        if (index >= 0 && index < images_.size()) {
            images_[index] = image;
            update(pageRect(index).toAlignedRect());
        }
    }
    void setRegions(QMap<qint64, QList<AnalysisCorrectionRegion>> regions,
                    std::optional<AnalysisCorrectionActions> actions, bool backing, bool inverts, QColor ink)
    {
        regions_ = std::move(regions);
        actions_ = std::move(actions);
        backing_ = backing;
        inverts_ = inverts;
        ink_ = ink;
        layoutPapers(true);
        update();
    }
    void setPrintable(std::optional<QRectF> bounds)
    {
        printable_ = bounds;
        update();
    }
    // The selected question's place on its page (unit coordinates of the page), outlined.
    void setFocusRegion(std::optional<ReferenceLocation> focus)
    {
        focus_ = focus;
        update();
    }
    const std::optional<ReferenceLocation>& focusRegion() const { return focus_; }
    void setAvailableWidth(int width, std::optional<int> wholePageHeight = std::nullopt)
    {
        width_ = std::max(200, width);
        pageHeight_ = wholePageHeight;
        relayout();
    }
    int count() const { return int(sizes_.size()); }
    bool ready() const
    {
        return std::all_of(images_.cbegin(), images_.cend(), [](const QImage& i) { return !i.isNull(); });
    }
    QRectF pageRect(int index) const { return index >= 0 && index < rects_.size() ? rects_[index] : QRectF(); }
    int pageAt(double y) const
    {
        for (int i = 0; i < rects_.size(); ++i)
            if (y < rects_[i].bottom() + gap / 2)
                return i;
        return std::max(0, int(rects_.size()) - 1);
    }
    QList<ScanPaperView*> papers() const
    {
        QList<ScanPaperView*> all;
        for (const auto& page : papers_)
            for (ScanPaperView* paper : page)
                all.append(paper);
        return all;
    }
    // Saves the open comment of a correction layer; true when one was open.
    bool commitOpenComment()
    {
        for (const auto& page : std::as_const(papers_))
            for (ScanPaperView* paper : page)
                if (paper->isEditingComment()) {
                    paper->finishCommentEdit(true);
                    return true;
                }
        return false;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QColor paper = inverts_ ? QColor(28, 28, 30) : Qt::white;
        for (int i = 0; i < rects_.size(); ++i) {
            const QRectF r = rects_[i];
            if (!r.intersects(event->rect()))
                continue;
            p.fillRect(r.translated(0, 2), QColor(0, 0, 0, 40));
            p.fillRect(r, paper);
            if (!images_[i].isNull())
                p.drawImage(r, images_[i]);
            if (focus_ && focus_->pageIndex == i) {
                const QRectF b(r.x() + focus_->bounds.x() * r.width(), r.y() + focus_->bounds.y() * r.height(),
                               focus_->bounds.width() * r.width(), focus_->bounds.height() * r.height());
                QColor outline = accent(WorkStep::analysis);
                outline.setAlphaF(0.55);
                p.setPen(QPen(outline, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(b.adjusted(-3, -3, 3, 3), 5, 5);
            }
            if (printable_) {
                const QRectF b(r.x() + printable_->x() * r.width(), r.y() + printable_->y() * r.height(),
                               printable_->width() * r.width(), printable_->height() * r.height());
                p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(b);
            }
        }
    }

private:
    static constexpr double gap = 16;
    void relayout()
    {
        rects_.clear();
        double y = gap;
        for (const QSizeF& size : std::as_const(sizes_)) {
            const double aspect = size.width() > 0 ? size.height() / size.width() : 1.414;
            double width = width_ - 2 * gap;
            if (pageHeight_)
                width = std::min(width, (*pageHeight_ - 2 * gap) / aspect);
            const double height = width * aspect;
            rects_.append(QRectF((width_ - width) / 2, y, width, height));
            y += height + gap;
        }
        setFixedSize(width_, int(std::ceil(y)));
        layoutPapers(false);
        update();
    }

    void removePapers()
    {
        for (const auto& page : std::as_const(papers_))
            for (ScanPaperView* paper : page)
                delete paper;
        papers_.clear();
    }

    // One correction layer per region, placed where the region's scan image lies on its page. With
    // `refresh` the layers take the regions' current corrections and callbacks; a running press or
    // an open comment stays with its layer.
    void layoutPapers(bool refresh)
    {
        for (auto it = papers_.begin(); it != papers_.end();) {
            const qint64 index = it.key();
            const QList<AnalysisCorrectionRegion> regions = regions_.value(index);
            QHash<PageRef, ScanPaperView*>& papers = it.value();
            for (auto p = papers.begin(); p != papers.end();) {
                const bool kept = index < rects_.size() && std::any_of(regions.cbegin(), regions.cend(),
                                                                        [&](const AnalysisCorrectionRegion& r) {
                                                                            return r.page == p.key();
                                                                        });
                if (kept) {
                    ++p;
                    continue;
                }
                p.value()->finishCommentEdit(true);
                delete p.value();
                p = papers.erase(p);
            }
            it = papers.isEmpty() ? papers_.erase(it) : std::next(it);
        }
        for (auto it = regions_.cbegin(); it != regions_.cend(); ++it) {
            const qint64 index = it.key();
            if (index < 0 || index >= rects_.size() || index >= sizes_.size())
                continue;
            const QRectF frame = rects_[index];
            const QSizeF size = sizes_[index];
            for (const AnalysisCorrectionRegion& region : it.value()) {
                const QRectF paperFrame(frame.x() + region.bounds.x() * frame.width(),
                                        frame.y() + region.bounds.y() * frame.height(),
                                        region.bounds.width() * frame.width(), region.bounds.height() * frame.height());
                const QSizeF points(size.width() * region.bounds.width(), size.height() * region.bounds.height());
                if (!(paperFrame.width() > 0) || !(paperFrame.height() > 0) || !(points.width() > 0) ||
                    !(points.height() > 0))
                    continue;
                ScanPaperView*& paper = papers_[index][region.page];
                const bool fresh = !paper;
                if (fresh) {
                    paper = new ScanPaperView(this);
                    paper->setAccessibleName(QStringLiteral("Correcties"));
                    paper->show();
                }
                PaperViewState state = paper->state();
                if (fresh || refresh) {
                    state.marks = region.marks;
                    state.scores = region.scores;
                    state.paperAnnotations = region.paperAnnotations;
                    state.previewCommentBacking = backing_;
                    state.usesDarkPaper = inverts_;
                    bindCallbacks(paper->callbacks, region.page);
                }
                state.pageSize = points;
                state.guideScale = paperFrame.width() / points.width();
                state.guideInk = ink_;
                paper->setState(state);
                if (paper->geometry() != paperFrame.toAlignedRect())
                    paper->setGeometry(paperFrame.toAlignedRect());
                if (fresh || refresh) {
                    paper->cancelMissingCommentEditor();
                    paper->update();
                }
            }
        }
    }

    void bindCallbacks(PaperViewCallbacks& c, const PageRef& page)
    {
        c = PaperViewCallbacks{};
        c.commitOpenComment = [this] { return commitOpenComment(); };
        if (!actions_)
            return;
        const AnalysisCorrectionActions& a = *actions_;
        c.onSaveComment = a.saveComment;
        if (a.moveComment)
            c.onMoveComment = [f = a.moveComment, page](QUuid id, QPointF p) { f(id, page, p); };
        c.onMoveStroke = a.moveStroke;
        if (a.saveScoreComment)
            c.onSaveScoreComment = [f = a.saveScoreComment, page](QString n, QString t) { f(n, page, t); };
        if (a.addQuestionComment)
            c.onAddQuestionComment = [f = a.addQuestionComment, page](QString n, QPointF near, QPointF at, QString t) {
                f(n, page, near, at, t);
            };
        if (a.moveScoreComment)
            c.onMoveScoreComment = [f = a.moveScoreComment, page](QString n, QPointF p) { f(n, page, p); };
        if (a.moveScore)
            c.onMoveScore = [f = a.moveScore, page](QString n, QPointF p, std::optional<double> x) { f(n, page, p, x); };
        if (a.movePaperAnnotation)
            c.onMovePaperAnnotation = [f = a.movePaperAnnotation, page](ExamPaperAnnotationKind k,
                                                                        std::optional<QPointF> p) { f(k, page, p); };
        if (a.alignScores)
            c.onAlignScores = [f = a.alignScores, page](QString n) { f(n, page); };
    }

    QList<QSizeF> sizes_;
    QList<QImage> images_;
    QList<QRectF> rects_;
    QMap<qint64, QList<AnalysisCorrectionRegion>> regions_;
    std::optional<AnalysisCorrectionActions> actions_;
    QHash<qint64, QHash<PageRef, ScanPaperView*>> papers_;
    std::optional<QRectF> printable_;
    std::optional<ReferenceLocation> focus_;
    bool backing_ = true;
    bool inverts_ = false;
    QColor ink_ = PDFSupport::correctionInk();
    int width_ = 600;
    std::optional<int> pageHeight_;
};

namespace {

QLabel* centredLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AnalysisDocumentPreviewView::AnalysisDocumentPreviewView(AnalysisPDFRenderCache& cache, QWidget* parent)
    : QWidget(parent), cache_(cache)
{
    stack_ = new QStackedLayout(this);
    placeholder_ = centredLabel(this);
    loading_ = centredLabel(this);
    loading_->setText(AnalysisPreview::loadingText);
    failure_ = centredLabel(this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_ = new AnalysisPreviewPages(scroll_);
    scroll_->setWidget(pages_);
    for (QWidget* w : {static_cast<QWidget*>(placeholder_), static_cast<QWidget*>(loading_),
                       static_cast<QWidget*>(failure_), static_cast<QWidget*>(scroll_)})
        stack_->addWidget(w);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reportVisiblePage(); });
    showState();
}

AnalysisDocumentPreviewView::~AnalysisDocumentPreviewView()
{
    job_.cancel();
    for (const auto& job : std::as_const(pageJobs_))
        job.cancel();
}

void AnalysisDocumentPreviewView::setInput(AnalysisPreviewInput input, Options options)
{
    const bool sameDocument = input.source.backgroundOnly() == input_.source.backgroundOnly() &&
                              options.invertsPDFColors == options_.invertsPDFColors && rendered_;
    const bool sameQuestion = input.questionNumber == input_.questionNumber && input.index == input_.index &&
                              input.focus == input_.focus;
    input_ = std::move(input);
    options_ = std::move(options);
    if (!sameDocument) {
        startRender();
        return;
    }
    applyRendered();
    if (!sameQuestion)
        showFocus();
}

void AnalysisDocumentPreviewView::showFocus()
{
    if (!rendered_ || !rendered_->result.document)
        return;
    const ExportedPDFDocument& document = *rendered_->result.document;
    const std::optional<ReferenceLocation> region =
        input_.focus ? document.exportLocation(*input_.focus) : std::nullopt;
    pages_->setFocusRegion(region);
    // A reopened page opens at its top; otherwise the selected question is brought into view.
    const bool restoring =
        AnalysisPreview::restoresPageOnly(input_.index, options_.resumedPage, input_.correctionPages.size());
    const qint64 target = targetPageIndex();
    const std::optional<ReferenceLocation> focus = restoring ? std::nullopt : region;
    QTimer::singleShot(0, this, [this, target, focus] {
        const QRectF page = pages_->pageRect(int(target));
        int top = int(page.top()) - 8;
        if (focus && focus->pageIndex == target)
            top = std::max(top, int(page.top() + focus->bounds.top() * page.height()) - 24);
        scroll_->verticalScrollBar()->setValue(top);
        reportVisiblePage();
    });
}

qint64 AnalysisDocumentPreviewView::targetPageIndex() const
{
    return AnalysisPreview::targetPageIndex(input_.index, options_.resumedPage, input_.correctionPages.size());
}

QByteArray AnalysisDocumentPreviewView::renderedData() const
{
    return rendered_ && rendered_->result.document ? rendered_->result.document->data : QByteArray();
}

QList<ScanPaperView*> AnalysisDocumentPreviewView::correctionLayers() const { return pages_->papers(); }

std::optional<ReferenceLocation> AnalysisDocumentPreviewView::focusRegion() const { return pages_->focusRegion(); }

bool AnalysisDocumentPreviewView::pagesReady() const { return display() == AnalysisPreview::Display::viewer && pages_->ready(); }

void AnalysisDocumentPreviewView::startRender()
{
    job_.cancel();
    for (const auto& job : std::as_const(pageJobs_))
        job.cancel();
    pageJobs_.clear();
    reported_.reset();
    // The layers of the document before are gone with it.
    pages_->setRegions({}, std::nullopt, true, options_.invertsPDFColors, input_.correctionInk);
    pages_->setFocusRegion(std::nullopt);
    if (input_.source.isEmpty()) {
        rendered_.reset();
        requested_.reset();
        showState();
        return;
    }
    AnalysisPreviewSource background = input_.source.backgroundOnly();
    requested_ = background;
    showState();
    job_ = cache_.request(background, this, [this, background](const AnalysisRenderResult& result) {
        if (!requested_ || !(*requested_ == background))
            return; // a later source was asked for meanwhile
        rendered_ = AnalysisPreview::Rendered{background, result};
        applyRendered();
        if (result.document) {
            // Page sizes come with the images; A4 and A3 pages have fixed proportions.
            const QSizeF size = input_.source.kind == AnalysisPreviewSource::Kind::a4 ? PDFSupport::a4PageSize
                                                                                      : PDFSupport::a3SheetSize;
            const int count = int(input_.source.kind == AnalysisPreviewSource::Kind::a4 ? input_.source.pages.size()
                                                                                         : input_.source.sides.size());
            pages_->setPages(QList<QSizeF>(count, size));
            layoutPages();
            for (int i = 0; i < count; ++i)
                pageJobs_.append(renderer_.render(
                    result.document->data, i, pages_, [this, i](const QImage& image) { pages_->setImage(i, image); },
                    1600, {}, options_.invertsPDFColors));
            showFocus();
        }
    });
}

void AnalysisDocumentPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

void AnalysisDocumentPreviewView::layoutPages()
{
    pages_->setAvailableWidth(scroll_->viewport()->width(), fit_ == Fit::page
                                                                ? std::optional(scroll_->viewport()->height())
                                                                : std::nullopt);
}

void AnalysisDocumentPreviewView::fit(Fit mode)
{
    const int page = reported_ ? int(*reported_) : int(targetPageIndex());
    fit_ = mode;
    layoutPages();
    scroll_->verticalScrollBar()->setValue(int(pages_->pageRect(page).top()) - 8);
}

void AnalysisDocumentPreviewView::applyRendered()
{
    showState();
    if (!rendered_ || !rendered_->result.document)
        return;
    const bool a3 = input_.source.kind == AnalysisPreviewSource::Kind::a3;
    pages_->setRegions(AnalysisPreview::correctionRegions(input_.source, *rendered_->result.document,
                                                          input_.pageCorrections, input_.correctionPages,
                                                          input_.overprintScanID),
                       input_.correctionActions, !a3, options_.invertsPDFColors, input_.correctionInk);
    pages_->setPrintable(a3 && options_.showsPrintableMargins ? std::optional(options_.printableBounds) : std::nullopt);
}

void AnalysisDocumentPreviewView::showState()
{
    using AnalysisPreview::Display;
    switch (display()) {
    case Display::empty:
        placeholder_->setText(AnalysisPreview::emptyTitle(input_.source.kind));
        stack_->setCurrentWidget(placeholder_);
        break;
    case Display::loading: stack_->setCurrentWidget(loading_); break;
    case Display::failed:
        failure_->setText(AnalysisPreview::failedTitle + QStringLiteral("\n\n") + rendered_->result.error);
        stack_->setCurrentWidget(failure_);
        break;
    case Display::viewer: stack_->setCurrentWidget(scroll_); break;
    }
}

void AnalysisDocumentPreviewView::reportVisiblePage()
{
    if (display() != AnalysisPreview::Display::viewer || pages_->count() == 0)
        return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const qint64 page = pages_->pageAt(bar->value() + scroll_->viewport()->height() / 3.0);
    if (reported_ == page)
        return;
    reported_ = page;
    if (options_.onVisiblePageChanged)
        options_.onVisiblePageChanged(page);
}

} // namespace zv
