// The limits, the acceptance of a PDF, the trailer's PDF and the order of attempts.
#include "preview-extension/LegacyProjectPreview.h"

#include "preview-extension/LegacyProjectPreview_p.h"

#include <QFileInfo>

#include <cmath>

namespace zv::quicklook::LegacyProjectPreview {

namespace {

const char* invalidName(Invalid kind)
{
    switch (kind) {
    case Invalid::resourceLimit:
        return "a size, count or depth passes its limit";
    case Invalid::corruptProject:
        return "the project file is malformed";
    case Invalid::corruptScan:
        return "a PDF is unusable";
    case Invalid::noPages:
        return "there are no pages to show";
    }
    return "invalid";
}

[[noreturn]] void fail(Invalid kind) { throw InvalidError(kind); }

} // namespace

InvalidError::InvalidError(Invalid kind) : std::runtime_error(invalidName(kind)), kind_(kind) {}

const char* originName(Origin origin)
{
    switch (origin) {
    case Origin::embeddedA4:
        return "embeddedA4";
    case Origin::originalSource:
        return "originalSource";
    case Origin::reconstructedSource:
        return "reconstructedSource";
    case Origin::retainedSource:
        return "retainedSource";
    }
    return "";
}

namespace Internal {

std::optional<QByteArray> strictBase64(QByteArray&& text)
{
    // Qt's strict mode refuses characters outside the alphabet and misplaced padding but takes
    // text without its padding; the length rule closes that.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(std::move(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

void openForReading(QFile& file, const QString& path)
{
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString().toStdString());
}

} // namespace Internal

QSizeF displayedSize(const PdfDocument& document, qint64 page, const Limits& limits)
{
    const std::optional<QRectF> box = document.cropBox(page);
    if (!box)
        fail(Invalid::corruptScan);
    const double values[] = {box->x(), box->y(), box->width(), box->height()};
    for (double v : values)
        if (!std::isfinite(v))
            fail(Invalid::corruptScan);
    const double width = box->width(), height = box->height();
    if (!(width > 0) || !(height > 0) || width > limits.maximumPageDimension || height > limits.maximumPageDimension)
        fail(Invalid::corruptScan);
    if (document.rotation(page) % 180 != 0)
        return QSizeF(height, width);
    return QSizeF(width, height);
}

std::unique_ptr<PdfDocument> validatedPDF(const QByteArray& data, const Limits& limits)
{
    if (!data.startsWith("%PDF-"))
        fail(Invalid::corruptScan);
    std::unique_ptr<PdfDocument> document;
    try {
        document = std::make_unique<PdfDocument>(data);
    } catch (const PdfError&) {
        fail(Invalid::corruptScan); // unreadable or locked
    }
    const qint64 pages = document->pageCount();
    if (pages < 1 || pages > limits.maximumPages)
        fail(Invalid::corruptScan);
    for (qint64 index = 0; index < pages; ++index) {
        if (!document->hasPage(index))
            fail(Invalid::corruptScan);
        displayedSize(*document, index, limits);
    }
    return document;
}

QByteArray embeddedPDF(const QString& path, const Limits& limits)
{
    QFile file;
    Internal::openForReading(file, path);
    const qint64 fileSize = file.size();
    // The Base64 text of the largest accepted PDF, and room for the JPEG member and the end after it.
    const qint64 textBound = 4 * ((limits.maximumOutputBytes + 2) / 3);
    const qint64 tailLength = std::min(fileSize, textBound + 2097152);
    if (!file.seek(fileSize - tailLength))
        throw FileError(file.errorString().toStdString());
    QByteArray tail(qsizetype(tailLength), Qt::Uninitialized);
    const qint64 got = tailLength > 0 ? file.read(tail.data(), tailLength) : 0;
    if (got < 0)
        throw FileError(file.errorString().toStdString());
    file.close();
    tail.truncate(qsizetype(got));
    if (tail.isEmpty())
        fail(Invalid::corruptProject);

    const qsizetype marker = tail.lastIndexOf(embeddedField);
    if (marker < 0)
        fail(Invalid::corruptProject);
    const qsizetype start = marker + embeddedField.size();
    const qsizetype end = tail.indexOf('"', start);
    if (end < 0 || end - start > textBound)
        fail(Invalid::corruptProject);
    tail.truncate(end);
    tail.remove(0, start);
    std::optional<QByteArray> pdf = Internal::strictBase64(std::move(tail));
    if (!pdf || pdf->size() > limits.maximumOutputBytes || !pdf->startsWith("%PDF-"))
        fail(Invalid::corruptProject);
    return std::move(*pdf);
}

Preview preferredPDF(const QString& path, const Limits& limits, std::stop_token stop)
{
    if (!QFileInfo(path).isFile())
        fail(Invalid::corruptProject);
    try {
        QByteArray data = embeddedPDF(path, limits);
        const std::unique_ptr<PdfDocument> document = validatedPDF(data, limits);
        const QSizeF size = displayedSize(*document, 0, limits);
        return Preview{std::move(data), size, document->pageCount(), Origin::embeddedA4};
    } catch (const std::exception&) {
        // Whatever went wrong with the trailer, the scans may still show.
    }
    return sourcePDF(path, limits, stop);
}

} // namespace zv::quicklook::LegacyProjectPreview
