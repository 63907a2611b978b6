#include "tests/support/PdfFixtures.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <stdexcept>

namespace zv::test {

namespace {

QFont fontOfHeight(const QString& family, double pixelHeight, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(pixelHeight)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QByteArray bytesOf(QPDF& q)
{
    QPDFWriter writer(q);
    writer.setOutputMemory();
    writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

void openInto(QPDF& q, const QByteArray& pdf)
{
    q.setSuppressWarnings(true);
    q.processMemoryFile("fixture", pdf.constData(), size_t(pdf.size()));
}

QPDFObjectHandle::Rectangle pdfRect(const QRectF& r)
{
    return {r.left(), r.top(), r.right(), r.bottom()};
}

// A PDF of `count` pages of `pointSize`, drawn by `draw` in point units, with exact media boxes.
QByteArray vectorPdf(int count, QSizeF pointSize, const std::function<void(QPainter&, int)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(720);
        writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Zervikon tests"));
        QPainter painter(&writer);
        painter.scale(10, 10); // points
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                writer.newPage();
            draw(painter, i);
        }
    }
    // Qt rounds page sizes to whole points; give every page its exact box.
    QPDF q;
    openInto(q, bytes);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        page.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                                           pdfRect(QRectF(QPointF(0, 0), pointSize))));
        page.getObjectHandle().removeKey("/CropBox");
    }
    return bytesOf(q);
}

QPDFObjectHandle pageAt(QPDF& q, int index)
{
    const auto pages = q.getAllPages();
    if (index < 0 || size_t(index) >= pages.size())
        throw std::out_of_range("fixture page index");
    return pages[size_t(index)];
}

} // namespace

void drawExamPage(QPainter& painter, const QRectF& area, const ExamPage& page)
{
    using namespace examLayout;
    painter.save();
    painter.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    const auto at = [&](double x, double y) { return QPointF(x * w, y * h); };
    const double textHeight = 0.0135 * h; // about 11 points on A4
    painter.setPen(QPen(Qt::black, 0.0012 * h));

    painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight * 1.2, true));
    painter.drawText(at(0.06, 0.055), page.title);

    painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight));
    painter.drawText(at(nameLabelX, nameLineY - 0.004), QStringLiteral("Naam:"));
    painter.drawLine(at(nameLineFromX, nameLineY), at(nameLineToX, nameLineY));
    if (!page.name.isEmpty()) {
        painter.setFont(fontOfHeight(QStringLiteral("DejaVu Serif"), textHeight * 1.3));
        painter.drawText(at(nameLineFromX + 0.02, nameLineY - 0.006), page.name);
    }
    painter.setPen(QPen(Qt::black, 0.0025 * h));
    painter.drawLine(at(0.05, 0.134), at(0.95, 0.134));
    painter.setPen(QPen(Qt::black, 0.0012 * h));
    if (page.marginLine)
        painter.drawLine(at(page.marginX, marginTopY), at(page.marginX, marginBottomY));

    painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight));
    for (qsizetype i = 0; i < page.lines.size(); ++i) {
        const double y = bodyTopY + lineStepY * double(i);
        if (i < page.questionLabels.size()) {
            painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight, true));
            painter.drawText(at(0.06, y), page.questionLabels[i]);
            painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight));
        }
        painter.drawText(at(page.marginX + 0.03, y), page.lines[i]);
    }
    painter.restore();
}

namespace pdfs {

QByteArray textPages(const QList<ExamPage>& pages, QSizeF pointSize)
{
    return vectorPdf(int(pages.size()), pointSize, [&](QPainter& painter, int i) {
        drawExamPage(painter, QRectF(QPointF(0, 0), pointSize), pages[i]);
    });
}

QImage scanImage(const ExamPage& page, int dpi, QSizeF pointSize, bool noise)
{
    const QSize pixels(qRound(pointSize.width() / 72 * dpi), qRound(pointSize.height() / 72 * dpi));
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(QColor(248, 247, 243));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawExamPage(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), page);
    }
    if (noise) {
        QRandomGenerator random(4242);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int d = int(random.bounded(13)) - 6;
                const QRgb p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + d, 0, 255), std::clamp(qGreen(p) + d, 0, 255),
                               std::clamp(qBlue(p) + d, 0, 255));
            }
        }
    }
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

QByteArray scannedPages(const QList<QImage>& images, QSizeF pointSize, int jpegQuality)
{
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    for (const QImage& source : images) {
        const bool grey = source.isGrayscale();
        const QImage image = source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", jpegQuality))
            throw std::runtime_error("JPEG writer unavailable");

        QPDFObjectHandle xobject = q.newStream();
        xobject.replaceStreamData(jpeg.toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                                  QPDFObjectHandle::newNull());
        QPDFObjectHandle dict = xobject.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width()));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height()));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(grey ? "/DeviceGray" : "/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));

        const std::string content = "q " + std::to_string(pointSize.width()) + " 0 0 " +
                                    std::to_string(pointSize.height()) + " 0 0 cm /Im0 Do Q\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(pdfRect(QRectF(QPointF(0, 0), pointSize))));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", xobject);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", q.newStream(content));
        pages.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    return bytesOf(q);
}

QByteArray spreads(const QList<std::pair<ExamPage, ExamPage>>& sides, bool scanned, int dpi)
{
    const QSizeF half(a3SpreadPoints.width() / 2, a3SpreadPoints.height());
    if (!scanned) {
        return vectorPdf(int(sides.size()), a3SpreadPoints, [&](QPainter& painter, int i) {
            drawExamPage(painter, QRectF(QPointF(0, 0), half), sides[i].first);
            drawExamPage(painter, QRectF(QPointF(half.width(), 0), half), sides[i].second);
        });
    }
    QList<QImage> images;
    for (const auto& [left, right] : sides) {
        const QImage l = scanImage(left, dpi, half, true);
        const QImage r = scanImage(right, dpi, half, true);
        QImage spread(l.width() + r.width(), l.height(), QImage::Format_RGB32);
        QPainter painter(&spread);
        painter.drawImage(0, 0, l);
        painter.drawImage(l.width(), 0, r);
        painter.end();
        images.append(spread);
    }
    return scannedPages(images, a3SpreadPoints);
}

QByteArray blankPages(const QList<QSizeF>& pointSizes)
{
    QPDF q;
    q.emptyPDF();
    for (const QSizeF& size : pointSizes) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(pdfRect(QRectF(QPointF(0, 0), size))));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", q.newStream(std::string("0 0 1 rg 10 10 5 5 re f\n")));
        QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    return bytesOf(q);
}

QByteArray zeroPages()
{
    QPDF q;
    q.emptyPDF();
    return bytesOf(q);
}

QByteArray withRotation(const QByteArray& pdf, int pageIndex, int degrees)
{
    QPDF q;
    openInto(q, pdf);
    pageAt(q, pageIndex).replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
    return bytesOf(q);
}

QByteArray withCropBox(const QByteArray& pdf, int pageIndex, const QRectF& box)
{
    QPDF q;
    openInto(q, pdf);
    pageAt(q, pageIndex).replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(pdfRect(box)));
    return bytesOf(q);
}

QByteArray locked(const QByteArray& pdf, const QByteArray& userPassword)
{
    QPDF q;
    openInto(q, pdf);
    QPDFWriter writer(q);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.setR6EncryptionParameters(userPassword.constData(), "eigenaar", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QByteArray truncated(const QByteArray& pdf, double fraction)
{
    return pdf.left(qsizetype(double(pdf.size()) * fraction));
}

QByteArray corrupted(const QByteArray& pdf)
{
    QByteArray bytes = pdf;
    const QByteArray tokens[] = {"xref", "startxref", " obj", "trailer", "/Root", "/Pages", "/Type"};
    for (const QByteArray& token : tokens) {
        for (qsizetype at = bytes.indexOf(token); at >= 0; at = bytes.indexOf(token, at + 1))
            for (qsizetype i = 0; i < token.size(); ++i)
                bytes[at + i] = '#';
    }
    return bytes;
}

QByteArray damagedStreams(const QByteArray& pdf)
{
    QByteArray bytes = pdf;
    QRandomGenerator random(77);
    for (qsizetype at = bytes.indexOf("stream"); at >= 0; at = bytes.indexOf("stream", at + 1)) {
        if (at >= 3 && bytes.mid(at - 3, 3) == "end")
            continue;
        qsizetype start = at + 6;
        if (start < bytes.size() && bytes[start] == '\r')
            ++start;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
        const qsizetype end = bytes.indexOf("endstream", start);
        if (end < 0)
            break;
        for (qsizetype i = start; i + 1 < end; ++i)
            bytes[i] = char(random.bounded(256));
        at = end + 8;
    }
    return bytes;
}

QByteArray loopingPageTree()
{
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace pdfs
} // namespace zv::test
