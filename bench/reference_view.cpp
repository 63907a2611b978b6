// The class's solution PDF in the reference view: time to the first visible page's pixels, then a
// scroll through all pages at fit width, timing every UI-thread frame (scroll step, paint, tiles
// handed back) while a build-like load (started by the bench, one busy process per core) keeps
// every core busy, and the tile cache's peak against its limit.
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "bench/BusyMachine.h"
#include "bench/Timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <cstdio>

using namespace zv;

int main(int argc, char** argv)
{
    if (bench::BusyMachine::runChild(argc, argv))
        return 0;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/uitwerkingen.pdf");
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        return 1;
    }
    const QByteArray pdf = file.readAll();

    ReferencePDFView view;
    view.resize(760, 900);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer first;
    first.start();
    view.setDocument(pdf);
    view.viewport()->repaint();
    while (!view.hasTile(0) && first.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    view.viewport()->repaint();
    const double firstPixels = bench::msSince(first);

    // Scroll in steps of a fifth of the viewport through every page, for light and dark, with the
    // machine busy as in a build.
    const bench::BusyMachine load(60);
    double worst = 0;
    QList<double> frames;
    for (const bool dark : {false, true}) {
        view.setInvertsPDFColors(dark);
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(0);
        const int step = std::max(1, view.viewport()->height() / 5);
        for (int y = 0; y <= bar->maximum() + step; y += step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(std::min(y, bar->maximum()));
            view.viewport()->repaint();
            QCoreApplication::processEvents();
            const double ms = bench::msSince(frame);
            frames.append(ms);
            worst = std::max(worst, ms);
            // The next frame comes a display refresh later; tiles render meanwhile.
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 16)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 4);
        }
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames.isEmpty() ? 0 : frames[frames.size() / 2];
    const double peakMB = double(view.tiles().peakCost()) / (1024.0 * 1024.0);
    const double limitMB = double(view.tiles().limit()) / (1024.0 * 1024.0);

    std::printf("reference view, uitwerkingen.pdf (%lld pages, %lld bytes), viewport 760 x 900\n",
                qint64(view.pageCount()), qint64(pdf.size()));
    std::printf("%-44s %10s\n", "measure", "value");
    std::printf("%-44s %8.1f ms\n", "open to first visible page's pixels", firstPixels);
    std::printf("%-44s %8d\n", "frames while scrolling (light and dark)", int(frames.size()));
    std::printf("load while scrolling: %s\n", qPrintable(load.description()));
    std::printf("%-44s %8.2f ms\n", "median UI-thread frame", median);
    std::printf("%-44s %8.2f ms\n", "worst UI-thread frame", worst);
    std::printf("%-44s %8.1f MB (limit %.0f MB)\n", "tile cache peak", peakMB, limitMB);
    std::printf("target first_visible_page: %.1f <= 500 ms\n", firstPixels);
    std::printf("target worst_scroll_frame: %.2f <= 16 ms\n", worst);
    std::printf("target tile_cache_peak: %.1f <= %.0f MB\n", peakMB, limitMB);
    return 0;
}
