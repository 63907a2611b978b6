// Scan canvas: (b) asking the preview renderer for page 1 of the class scan until its pixels are
// ready at 3000 px, against a bare render of that page (open and render with Poppler) in the same run.
#include "bench/Timing.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"

#include <QEventLoop>
#include <QFile>
#include <QCoreApplication>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    std::printf("bare render of page 1 at 3000 px: %.1f ms\n", bare);
    std::printf("render request of page 1 at 3000 px: %.1f ms\n", request);
    std::printf("target render_request: %.2f <= 1.3 ratio\n", request / bare);
    return 0;
}
