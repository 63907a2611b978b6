#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"

#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/CorrectionLayout.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

namespace zv {

// The pages of the shown document one below the other, each with its correction regions.
class AnalysisPreviewPages : public QWidget {
public:
    explicit AnalysisPreviewPages(QWidget* parent) : QWidget(parent) {}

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
    void setRegions(QMap<qint64, QList<AnalysisCorrectionRegion>> regions, bool backing, bool inverts)
    {
        regions_ = std::move(regions);
        backing_ = backing;
        inverts_ = inverts;
        update();
    }
    void setPrintable(std::optional<QRectF> bounds)
    {
        printable_ = bounds;
        update();
    }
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
            for (const AnalysisCorrectionRegion& region : regions_.value(i)) {
                const QRectF image(r.x() + region.bounds.x() * r.width(), r.y() + region.bounds.y() * r.height(),
                                   region.bounds.width() * r.width(), region.bounds.height() * r.height());
                QList<PDFExportMark> marks;
                for (const ErrorMark& mark : region.marks)
                    marks.append(exportMark(mark));
                QList<PDFExportScore> scores;
                for (const ScanScoreLabel& label : region.scores)
                    scores.append(label.score);
                p.save();
                p.setClipRect(r);
                PDFSupport::drawCorrections(marks, scores, region.paperAnnotations, image, p,
                                            QColor(214, 31, 134), backing_, paper);
                p.restore();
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
        update();
    }

    QList<QSizeF> sizes_;
    QList<QImage> images_;
    QList<QRectF> rects_;
    QMap<qint64, QList<AnalysisCorrectionRegion>> regions_;
    std::optional<QRectF> printable_;
    bool backing_ = true;
    bool inverts_ = false;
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
    input_ = std::move(input);
    options_ = std::move(options);
    if (!sameDocument)
        startRender();
    else
        applyRendered();
}

qint64 AnalysisDocumentPreviewView::targetPageIndex() const
{
    return AnalysisPreview::targetPageIndex(input_.index, options_.resumedPage, input_.correctionPages.size());
}

QByteArray AnalysisDocumentPreviewView::renderedData() const
{
    return rendered_ && rendered_->result.document ? rendered_->result.document->data : QByteArray();
}

bool AnalysisDocumentPreviewView::pagesReady() const { return display() == AnalysisPreview::Display::viewer && pages_->ready(); }

void AnalysisDocumentPreviewView::startRender()
{
    job_.cancel();
    for (const auto& job : std::as_const(pageJobs_))
        job.cancel();
    pageJobs_.clear();
    reported_.reset();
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
            const qint64 target = targetPageIndex();
            QTimer::singleShot(0, this, [this, target] {
                scroll_->verticalScrollBar()->setValue(int(pages_->pageRect(int(target)).top()) - 8);
                reportVisiblePage();
            });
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
                       !a3, options_.invertsPDFColors);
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
