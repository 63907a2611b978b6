/*
 * Draws the page a frame proposal refers to, with the existing frames in thin lines and the
 * proposed one dashed on top. show() finds the PDF bytes on the calling thread, then renders the
 * page and collects the frames on a worker. The result comes back through a QFutureWatcher and is
 * stored for paintEvent() only if its load key is still the latest. Image, frames and bounds are
 * replaced together, so the outlines belong to the page under them.
 */
#include "Zervikon/CloudSheets/CloudLinkingFramePreview.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupport.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

CloudLinkingFramePreview::CloudLinkingFramePreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cloud-linking-frame-preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    progress_ = new QProgressBar(this);
    // An equal minimum and maximum make QProgressBar show a busy indicator instead of a
    // percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(120, 6);
}

QImage CloudLinkingFramePreview::renderProposalPage(const QByteArray& pdf, qint64 pageIndex)
{
    const pdf::Document document = pdf::Document::open(pdf);
    // The index is checked against the int range before the cast below, which could otherwise turn
    // a huge index into a different page.
    if (pageIndex < 0 || pageIndex > std::numeric_limits<int>::max())
        return {};
    const std::optional<pdf::Page> page = document.page(int(pageIndex));
    if (!page)
        return {};
    // A rendering exception becomes a null image, the same result as a missing page, so callers
    // have one failure to test for.
    try {
        return PDFSupport::renderPage(*page, renderDimension);
    } catch (...) {
        return {};
    }
}

void CloudLinkingFramePreview::show(const CloudFrameProposal& proposal, const Project& project)
{
    // Repeated calls for the proposal already shown or loading do not start another render.
    if (shownID_ == proposal.id)
        return;
    shownID_ = proposal.id;
    // Raised before the source is looked up, so a load still running for an earlier proposal is
    // discarded even when this one has no data.
    const quint64 key = ++loadKey_;
    const std::optional<QByteArray> data = CloudFrameProposalChecks::sourceData(proposal.source, project);
    if (!data) {
        // No page to show: the previous proposal's page would mislead under this one's title.
        image_ = QImage();
        frames_.clear();
        progress_->show();
        update();
        return;
    }
    struct Loaded {
        QImage image;
        QList<QRectF> frames;
    };
    auto* watcher = new QFutureWatcher<Loaded>(this);
    QPointer<CloudLinkingFramePreview> self(this);
    // Connected before setFuture() so that a quick finish is not missed. The bounds are captured
    // by value because the proposal reference may be gone when this runs.
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [self, watcher, key, bounds = proposal.bounds] {
        watcher->deleteLater();
        // With two quick calls, the first load carries key 1 while loadKey_ is already 2, so its
        // late result is dropped.
        if (!self || key != self->loadKey_)
            return;
        Loaded loaded = watcher->result();
        if (loaded.image.isNull())
            return;
        self->image_ = std::move(loaded.image);
        self->frames_ = std::move(loaded.frames);
        self->bounds_ = bounds;
        self->progress_->hide();
        self->update();
        Q_EMIT self->imageShown();
    });
    // The page and the confirmed frames on it (which open the PDF and place the owner's
    // questions) are worked out off the UI thread, on the project copy.
    watcher->setFuture(QtConcurrent::run([bytes = *data, proposal, project]() -> Loaded {
        Loaded loaded{renderProposalPage(bytes, proposal.pageIndex()), {}};
        if (!loaded.image.isNull())
            loaded.frames = CloudFrameProposalChecks::existingFrames(proposal, project);
        return loaded;
    }));
}

QRectF CloudLinkingFramePreview::imageRect() const
{
    if (image_.isNull())
        return {};
    // The page is fitted whole and centred: a 1000 by 2000 image in a 400 by 400 widget becomes
    // 200 by 400, starting at x 100, y 0.
    QSizeF size = QSizeF(image_.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void CloudLinkingFramePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is in no layout, so it has to be centred by hand on each resize.
    progress_->move((width() - progress_->width()) / 2, (height() - progress_->height()) / 2);
}

void CloudLinkingFramePreview::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF target = imageRect();
    painter.drawImage(target, image_);
    // Frames are fractions of the page, so they follow the image at any widget size. With a target
    // at x 100 and 200 wide, a frame at x 0.5 starts at 200.
    const auto mapped = [&](const QRectF& unit) {
        return QRectF(target.x() + unit.x() * target.width(), target.y() + unit.y() * target.height(),
                      unit.width() * target.width(), unit.height() * target.height());
    };
    QColor secondary = palette().color(QPalette::PlaceholderText);
    secondary.setAlphaF(0.65);
    painter.setPen(QPen(secondary, 1.5));
    // Without a brush only outlines are drawn and the page stays readable inside the frames.
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& frame : frames_)
        painter.drawRect(mapped(frame));
    QPen dashed(QColor(255, 149, 0), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({3.0, 1.5}); // 6 on, 3 off at width 2
    dashed.setMiterLimit(10);
    painter.setPen(dashed);
    painter.drawRect(mapped(bounds_));
}

} // namespace zv
