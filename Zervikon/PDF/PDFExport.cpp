#include "Zervikon/PDF/PDFExport.h"

#include "Platform/Pdf/PdfComposer.h"
#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <memory>

namespace zv {

std::optional<ReferenceLocation> ExportedPDFDocument::exportLocation(const ReferenceLocation& location) const
{
    if (location.pageIndex < 0 || location.pageIndex >= imageBounds.size())
        return std::nullopt;
    const QRectF& i = imageBounds[location.pageIndex];
    const QRectF& b = location.bounds;
    return ReferenceLocation{location.pageIndex, QRectF(i.left() + b.left() * i.width(), i.top() + b.top() * i.height(),
                                                        b.width() * i.width(), b.height() * i.height())};
}

namespace PDFSupport {

namespace {

// Drawing text needs the font database of a GUI application; without one (a command-line tool)
// no PDF context can be made.
void requireFonts()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw PDFSupportError::exportUnavailable();
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The corrections of every output page, drawn with QPainter into one PDF (points, y down) whose
// pages the composer then lays over the scan pages.
class OverlayWriter {
public:
    OverlayWriter() : buffer_(&bytes_)
    {
        buffer_.open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(&buffer_);
        writer_->setResolution(72);
        writer_->setCreator(QStringLiteral("Zervikon"));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    }

    // Starts a page of the given size; the painter then draws in points from its top-left corner.
    QPainter& beginPage(QSizeF size)
    {
        if (!writer_->setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch)))
            throw PDFSupportError::exportUnavailable();
        if (pages_ == 0) {
            if (!painter_.begin(writer_.get()))
                throw PDFSupportError::exportUnavailable();
        } else if (!writer_->newPage()) {
            throw PDFSupportError::exportUnavailable();
        }
        ++pages_;
        // The writer's page height is whole points; shift so that the exact page's top is y 0.
        const qreal writerHeight = writer_->pageLayout().fullRectPoints().height();
        painter_.resetTransform();
        painter_.setClipping(false);
        painter_.translate(0, writerHeight - size.height());
        return painter_;
    }

    QByteArray finish()
    {
        if (painter_.isActive())
            painter_.end();
        writer_.reset();
        buffer_.close();
        return bytes_;
    }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    int pages_ = 0;
};

std::shared_ptr<pdf::SourceDocument> openSource(const QByteArray& bytes)
{
    try {
        return std::make_shared<pdf::SourceDocument>(bytes);
    } catch (const pdf::PdfError&) {
        throw PDFSupportError::invalidPDF();
    }
}

QByteArray composeOrThrow(const QByteArray& overlay, const QList<pdf::ComposedPage>& pages, qsizetype sizeHint)
{
    try {
        return pdf::compose(overlay, pages, sizeHint);
    } catch (const pdf::PdfError& e) {
        throw PDFSupportError::from(e);
    }
}

} // namespace

ExportedPDFDocument renderA4(const QList<PDFExportPage>& pages, bool includeCorrections, const QColor& ink,
                             std::stop_token cancel)
{
    if (pages.isEmpty())
        throw PDFSupportError::exportUnavailable();
    requireFonts();
    ExportedPDFDocument result;
    OverlayWriter overlay;
    QList<pdf::ComposedPage> composed;
    composed.reserve(pages.size());
    std::shared_ptr<pdf::SourceDocument> kept;
    qsizetype sizeHint = 1 << 16;

    for (const PDFExportPage& page : pages) {
        throwIfCancelled(cancel);
        if (!kept || !sameBytes(kept->bytes(), page.pdfData)) {
            kept = openSource(page.pdfData);
            sizeHint += page.pdfData.size();
        }
        if (page.pageIndex < 0 || page.pageIndex >= kept->pageCount())
            throw PDFSupportError::pageUnavailable(page.pageIndex);
        const QSizeF size = kept->pageSize(int(page.pageIndex));
        if (!(size.width() > 0) || !(size.height() > 0))
            throw PDFSupportError::imageUnavailable();

        // Fit the page into A4 and centre it.
        const qreal s = std::min(a4PageSize.height() / size.height(), a4PageSize.width() / size.width());
        const QSizeF fitted = size * s;
        const QRectF image(QPointF((a4PageSize.width() - fitted.width()) / 2, (a4PageSize.height() - fitted.height()) / 2),
                           fitted);
        result.imageBounds.append(QRectF(image.left() / a4PageSize.width(), image.top() / a4PageSize.height(),
                                         image.width() / a4PageSize.width(), image.height() / a4PageSize.height()));

        QPainter& painter = overlay.beginPage(a4PageSize);
        if (includeCorrections)
            drawCorrections(page.marks, page.scores, page.paperAnnotations, image, painter, ink, true, Qt::white);
        composed.append({a4PageSize, true, {{kept, int(page.pageIndex), image}}});
    }
    const QByteArray overlayBytes = overlay.finish();
    result.data = composeOrThrow(overlayBytes, composed, sizeHint + overlayBytes.size());
    return result;
}

QByteArray exportA4(const QList<PDFExportPage>& pages, const QColor& ink, std::stop_token cancel)
{
    return renderA4(pages, true, ink, std::move(cancel)).data;
}

ExportedPDFDocument renderA3Overprint(const QList<PDFOverprintSide>& sides, const std::optional<QByteArray>& scanData,
                                      bool includeCorrections, const QColor& ink, std::stop_token cancel)
{
    if (sides.isEmpty())
        throw PDFSupportError::exportUnavailable();
    for (const PDFOverprintSide& side : sides)
        if (!std::isfinite(side.offsetMM.x()) || !std::isfinite(side.offsetMM.y()))
            throw PDFSupportError::exportUnavailable();
    std::shared_ptr<pdf::SourceDocument> scan;
    if (scanData)
        scan = openSource(*scanData);
    requireFonts();

    const QRectF sheet(QPointF(0, 0), a3SheetSize);
    const QRectF leftHalf(0, 0, a3SheetSize.width() / 2, a3SheetSize.height());
    const QRectF rightHalf(a3SheetSize.width() / 2, 0, a3SheetSize.width() / 2, a3SheetSize.height());
    OverlayWriter overlay;
    QList<pdf::ComposedPage> composed;
    composed.reserve(sides.size());

    for (const PDFOverprintSide& side : sides) {
        throwIfCancelled(cancel);
        QPainter& painter = overlay.beginPage(a3SheetSize);
        pdf::ComposedPage page{a3SheetSize, bool(scan), {}};
        if (scan) {
            for (const auto& [half, rect] : {std::pair{&side.left, leftHalf}, std::pair{&side.right, rightHalf}}) {
                if (!half->scanPageIndex)
                    continue;
                const qint64 index = *half->scanPageIndex;
                if (index < 0 || index >= scan->pageCount())
                    throw PDFSupportError::pageUnavailable(index);
                page.placements.append({scan, int(index), rect});
            }
        }
        if (includeCorrections) {
            painter.save();
            painter.setClipRect(sheet);
            painter.translate(side.offsetMM.x() * pointsPerMillimetre, side.offsetMM.y() * pointsPerMillimetre);
            drawCorrections(side.left.marks, side.left.scores, side.left.paperAnnotations, leftHalf, painter, ink, false,
                            Qt::white);
            drawCorrections(side.right.marks, side.right.scores, side.right.paperAnnotations, rightHalf, painter, ink,
                            false, Qt::white);
            painter.restore();
        }
        composed.append(std::move(page));
    }
    const QByteArray overlayBytes = overlay.finish();
    ExportedPDFDocument result;
    result.data = composeOrThrow(overlayBytes, composed, (scan ? scan->bytes().size() : 0) + overlayBytes.size() + (1 << 16));
    return result;
}

QByteArray exportA3Overprint(const QList<PDFOverprintSide>& sides, const QColor& ink, std::stop_token cancel)
{
    return renderA3Overprint(sides, std::nullopt, true, ink, std::move(cancel)).data;
}

QRectF a3OverprintImageBounds(bool right, QPointF offsetMM)
{
    return QRectF((right ? 0.5 : 0.0) + offsetMM.x() / 420.0, offsetMM.y() / 297.0, 0.5, 1);
}

QRectF a3PrintableBounds(const QPageLayout& printSettings)
{
    QPageLayout layout = printSettings;
    layout.setOrientation(QPageLayout::Landscape);
    // Qt's page sizes are portrait; the orientation turns them.
    layout.setPageSize(QPageSize(a3PaperSize.transposed(), QPageSize::Point), layout.minimumMargins());
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const qreal w = paper.width(), h = paper.height();
    const QRectF printable = layout.paintRect(QPageLayout::Point).intersected(QRectF(0, 0, w, h));
    if (!(w > 0) || !(h > 0) || printable.isEmpty())
        return QRectF(0, 0, 1, 1);
    return QRectF(printable.left() / w, printable.top() / h, printable.width() / w, printable.height() / h);
}

} // namespace PDFSupport
} // namespace zv
