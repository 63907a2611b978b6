#pragma once
// The preview of a project file, as the preview program answers a request for it: the trailer's
// PDF, else a PDF rebuilt from the scans, else the first-sheet JPEG of the trailer. It only reads
// the file and keeps nothing between requests.
#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <stop_token>

namespace zv::quicklook {

struct PreviewReply {
    enum class ContentType { pdf, jpeg };
    ContentType contentType = ContentType::pdf;
    QSizeF contentSize; // points for a PDF, pixels for a JPEG
    QByteArray data;
};

class PreviewProvider {
public:
    // Throws DocumentPreviewData::ReadError (the JPEG reader's) when neither kind can be had.
    PreviewReply providePreview(const QString& path, std::stop_token stop = {}) const;
};

// The reply as a PDF: a PDF reply as it is, a JPEG on one page of its pixel size in points.
// Throws PdfError when the JPEG cannot be placed.
QByteArray previewDocument(const PreviewReply& reply);

} // namespace zv::quicklook
