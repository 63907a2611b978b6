/*
 * Answers a preview request by trying for a PDF first and falling back to the stored JPEG, and can
 * turn either reply into a PDF document. The fallback discards the reason the PDF failed.
 */
#include "preview-extension/PreviewProvider.h"

#include "preview-extension/LegacyProjectPreview.h"
#include "preview-extension/PreviewPdf.h"
#include "shared/DocumentPreviewData.h"

namespace zv::quicklook {

PreviewReply PreviewProvider::providePreview(const QString& path, std::stop_token stop) const
{
    try {
        LegacyProjectPreview::Preview preview =
            LegacyProjectPreview::preferredPDF(path, LegacyProjectPreview::Limits::standard, stop);
        return PreviewReply{PreviewReply::ContentType::pdf, preview.size, std::move(preview.data)};
    } catch (const std::exception&) {
        // Any failure of the PDF attempts leaves the stored first sheet.
    }
    // Outside the try block, so a failure of this last resort reaches the caller.
    DocumentPreviewData::JPEGPreview jpeg = DocumentPreviewData::read(path);
    return PreviewReply{PreviewReply::ContentType::jpeg, QSizeF(jpeg.size), std::move(jpeg.bytes)};
}

QByteArray previewDocument(const PreviewReply& reply)
{
    if (reply.contentType == PreviewReply::ContentType::pdf)
        return reply.data;
    PdfComposer composer;
    // One pixel becomes one point, so the page has the image's proportions and drawJpeg does not
    // distort it.
    composer.beginPage(reply.contentSize.width(), reply.contentSize.height());
    composer.drawJpeg(reply.data);
    composer.endPage();
    return composer.write(LegacyProjectPreview::Limits::standard.maximumOutputBytes);
}

} // namespace zv::quicklook
