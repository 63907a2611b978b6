/*
 * Assembles project JSON by joining strings instead of using a JSON writer, so a test can put any
 * text, valid or not, in a member. Sheet text from overprintSheetsJson can be passed in a
 * PreviewScan, and the finished JSON then goes through withPreviewTrailer to gain its embedded
 * previews.
 */
#include "tests/support/PreviewFixtures.h"

#include "shared/DocumentPreviewData.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <stdexcept>

namespace zv::test {

QByteArray previewProjectJson(const QList<PreviewScan>& scans)
{
    // A student name with brackets, braces and an escaped quote, which the nesting scan must skip.
    QByteArray json = R"({"version":3,"title":"Toets [H5] {4B} \"herkansing\"","scans":[)";
    for (qsizetype i = 0; i < scans.size(); ++i) {
        const PreviewScan& scan = scans[i];
        if (i > 0)
            json += ',';
        json += R"({"id":"scan-)" + QByteArray::number(i) + R"(","name":"scan.pdf","data":)";
        // Raw text replaces the whole value, quotes included, so a string passed here must bring
        // its own.
        json += scan.dataJson ? *scan.dataJson : '"' + scan.pdf.toBase64() + '"';
        if (scan.removedJson)
            json += R"(,"removedPageIndices":)" + *scan.removedJson;
        if (scan.sheetsJson)
            json += R"(,"overprintSheets":)" + *scan.sheetsJson;
        json += '}';
    }
    return json + R"(],"students":[{"name":"Zoë ]}[{ v.d. Berg"}]})";
}

QByteArray overprintSheetsJson(const QList<QList<qint64>>& sheets)
{
    auto side = [](qint64 left, qint64 right) {
        return R"({"leftPageIndex":)" + QByteArray::number(left) + R"(,"rightPageIndex":)" + QByteArray::number(right) + '}';
    };
    QByteArray json = "[";
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QList<qint64>& s = sheets[i];
        if (i > 0)
            json += ',';
        // Missing page numbers become 0, so an empty sheet still gets a front of 0 and 0.
        json += R"({"front":)" + side(s.value(0), s.value(1));
        // Only exactly four numbers give a back: {4, 5, 6} writes the front 4, 5 and drops the 6.
        if (s.size() == 4)
            json += R"(,"back":)" + side(s[2], s[3]);
        json += '}';
    }
    return json + ']';
}

QByteArray withPreviewTrailer(QByteArray json, const std::optional<QByteArray>& pdf, const std::optional<QByteArray>& jpeg)
{
    // The PDF must be embedded before the JPEG to keep the order of the trailer.
    if (pdf)
        DocumentPreviewData::embedPDF(*pdf, json);
    if (jpeg)
        DocumentPreviewData::embed(*jpeg, json);
    return json;
}

QByteArray plainJpeg(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Throwing stops a test from going on with empty or partial bytes.
    if (!QImageWriter(&buffer, "jpeg").write(image))
        throw std::runtime_error("the JPEG could not be written");
    return bytes;
}

} // namespace zv::test
