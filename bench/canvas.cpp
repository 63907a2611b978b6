// Scan canvas: (a) painting one A4 page view with 50 marks, 10 comments (two with formulas) and 5
// guides at 100 %, 200 % and fit width, against drawing its cached page image alone: a repaint of an
// unchanged view, and the first repaint after a change; (b) asking the
// preview renderer for page 1 of the class scan until its pixels are ready at 3000 px, against a
// bare render of that page (open and render with Poppler) in the same run; (c) scrolling through 48
// pages of the class scan at fit width while a build-like load (started by the bench, one busy
// process per core) keeps every core busy.
#include "bench/BusyMachine.h"
#include "bench/Timing.h"
#include "Platform/Memory/MemoryPolicy.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Zervikon/Canvas/PaperViewPainting.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/CanvasFixtures.h"

#include <QEventLoop>
#include <QFile>
#include <QApplication>
#include <QScrollBar>
#include <QThread>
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

// (c) Scrolling through 48 pages of the class scan at fit width in a 1280 × 800 canvas, each page
// with a graded set of marks: the UI thread's work per turn (scroll step, viewport refresh, image
// arrivals, painting), the pages asked of the renderer against the page window of each step, and a
// zoom step that must render nothing until the zoom settles.
void scrollingPart(const QByteArray& data)
{
    const QUuid scan = QUuid::createUuid();
    ScanPageSizeCache cache;
    ScanCanvas canvas;
    canvas.sources = {{scan, data}};
    const int count = std::min(48, pdf::Document::open(data).pageCount());
    for (int i = 0; i < count; ++i) {
        const PageRef page{scan, i};
        canvas.pages.append(page);
        for (const ErrorMark& mark : test::firstPupilPage(page).marks)
            canvas.marks.append(mark);
        for (ScanScoreLabel label : test::firstPupilPage(page).scores) {
            label.page = page;
            canvas.scores.append(label);
        }
    }
    canvas.pageSizeCache = &cache;
    canvas.index = canvas.pages.front();
    canvas.navigationID = QUuid::createUuid();
    canvas.activeQuestion = QString("1");
    ScanScrollView view;
    view.resize(1280, 800);
    view.show();
    view.update(canvas);
    for (int i = 0; i < 200 && cache.isMeasuring(canvas.pages.front()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The machine busy as in a build, for the scroll and the zoom step only.
    const bench::BusyMachine load(90);
    // Each turn's wall time, and of it the UI thread's time on a processor and waiting for one.
    struct Turn {
        double wallMs = 0, cpuMs = 0, waitMs = 0;
    };
    QList<Turn> turns;
    bool outside = false;
    const auto timed = [&](const std::function<void()>& body) {
        const bench::ThreadTimes before = bench::ThreadTimes::now();
        QElapsedTimer t;
        t.start();
        body();
        const double wall = bench::msSince(t);
        const bench::ThreadTimes after = bench::ThreadTimes::now();
        turns.append({wall, after.cpuMs - before.cpuMs, after.waitMs - before.waitMs});
    };
    const auto turn = [&] {
        timed([&] {
            QCoreApplication::processEvents();
            view.viewport()->repaint();
        });
    };
    turn();
    QScrollBar* bar = view.verticalScrollBar();
    const int stepPixels = 120;
    while (bar->value() < bar->maximum()) {
        const qsizetype before = view.renderedPositions().size();
        timed([&] { bar->setValue(bar->value() + stepPixels); });
        for (int k = 0; k < 3; ++k) {
            turn();
            QThread::msleep(5);
        }
        // The renders asked for in this step lie within the visible pages ± 1.
        const QRectF shown(QPointF(0, bar->value() / view.magnification()),
                           QSizeF(view.viewport()->size()) / view.magnification());
        const QList<qsizetype> window = PageStackGeometry::pageWindow(
            view.stack(), PageStackGeometry::visibleIndices(view.stack(), shown), std::nullopt);
        for (qsizetype i = before; i < view.renderedPositions().size(); ++i)
            outside = outside || !window.contains(view.renderedPositions()[i]);
    }
    for (int k = 0; k < 50; ++k) {
        turn();
        QThread::msleep(5);
    }
    std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.wallMs < b.wallMs; });
    const double worst = turns.back().wallMs;
    std::printf("(c) scrolling %d pages at fit width (%.3f), %d px per step\n", count, view.magnification(), stepPixels);
    std::printf("load while scrolling: %s\n", qPrintable(load.description()));
    std::printf("UI turns: %lld, median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n", qint64(turns.size()),
                turns[turns.size() / 2].wallMs, turns[qsizetype(turns.size() * 0.99)].wallMs, worst);
    double mostCpu = 0;
    for (const Turn& t : std::as_const(turns))
        mostCpu = std::max(mostCpu, t.cpuMs);
    std::printf("worst turn: %.2f ms on a processor, %.2f ms waiting in the run queue; most processor time of a "
                "turn %.2f ms\n",
                turns.back().cpuMs, turns.back().waitMs, mostCpu);
    std::printf("pages rendered: %lld of %d, %s the page window of their step\n", qint64(view.renderedPositions().size()),
                count, outside ? "NOT all within" : "all within");
    std::printf("page views alive at the end: %lld\n", qint64(view.papers().size()));

    // A zoom step: laid out at once, rendered only after it settles.
    const qsizetype rendersBefore = view.renderedPositions().size();
    const bench::ThreadTimes zoomBefore = bench::ThreadTimes::now();
    QElapsedTimer z;
    z.start();
    view.setMagnification(view.magnification() * 1.25);
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const double zoomTurn = bench::msSince(z);
    const bench::ThreadTimes zoomAfter = bench::ThreadTimes::now();
    const bool settling = view.isZoomSettling();
    std::printf("zoom step: %.2f ms on the UI thread (%.2f ms on a processor, %.2f ms waiting in the run queue), "
                "%lld renders while settling (%s)\n",
                zoomTurn, zoomAfter.cpuMs - zoomBefore.cpuMs, zoomAfter.waitMs - zoomBefore.waitMs,
                qint64(view.renderedPositions().size() - rendersBefore), settling ? "settling" : "settled");
    std::printf("target scroll_frame: %.2f <= 16 ms\n", std::max(worst, zoomTurn));
    std::printf("target renders_outside_window: %d <= 0 pages\n", outside ? 1 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (bench::BusyMachine::runChild(argc, argv))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's allocator policy: page images get pages of their own, here as in the app.
    memory::returnBigBlocksWhenFreed();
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

    scrollingPart(data);
    return 0;
}
