#pragma once
// Project files for the file preview programs: JSON written member by member (also what the app's
// writer never writes: wrong types, sheets without a front, odd Base64), the preview trailer added
// with the app's codec, and plain JPEGs of a given size.
#include <QByteArray>
#include <QColor>
#include <QList>

#include <optional>

namespace zv::test {

// One scan of a hand-written project. A member given as JSON text is written as it is.
struct PreviewScan {
    PreviewScan(QByteArray pdf, std::optional<QByteArray> dataJson = {}, std::optional<QByteArray> removedJson = {},
                std::optional<QByteArray> sheetsJson = {})
        : pdf(std::move(pdf)), dataJson(std::move(dataJson)), removedJson(std::move(removedJson)),
          sheetsJson(std::move(sheetsJson))
    {
    }
    QByteArray pdf;                        // written as the Base64 of "data"
    std::optional<QByteArray> dataJson;    // instead: the "data" value as JSON text
    std::optional<QByteArray> removedJson; // "removedPageIndices", e.g. "[1,2]"
    std::optional<QByteArray> sheetsJson;  // "overprintSheets"
};

// {"version":3,"title":…,"scans":[…],"students":[]} with the scans in order.
QByteArray previewProjectJson(const QList<PreviewScan>& scans);
// "overprintSheets" of sheets given as {front left, front right} or {front left, front right,
// back left, back right}.
QByteArray overprintSheetsJson(const QList<QList<qint64>>& sheets);
// The JSON with the trailer members the app writes on save: the PDF's, then the JPEG's.
QByteArray withPreviewTrailer(QByteArray json, const std::optional<QByteArray>& pdf,
                              const std::optional<QByteArray>& jpeg = std::nullopt);
// A baseline JPEG of one colour.
QByteArray plainJpeg(int width, int height, const QColor& colour = QColor(200, 220, 240));

} // namespace zv::test
