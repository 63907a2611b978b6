/*
 * Makes scan PDFs from painted JPEGs and measures what an export made of them. Page specs become
 * JPEG bytes, which go both into the PDF and into the fixture, so a test can compare them with the
 * streams extracted later. Text and image streams are read back by the Poppler command-line tools,
 * pixels by rendering the page in-process. The pixel probes take regions in points and scale them,
 * so they need the same pixels-per-point value that the image was rendered with.
 */
#include "tests/support/ExportFixtures.h"

#include "tests/support/PdfBuilder.h"

#include "Platform/Pdf/PdfRaster.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QTemporaryDir>

#include <cmath>

namespace zv::test {

namespace {

QByteArray jpegOf(const ScanPageSpec& page)
{
    // A4 at the fallback of 0.35 becomes 208 × 295 pixels; the minimum of 8 keeps very small pages
    // from yielding an empty image.
    const double ppp = page.pixelsPerPoint > 0 ? page.pixelsPerPoint : 0.35;
    QImage image(std::max(8, int(std::lround(page.size.width() * ppp))), std::max(8, int(std::lround(page.size.height() * ppp))),
                 QImage::Format_RGB32);
    image.fill(page.paper);
    QPainter p(&image);
    p.fillRect(QRectF(page.block.x() * image.width(), page.block.y() * image.height(), page.block.width() * image.width(),
                      page.block.height() * image.height()),
               page.blockColor);
    // Painting ends before the image is encoded, so the writer sees the finished pixels.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// One folder per process, made on first use and removed with its files at exit.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

ScanFixture scanPdf(const QList<ScanPageSpec>& pages)
{
    ScanFixture result;
    QList<PdfPage> pdfPages;
    for (const ScanPageSpec& spec : pages) {
        const QByteArray jpeg = jpegOf(spec);
        result.jpegs.append(jpeg);
        PdfPage page;
        page.mediaBox = QRectF(QPointF(0, 0), spec.size);
        page.cropBox = spec.cropBox;
        page.rotate = spec.rotate;
        page.images.append(jpegImage(jpeg));
        pdfPages.append(page);
    }
    result.pdf = buildPdf(pdfPages);
    return result;
}

ScanFixture a4Scan(int count)
{
    QList<ScanPageSpec> pages;
    for (int i = 0; i < count; ++i) {
        ScanPageSpec page;
        // Hues repeat after nine pages: index 9 gives 360 % 360 = 0, the colour of index 0.
        page.blockColor = QColor::fromHsv((40 * i) % 360, 220, 200);
        pages.append(page);
    }
    return scanPdf(pages);
}

ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // A tool that reads stdin gets end-of-file at once instead of waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Error messages land in the same output, so a failing tool's text is there for the test to
    // show.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    if (!process.waitForFinished(60000)) {
        // The second wait reaps the killed process before QProcess is destroyed. The result is
        // then the default one, exit code -1 and no output.
        process.kill();
        process.waitForFinished();
        return {};
    }
    // After a crash exitCode() is not meaningful, so -1 stands for it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

QString writtenFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString temporaryFile(const QByteArray& bytes, const QString& suffix)
{
    // The counter gives every call its own name, so earlier files stay valid while later ones are
    // written.
    static int counter = 0;
    const QString path = scratch().filePath(QStringLiteral("file%1%2").arg(++counter).arg(suffix));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QList<QByteArray> extractedImages(const QByteArray& pdf)
{
    const QString in = temporaryFile(pdf);
    const QString dir = in + QStringLiteral(".images");
    QDir().mkpath(dir);
    // The exit code is not looked at: when the tool is missing or fails, the folder stays empty
    // and so does the result. Sorting by name below restores the order of extraction, as pdfimages
    // numbers its files with leading zeros.
    runTool(QStringLiteral("pdfimages"), {QStringLiteral("-all"), in, dir + QStringLiteral("/img")});
    QList<QByteArray> images;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        QFile f(dir + u'/' + name);
        if (f.open(QIODevice::ReadOnly))
            images.append(f.readAll());
    }
    return images;
}

QList<QList<PdfWord>> pdfWords(const QString& path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty())
        return {};
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QList<QList<PdfWord>> pages;
    QXmlStreamReader xml(p.readAllStandardOutput());
    // Size of the page being read, set by each page element and used for the words that follow it.
    double width = 1, height = 1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            width = a.value(QLatin1String("width")).toDouble();
            height = a.value(QLatin1String("height")).toDouble();
            pages.append(QList<PdfWord>());
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const double x0 = a.value(QLatin1String("xMin")).toDouble(), y0 = a.value(QLatin1String("yMin")).toDouble();
            const double x1 = a.value(QLatin1String("xMax")).toDouble(), y1 = a.value(QLatin1String("yMax")).toDouble();
            // Coordinates are divided by the page size: on a page 600 wide, xMin 60 and xMax 120
            // give x 0.1 and width 0.1. The attributes are read before readElementText(), which
            // moves the reader on to the end of the word element.
            pages.last().append(PdfWord{xml.readElementText(), QRectF(x0 / width, y0 / height, (x1 - x0) / width, (y1 - y0) / height)});
        }
    }
    return pages;
}

// A word that straddles the edge counts by its centre, so it belongs to the area holding the
// larger part of it.
QString wordsIn(const QList<PdfWord>& words, const QRectF& area)
{
    QStringList out;
    for (const PdfWord& w : words)
        if (area.contains(w.box.center()))
            out << w.text;
    return out.join(u' ');
}

QStringList imageList(const QByteArray& pdf)
{
    const ToolResult r = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), temporaryFile(pdf)});
    QStringList rows = QString::fromUtf8(r.output).split(u'\n', Qt::SkipEmptyParts);
    // The first two rows are the column titles and the dashed rule; with fewer rows mid() gives an
    // empty list.
    return rows.mid(2);
}

QImage rasterise(const QByteArray& pdf, int page, double pixelsPerPoint)
{
    try {
        // PDF points are 1/72 inch, so 2 pixels per point means 144 dpi. A PDF error becomes a
        // null image below.
        return pdf::RasterDocument(pdf).renderAtResolution(page, 72 * pixelsPerPoint).convertToFormat(QImage::Format_RGB32);
    } catch (const pdf::PdfError&) {
        return {};
    }
}

bool near(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int countNear(const QImage& image, const QRectF& region, const QColor& colour, double ppp, int tolerance)
{
    // toAlignedRect() rounds outwards, so pixels partly covered by the region count too. A region
    // outside the image leaves an empty rectangle, and the loops do not run.
    const QRect r = QRectF(region.x() * ppp, region.y() * ppp, region.width() * ppp, region.height() * ppp)
                        .toAlignedRect()
                        .intersected(image.rect());
    // The rows are read as 32-bit QRgb values, which holds for this format; others are converted
    // first.
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(line[x], colour, tolerance))
                ++n;
    }
    return n;
}

QRectF inkBounds(const QImage& image, const QColor& colour, double ppp, int tolerance, const QRectF& within)
{
    QRect r = image.rect();
    // A null rectangle, the default, means the whole image.
    if (!within.isNull())
        r = QRectF(within.x() * ppp, within.y() * ppp, within.width() * ppp, within.height() * ppp)
                .toAlignedRect()
                .intersected(image.rect());
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // Starts inverted, so the first match sets all four edges; x1 still at -1 afterwards means
    // nothing matched.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(line[x], colour, tolerance)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    }
    if (x1 < 0)
        return {};
    // The far pixel is included, hence + 1: columns 20 to 39 at 2 pixels per point give x 10 and
    // width 10.
    return QRectF(x0 / ppp, y0 / ppp, (x1 - x0 + 1) / ppp, (y1 - y0 + 1) / ppp);
}

} // namespace zv::test
