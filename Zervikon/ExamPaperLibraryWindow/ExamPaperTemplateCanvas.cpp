/*
 * Draws the pages of a template PDF below each other with the score line and field boxes on top,
 * and lets the mouse change that layout when editable. The bytes come through the binding:
 * `refresh` compares them, `load` reads the page sizes on the work pool, `relayout` places the
 * frames and `requestImages` asks the renderer for nearby pages. A drag stays in `press_` and
 * `dragged_` until release, when `replace` writes it back, through the undo stack if there is one.
 * Canvas state is touched on the UI thread, and a generation number discards results that belong
 * to an earlier PDF.
 */
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateCanvas.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QThreadPool>
#include <QUndoStack>

#include <cmath>

namespace zv {

namespace Editing = ExamPaperTemplateEditing;

namespace {

// One finished drag: the page before and after, applied through the canvas while it exists.
class TemplatePageChange final : public QUndoCommand {
public:
    TemplatePageChange(ExamPaperTemplateCanvas* canvas, qint64 index, ExamPaperLogicalPage page,
                       ExamPaperLogicalPage previous)
        : QUndoCommand(QStringLiteral("Examenpapier aanpassen")), canvas_(canvas), index_(index),
          page_(std::move(page)), previous_(std::move(previous))
    {
    }
    // Recording is off here and in `undo`, otherwise applying a step would push a further step
    // onto the stack that is running it.
    void redo() override
    {
        if (canvas_)
            canvas_->replace(page_, previous_, index_, false);
    }
    void undo() override
    {
        if (canvas_)
            canvas_->replace(previous_, page_, index_, false);
    }

private:
    // Weak because the stack that owns this command is not owned by the canvas and may outlive it;
    // the step then does nothing.
    QPointer<ExamPaperTemplateCanvas> canvas_;
    qint64 index_;
    ExamPaperLogicalPage page_;
    ExamPaperLogicalPage previous_;
};


} // namespace

ExamPaperTemplateCanvas::ExamPaperTemplateCanvas(ScanPreviewRenderer* renderer, QWidget* parent)
    : QAbstractScrollArea(parent), renderer_(renderer)
{
    // `renderer_` is the pointer used everywhere else. It aliases `ownRenderer_` when none was
    // passed; a passed one is not owned and has to stay alive while the canvas uses it.
    if (!renderer_) {
        ownRenderer_ = std::make_unique<ScanPreviewRenderer>();
        renderer_ = ownRenderer_.get();
    }
    setObjectName(QStringLiteral("examPaperTemplateCanvas"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

ExamPaperTemplateCanvas::~ExamPaperTemplateCanvas()
{
    // The image callbacks use a bare `this`, so outstanding jobs are cancelled before the canvas
    // goes.
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
}

void ExamPaperTemplateCanvas::bind(Binding binding, bool editable, QUndoStack* undo)
{
    binding_ = std::move(binding);
    editable_ = editable;
    undo_ = undo;
    refresh();
}

void ExamPaperTemplateCanvas::refresh()
{
    const QByteArray data = binding_.get ? binding_.get().logicalPDF : QByteArray();
    // Only different PDF bytes cause a reload; a change to the fields or score line just repaints
    // and keeps the images and scroll position. `hasData_` makes the first call load even when the
    // PDF is empty and so equal to the initial `data_`.
    if (!hasData_ || data != data_)
        load(data);
    viewport()->update();
}

void ExamPaperTemplateCanvas::load(const QByteArray& data)
{
    data_ = data;
    hasData_ = true;
    loaded_ = false;
    ++loads_;
    // Cancelling may come too late for a result already under way, so both the page sizes and the
    // images are checked against this number on arrival.
    const quint64 generation = ++generation_;
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
    jobs_.clear();
    jobWidths_.clear();
    tiles_.clear();
    sizes_.clear();
    // A drag refers to a page index of the old document, so it ends here without being written
    // back.
    press_.reset();
    dragged_.reset();
    relayout();
    verticalScrollBar()->setValue(0);
    QPointer<ExamPaperTemplateCanvas> self(this);
    WorkPool::shared().start([self, data, generation] {
        QList<QSizeF> sizes;
        const pdf::Document document = pdf::Document::open(data);
        for (int i = 0; i < document.pageCount(); ++i) {
            const std::optional<pdf::Page> page = document.page(i);
            // A page that cannot be read still gets an entry, which keeps list positions equal to
            // PDF page numbers; its invalid size becomes a frame of height 0.
            sizes.append(page ? page->size() : QSizeF());
        }
        // The canvas may go while its pages are read: it is looked at on the UI thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sizes, generation] {
                // Back on the UI thread, the result is dropped if the canvas is gone or another
                // `load` has started since.
                if (!self || self->generation_ != generation)
                    return;
                self->sizes_ = sizes;
                self->loaded_ = true;
                self->relayout();
                self->viewport()->update();
                Q_EMIT self->documentReady();
            },
            Qt::QueuedConnection);
    });
}

// The lower bound keeps the width positive when the viewport is narrower than its two margins.
double ExamPaperTemplateCanvas::pageWidth() const { return std::max(1.0, viewport()->width() - 2 * margin); }

void ExamPaperTemplateCanvas::relayout()
{
    frames_.clear();
    const double width = pageWidth();
    double y = margin;
    for (const QSizeF& size : std::as_const(sizes_)) {
        // Pages fill the available width and keep their proportions: at width 600 a page of 300 by
        // 400 becomes 800 high.
        const double height = size.width() > 0 && size.height() > 0 ? width * size.height() / size.width() : 0;
        frames_.append(QRectF(margin, y, width, height));
        y += height + pageGap;
    }
    // The loop has added one gap after the last page, which is exchanged here for the bottom
    // margin.
    contentHeight_ = sizes_.isEmpty() ? 0 : y - pageGap + margin;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight_)) - viewport()->height()));
    requestImages();
}

QRectF ExamPaperTemplateCanvas::pageFrame(qsizetype index) const
{
    if (index < 0 || index >= frames_.size())
        return {};
    // Stored frames are in content coordinates; subtracting the scroll value gives viewport
    // coordinates, which painting and mouse handling use.
    return frames_[index].translated(0, -verticalScrollBar()->value());
}

std::optional<qsizetype> ExamPaperTemplateCanvas::pageAt(QPointF viewportPoint) const
{
    for (qsizetype i = 0; i < frames_.size(); ++i)
        if (pageFrame(i).contains(viewportPoint))
            return i;
    return std::nullopt;
}

bool ExamPaperTemplateCanvas::hasImage(qsizetype index) const
{
    const QRectF frame = pageFrame(index);
    if (frame.isEmpty())
        return false;
    // Asks for the exact tile width, so a stretched image of another width standing in on screen
    // does not count.
    const int width = ReferenceTileCache::tileWidth(frame.width() * devicePixelRatioF());
    return tiles_.contains({index, width, false});
}

void ExamPaperTemplateCanvas::requestImages()
{
    if (!loaded_)
        return;
    const QRectF visible(0, 0, viewport()->width(), viewport()->height());
    const double ratio = devicePixelRatioF();
    for (qsizetype i = 0; i < frames_.size(); ++i) {
        // With a viewport 700 high, a page is skipped when its bottom lies above -700 or its top
        // below 1400.
        const QRectF frame = pageFrame(i);
        // The visible pages and one page beyond either edge.
        if (frame.isEmpty() || frame.bottom() < -visible.height() || frame.top() > 2 * visible.height())
            continue;
        const int width = ReferenceTileCache::tileWidth(frame.width() * ratio);
        // Skips a page whose image is present or already being rendered at this width, so the many
        // calls during scrolling do not start duplicate jobs. A job for another width is cancelled
        // and replaced.
        if (tiles_.contains({i, width, false}) || jobWidths_.value(i) == width)
            continue;
        if (jobs_.contains(i))
            jobs_.take(i).cancel();
        const QSizeF size = sizes_[i];
        // The renderer is given the longer side: at tile width 800 a 600 by 800 page gives 1067,
        // while a landscape page gives 800 because the ratio is held at 1 or more.
        const int longer = int(std::ceil(width * std::max(1.0, size.height() / size.width())));
        jobWidths_[i] = width;
        jobs_[i] = renderer_->render(
            data_, int(i), this,
            [this, i, width, generation = generation_](const QImage& image) {
                // Must come before the bookkeeping is cleared, or a stale result would remove the
                // entries of the job that replaced it.
                if (generation != generation_ || jobWidths_.value(i) != width)
                    return;
                jobs_.remove(i);
                jobWidths_.remove(i);
                // A failed render leaves no entry behind, so a later scroll or relayout asks for
                // the page again.
                if (image.isNull())
                    return;
                tiles_.insert({i, width, false}, image);
                viewport()->update(pageFrame(i).toAlignedRect().adjusted(-2, -2, 2, 2));
                Q_EMIT pageRendered(i);
            },
            longer);
    }
}

std::optional<ExamPaperLogicalPage> ExamPaperTemplateCanvas::shownPage(qsizetype index) const
{
    // During a drag the binding still holds the old page, so the dragged version takes precedence
    // for painting.
    if (press_ && press_->index == index && dragged_)
        return dragged_;
    if (!binding_.get)
        return std::nullopt;
    return Editing::logicalPage(binding_.get(), index);
}

void ExamPaperTemplateCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const bool dark = isDarkAppearance(palette());
    p.fillRect(event->rect(), dark ? QColor(44, 44, 46) : QColor(222, 222, 224));
    const double ratio = devicePixelRatioF();
    for (qsizetype i = 0; i < frames_.size(); ++i) {
        const QRectF frame = pageFrame(i);
        if (frame.isEmpty() || !frame.intersects(QRectF(event->rect())))
            continue;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(frame.adjusted(-1, -1, 1, 1), dark ? QColor(20, 20, 20) : QColor(0, 0, 0, 40));
        const ReferenceTileCache::Key key{i, ReferenceTileCache::tileWidth(frame.width() * ratio), false};
        // Falls back from the exact width to the nearest one held, then to plain white, so a
        // resize shows a scaled page until the sharp image arrives.
        std::optional<QImage> image = tiles_.find(key);
        if (!image)
            image = tiles_.nearest(key);
        if (image) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(frame, *image);
        } else {
            p.fillRect(frame, Qt::white);
        }
        if (const std::optional<ExamPaperLogicalPage> page = shownPage(i))
            paintOverlay(p, frame, *page);
    }
}

void ExamPaperTemplateCanvas::paintOverlay(QPainter& p, const QRectF& frame, const ExamPaperLogicalPage& page) const
{
    p.save();
    p.translate(frame.topLeft());
    p.setClipRect(QRectF(QPointF(), frame.size()));
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = CollegeColors::magentaInk();
    QPen pen(ink, Editing::strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(Editing::guideLine(page.scoreGuideX, frame.size()));
    QFont title = font();
    title.setPixelSize(int(Editing::titleSize));
    title.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(title);
    for (const ExamPaperField field : allExamPaperFields) {
        const std::optional<QRectF>& unit = page.fields[field];
        if (!unit)
            continue;
        const QRectF r = Editing::viewRect(*unit, frame.size());
        // Set again for every field because drawing the handle below switches the pen off and
        // fills the brush.
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setFont(title);
        const QPointF origin = Editing::titleOrigin(r);
        // `drawText` takes the baseline, so the ascent is added to place the top of the text at
        // the origin.
        p.drawText(QPointF(origin.x(), origin.y() + metrics.ascent()), examPaperFieldTitle(field));
        if (editable_) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            const double radius = Editing::handleDiameter / 2;
            p.drawEllipse(r.bottomRight(), radius, radius);
        }
    }
    p.restore();
}

void ExamPaperTemplateCanvas::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const double before = contentHeight_;
    // Keeps the relative position, read before `relayout` changes the range: value 300 in a height
    // of 1200 is 0.25, which becomes 400 when the height grows to 1600.
    const double fraction = before > 0 ? verticalScrollBar()->value() / before : 0;
    relayout();
    verticalScrollBar()->setValue(int(std::round(fraction * contentHeight_)));
}

void ExamPaperTemplateCanvas::scrollContentsBy(int, int)
{
    // Scrolling can bring pages without an image into range.
    requestImages();
    viewport()->update();
}

void ExamPaperTemplateCanvas::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The background and page border colours are chosen from the palette.
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void ExamPaperTemplateCanvas::mousePressEvent(QMouseEvent* event)
{
    if (!editable_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    press_.reset();
    dragged_.reset();
    const std::optional<qsizetype> index = pageAt(event->position());
    if (!index)
        return;
    const std::optional<ExamPaperLogicalPage> page = shownPage(*index);
    const QRectF frame = pageFrame(*index);
    if (!page || !(frame.width() > 0) || !(frame.height() > 0))
        return;
    const QPointF point = event->position() - frame.topLeft();
    // Pressing beside every target leaves `press_` empty, so later moves and the release go to the
    // base class. The point is relative to the page and the page is kept as a snapshot.
    if (const std::optional<Editing::Target> target = Editing::hit(*page, frame.size(), point))
        press_ = Press{*index, point, *target, *page};
}

void ExamPaperTemplateCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QRectF frame = pageFrame(press_->index);
    const QPointF point = event->position() - frame.topLeft();
    // Works from the snapshot and the total offset since the press, so steps do not accumulate: a
    // press at (100, 50) now at (130, 45) gives (30, -5). The frame is looked up on each move,
    // which takes scrolling during the drag into account.
    dragged_ = Editing::dragged(press_->snapshot, press_->target, point - press_->point, frame.size());
    viewport()->update(frame.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void ExamPaperTemplateCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!press_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // The drag state is cleared before `replace` runs, so the repaint shows what the binding
    // holds.
    const Press press = *std::exchange(press_, std::nullopt);
    const std::optional<ExamPaperLogicalPage> page = std::exchange(dragged_, std::nullopt);
    viewport()->update();
    // A click without movement, or a drag that ends where it began, adds no undo step.
    if (!page || *page == press.snapshot)
        return;
    replace(*page, press.snapshot, press.index, true);
}

void ExamPaperTemplateCanvas::replace(const ExamPaperLogicalPage& page, const ExamPaperLogicalPage& previous,
                                      qint64 index, bool record)
{
    if (!binding_.get || !binding_.set)
        return;
    // Starts from the current variant and swaps a single page, so undoing a step leaves changes
    // made elsewhere in the variant intact. If the page cannot be replaced, nothing is written or
    // recorded.
    ProjectExamPaper paper = binding_.get();
    if (!Editing::replacePage(paper, index, page))
        return;
    if (record && undo_) {
        // Pushing applies the step through `redo`, which comes back here without recording.
        undo_->push(new TemplatePageChange(this, index, page, previous));
        // The edited copy is dropped here, since the nested call has already written its own
        // through the binding.
        return;
    }
    binding_.set(paper);
    viewport()->update();
}

} // namespace zv
