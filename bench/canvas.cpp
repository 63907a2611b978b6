// Scan canvas: (a) painting one A4 page view with 50 marks, 10 comments (two with formulas) and 5
// guides at 100 %, 200 % and fit width, against drawing its cached page image alone: a repaint of an
// unchanged view, and the first repaint after a change; (b) asking the
// preview renderer for page 1 of the class scan until its pixels are ready at 3000 px, against a
// bare render of that page (open and render with Poppler) in the same run.
#include "bench/Timing.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Zervikon/Canvas/PaperViewPainting.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "tests/support/CanvasFixtures.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>

using namespace zv;

namespace {

QImage bareRender(const QByteArray& data)
{
    const pdf::Document document = pdf::Document::open(data);
    const std::optional<pdf::Page> page = document.page(0);
    if (!page)
        return {};
    const QSizeF points = page->size();
    const double scale = 3000 / std::max(points.width(), points.height());
    return page->render(QSize(int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale))));
}

QImage requested(const QByteArray& data)
{
    ScanPreviewRenderer renderer;
    QObject requester;
    QEventLoop loop;
    QImage result;
    renderer.render(data, 0, &requester, [&](const QImage& image) {
        result = image;
        loop.quit();
    });
    loop.exec();
    return result;
}

// The baseline: the paper and the cached page image alone onto a device of the page's size times
// the zoom.
void paintImageAlone(QImage& device, const QImage& cached, const PaperViewState& state)
{
    QPainter painter(&device);
    const qreal zoom = device.width() / state.pageSize.width();
    painter.scale(zoom, zoom);
    painter.fillRect(state.bounds(), Qt::white);
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), cached);
}

// What the page view does on a paint event: its cached layers, drawn anew when the state changed.
void paintView(QImage& device, PaperViewLayers& layers, const QImage& cached, const PaperViewState& state)
{
    QPainter painter(&device);
    layers.paint(painter, device.size(), 1, state, {}, cached, 1);
}

double medianOf(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void paintingPart(const QImage& page)
{
    const PaperViewState state = test::gradedPage({});
    // Fit width in a 1280-pixel scan view: 8 points to spare on each side.
    const struct {
        const char* name;
        qreal zoom;
    } zooms[] = {{"100 %", 1.0}, {"200 %", 2.0}, {"fit width", 1280.0 / (state.pageSize.width() + 16)}};
    std::printf("(a) painting one page view: %lld marks, 10 comments (2 with formulas), %lld guides\n",
                qint64(state.marks.size()), qint64(state.questionGuides.size()));
    std::printf("    frame: a repaint with the state unchanged; after a change: the first repaint after a new\n"
                "    mark (element layer and frame drawn again); vector: drawing every element directly\n");
    std::printf("%-10s %12s %12s %10s %8s %14s %10s\n", "zoom", "pixels", "image alone", "frame", "ratio",
                "after change", "vector");
    double worstFrame = 0, worstRatio = 0, worstChange = 0;
    for (const auto& z : zooms) {
        const QSize pixels(qRound(state.pageSize.width() * z.zoom), qRound(state.pageSize.height() * z.zoom));
        const QImage cached = page.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage device(pixels, QImage::Format_ARGB32_Premultiplied);
        PaperViewLayers layers;
        paintView(device, layers, cached, state); // warms the formula and glyph caches
        PaperViewState changed = state;
        QList<double> bare, frame, change, vector;
        for (int i = 0; i < 15; ++i) {
            bare.append(bench::median(3, [&](int) { paintImageAlone(device, cached, state); }));
            frame.append(bench::median(3, [&](int) { paintView(device, layers, cached, state); }));
            change.append(bench::median(3, [&](int run) {
                changed.marks.last().x = 0.5 + 0.01 * (i * 3 + run);
                paintView(device, layers, cached, changed);
            }));
            vector.append(bench::median(1, [&](int) {
                QPainter painter(&device);
                painter.scale(z.zoom, z.zoom);
                PaperViewPainting::paint(painter, state, {}, [&](QPainter& p, const QRectF&) {
                    p.save();
                    p.resetTransform();
                    p.drawImage(QPointF(0, 0), cached);
                    p.restore();
                });
            }));
            paintView(device, layers, cached, state);
        }
        const double b = medianOf(bare), f = medianOf(frame), c = medianOf(change), v = medianOf(vector);
        std::printf("%-10s %5dx%-6d %9.2f ms %7.2f ms %8.2f %11.2f ms %7.2f ms\n", z.name, pixels.width(),
                    pixels.height(), b, f, f / b, c, v);
        worstFrame = std::max(worstFrame, f);
        worstRatio = std::max(worstRatio, f / b);
        worstChange = std::max(worstChange, c);
    }
    std::printf("target paint_frame: %.2f <= 8 ms\n", worstFrame);
    std::printf("target paint_over_image: %.2f <= 3 ratio\n", worstRatio);
    std::printf("first repaint after a change (worst zoom): %.2f ms\n", worstChange);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray data = file.readAll();
    if (bareRender(data).isNull() || requested(data).isNull()) {
        std::fprintf(stderr, "page 1 does not render\n");
        return 1;
    }

    paintingPart(bareRender(data));

    // Interleaved, so both see the same machine load.
    constexpr int runs = 9;
    QList<double> bareTimes, requestTimes;
    for (int i = 0; i < runs; ++i) {
        bareTimes.append(bench::median(1, [&](int) { bareRender(data); }));
        requestTimes.append(bench::median(1, [&](int) { requested(data); }));
    }
    std::sort(bareTimes.begin(), bareTimes.end());
    std::sort(requestTimes.begin(), requestTimes.end());
    const double bare = bareTimes[runs / 2];
    const double request = requestTimes[runs / 2];
    std::printf("(b) page 1 of the class scan\n");
    std::printf("bare render of page 1 at 3000 px: %.1f ms\n", bare);
    std::printf("render request of page 1 at 3000 px: %.1f ms\n", request);
    std::printf("target render_request: %.2f <= 1.3 ratio\n", request / bare);
    return 0;
}
