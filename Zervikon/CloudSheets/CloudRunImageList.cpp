/*
 * Shows the pages of a prepared request as a column of captions and scaled images on a faintly
 * filled background. The constructor hands the encoded bytes to a worker thread; showDecoded()
 * later runs on the widget's own thread and builds a caption and an Entry for each image it keeps.
 * Review marks may come before or after that: setReviewMarks() stores them and fills the entries
 * that exist, and showDecoded() applies the stored ones to its new entries.
 */
#include "Zervikon/CloudSheets/CloudRunImageList.h"

#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/CorrectionLayout.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

// One image scaled to the width, with the marks of its page drawn over its crop.
class CloudRunImageList::Entry : public QWidget {
public:
    Entry(QImage image, const CloudRun::Image& source, QWidget* parent)
        : QWidget(parent), image_(std::move(image)), source_(source)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setMarks(QList<PDFExportMark> marks, QSizeF pageSize)
    {
        marks_ = std::move(marks);
        pageSize_ = pageSize;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the aspect ratio: an image of 1000 by 500 pixels at width 520 gets round(520 * 500 /
    // 1000) = 260. An image without width gives 0 instead of a division by zero.
    int heightForWidth(int w) const override
    {
        return image_.width() > 0 ? qRound(double(w) * image_.height() / image_.width()) : 0;
    }
    QSize sizeHint() const override { return QSize(520, heightForWidth(520)); }
    const CloudRun::Image& source() const { return source_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target(0, 0, width(), heightForWidth(width()));
        p.drawImage(target, image_);
        const double w = pageSize_.width(), h = pageSize_.height();
        // A page or crop without area would make the scale below divide by zero.
        if (marks_.isEmpty() || w <= 0 || h <= 0 || source_.crop.width() <= 0 || source_.crop.height() <= 0)
            return;
        p.save();
        p.setClipRect(target);
        // The crop is in fractions of the page. For a page of 600 by 800, a crop at (0.25, 0.5) of
        // 0.5 by 0.25 and a target of 300 by 200, both scales are 1 and the shift is (-150, -400),
        // so page point (150, 400) lands in the top left corner. The scale must come before the
        // translate, because the shift is in page units.
        p.scale(target.width() / (w * source_.crop.width()), target.height() / (h * source_.crop.height()));
        p.translate(-source_.crop.x() * w, -source_.crop.y() * h);
        PDFSupport::drawCorrections(marks_, {}, {}, QRectF(0, 0, w, h), p, PDFSupport::correctionInk(), true, Qt::white);
        p.restore();
    }

private:
    QImage image_;
    CloudRun::Image source_;
    QList<PDFExportMark> marks_;
    QSizeF pageSize_;
};

QString CloudRunImageList::roleTitle(CloudRun::Role role)
{
    switch (role) {
    case CloudRun::Role::work: return QStringLiteral("Leerlingwerk");
    case CloudRun::Role::exam: return QStringLiteral("Toets");
    case CloudRun::Role::solution: return QStringLiteral("Correctiemodel");
    }
    return {};
}

CloudRunImageList::CloudRunImageList(const CloudRun::Prepared& prepared, bool reviewOnly, QWidget* parent)
    : QWidget(parent), prepared_(prepared), reviewOnly_(reviewOnly)
{
    setObjectName(QStringLiteral("cloud-run-images"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 10, 10, 10);
    layout_->setSpacing(12);
    layout_->addStretch(1);
    // The worker gets its own list and does not touch the widget, so decoding may outlive it.
    QList<QByteArray> bytes;
    for (const CloudRun::Image& image : prepared_.previewPages)
        bytes.append(image.data);
    auto* watcher = new QFutureWatcher<QList<QImage>>(this);
    QPointer<CloudRunImageList> self(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher] {
        watcher->deleteLater();
        if (self)
            self->showDecoded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([bytes] {
        QList<QImage> images;
        for (const QByteArray& b : bytes)
            images.append(QImage::fromData(b));
        return images;
    }));
}

void CloudRunImageList::showDecoded(const QList<QImage>& images)
{
    for (qsizetype i = 0; i < images.size() && i < prepared_.previewPages.size(); ++i) {
        const CloudRun::Image& source = prepared_.previewPages[i];
        if (images[i].isNull() || (reviewOnly_ && source.role != CloudRun::Role::work))
            continue;
        // The number is the position in the request, not in this list: with work, exam, work under
        // reviewOnly_, the captions start with 1 and 3.
        QLabel* caption = CloudSheetParts::text(QStringLiteral("%1 \u00b7 %2").arg(i + 1).arg(roleTitle(source.role)), this,
                                                0.95, true);
        caption->setObjectName(QStringLiteral("cloud-run-image-caption"));
        auto* entry = new Entry(images[i], source, this);
        // The last layout item is the stretch from the constructor; inserting just before it keeps
        // the pairs in order and at the top.
        layout_->insertWidget(layout_->count() - 1, caption);
        layout_->insertWidget(layout_->count() - 1, entry);
        entries_.append(entry);
    }
    setReviewMarks(marks_, pageSizes_);
    Q_EMIT decoded();
}

void CloudRunImageList::setReviewMarks(const QList<ErrorMark>& marks, const QMap<PageRef, QSizeF>& pageSizes)
{
    marks_ = marks;
    pageSizes_ = pageSizes;
    for (Entry* entry : entries_) {
        const CloudRun::Image& source = entry->source();
        // Marks go only on student work in a review, and only when the page size is known. Other
        // entries are emptied, which also removes marks from an earlier call.
        if (!reviewOnly_ || !source.source || source.source->kind != CloudFrameProposal::Source::Kind::student ||
            !pageSizes.contains(source.source->page)) {
            entry->setMarks({}, {});
            continue;
        }
        QList<PDFExportMark> drawn;
        for (const ErrorMark& m : marks)
            if (m.page == source.source->page)
                drawn.append(PDFExportMark{QPointF(m.x, m.y), m.comment, m.commentOrigin, m.drawsCorrectionGlyph(),
                                           m.kindOnPaper(), std::nullopt});
        entry->setMarks(drawn, pageSizes.value(source.source->page));
    }
}

QStringList CloudRunImageList::captions() const
{
    QStringList result;
    // Children are found in the order of their creation, which in showDecoded() is also the order
    // on show; before decoding there are none.
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("cloud-run-image-caption")))
        result.append(label->text());
    return result;
}

void CloudRunImageList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace zv
