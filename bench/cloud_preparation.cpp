// Cloud request preparation on the shared class: 24 scan pages prepared as a text-recognition
// request (renders, page text, crop text, barcode test, PNG, screening) against the same renders
// and text recognitions alone, on the same work pool, in the same run, compared by the CPU time
// they take (wall times are printed too); and the canonical encoding with the approval digest of
// a 15 MB request.
#include "bench/Timing.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Cloud/CloudCropImaging_p.h"
#include "Zervikon/Cloud/CloudRequestPreparation.h"
#include "tests/support/PreparationFixtures.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <ctime>

using namespace zv;
using namespace zv::CloudAssessmentPayload;

namespace {

// CPU time of the whole process in milliseconds, all threads together: on a shared machine the
// fair measure of work, where wall time also counts other programs.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The renders and text recognitions preparation makes of each page, and nothing else: the page
// rendered, its text read, its lower half cut and read again.
void rendersAndTextAlone(const Project& project, const QList<PageRef>& pages)
{
    const QByteArray bytes = project.scans.first().data();
    QList<QFuture<int>> work;
    for (const PageRef& page : pages)
        work.append(QtConcurrent::run(&WorkPool::shared(), [bytes, page] {
            // One document per pool thread, as preparation keeps one per concurrent reader.
            thread_local pdf::Document document;
            if (!document.isValid())
                document = pdf::Document::open(bytes);
            const RenderedPage rendered = render(*document.page(int(page.pageIndex)));
            const qsizetype lines = recognizeText(rendered.bitmap).size();
            const CutBitmap half = cut(rendered.bitmap, QRectF(0, 0.5, 1, 0.5));
            return int(lines + recognizeText(half.bitmap).size());
        }));
    for (QFuture<int>& f : work)
        f.waitForFinished();
}

// One page's steps timed one after the other on this thread, in milliseconds.
struct StageTimes {
    double render = 0, pageText = 0, cropText = 0, barcode = 0, png = 0, fullPng = 0;
};
StageTimes stagesOf(const Project& project, const QList<PageRef>& pages)
{
    StageTimes sum;
    const pdf::Document document = pdf::Document::open(project.scans.first().data());
    for (const PageRef& page : pages) {
        QElapsedTimer t;
        t.start();
        const RenderedPage rendered = render(*document.page(int(page.pageIndex)));
        sum.render += bench::msSince(t);
        t.restart();
        (void)recognizeText(rendered.bitmap);
        sum.pageText += bench::msSince(t);
        const CutBitmap half = cut(rendered.bitmap, QRectF(0, 0.5, 1, 0.5));
        t.restart();
        (void)recognizeText(half.bitmap);
        sum.cropText += bench::msSince(t);
        t.restart();
        (void)containsBarcode(half.bitmap);
        sum.barcode += bench::msSince(t);
        t.restart();
        (void)encodePNG(half.bitmap, fastPNGCompression);
        sum.png += bench::msSince(t);
        t.restart();
        (void)encodePNG(half.bitmap, maximumPNGCompression);
        sum.fullPng += bench::msSince(t);
    }
    const double n = pages.size();
    return {sum.render / n, sum.pageText / n, sum.cropText / n, sum.barcode / n, sum.png / n, sum.fullPng / n};
}

Request requestOf(qint64 totalBytes, int images)
{
    Request r;
    r.requestID = QUuid::createUuid();
    r.kind = Kind::linkQuestions;
    for (int q = 1; q <= 8; ++q)
        r.questions.append(ExpectedQuestion{QString::number(q), 4});
    QRandomGenerator random(7);
    for (int i = 0; i < images; ++i) {
        Image image;
        image.id = QUuid::createUuid();
        image.data.resize(totalBytes / images);
        random.fillRange(reinterpret_cast<quint32*>(image.data.data()), image.data.size() / 4);
        image.width = 1131;
        image.height = 800;
        image.groupID = QUuid::createUuid();
        r.pages.append(image);
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Project project = test::framedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    if (project.scans.isEmpty()) {
        std::fprintf(stderr, "cloud_preparation: the class data cannot be read\n");
        return 1;
    }
    // The first twelve pupils' sheets, but for one pupil whose handwriting reads (as recognised
    // text) like a classmate's surname, which the screen rightly refuses.
    QList<PageRef> pages;
    for (const Student& s : project.students)
        if (s.name != QString::fromUtf8("Zo\u00eb van den Berg"))
            for (const PageRef& page : s.pages)
                if (pages.size() < 24)
                    pages.append(page);
    QSet<Source> sources;
    for (const PageRef& page : pages)
        sources.insert(Source::student(page));
    const Scope scope = ScopeCase::RecognitionSources{sources};

    // Every pool thread starts its text recognition engine before anything is timed.
    rendersAndTextAlone(project, pages);

    const int runs = 3;
    QList<double> baseline, prepared, baselineCpu, preparedCpu;
    qint64 pngBytes = 0;
    QString failure;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        double cpu = processCpuMs();
        rendersAndTextAlone(project, pages);
        baseline.append(bench::msSince(t));
        baselineCpu.append(processCpuMs() - cpu);
        t.restart();
        cpu = processCpuMs();
        try {
            const Prepared p = prepare(project, scope);
            prepared.append(bench::msSince(t));
            preparedCpu.append(processCpuMs() - cpu);
            pngBytes = 0;
            for (const Image& image : p.payload.pages)
                pngBytes += image.data.size();
        } catch (const PreparationError& e) {
            prepared.append(bench::msSince(t));
            preparedCpu.append(processCpuMs() - cpu);
            failure = e.errorDescription();
        }
    }
    for (QList<double>* times : {&baseline, &prepared, &baselineCpu, &preparedCpu})
        std::sort(times->begin(), times->end());
    const double base = baseline[runs / 2], prep = prepared[runs / 2];
    const double baseCpu = baselineCpu[runs / 2], prepCpu = preparedCpu[runs / 2];

    const Request big = requestOf(15'000'000, 8);
    const double canonical = bench::median(5, [&](int) {
        Prepared p;
        p.payload = big;
        p.seal();
    });
    Prepared sealed;
    sealed.payload = big;
    sealed.seal();
    const double digestRead = bench::median(5, [&](int) { (void)sealed.approvalDigest(); });

    const StageTimes stages = stagesOf(project, pages.mid(0, 4));
    std::printf("one piece, step by step on one thread (mean of 4 pages)\n");
    std::printf("  %-52s %9.0f ms\n", "render at 1600 pixels", stages.render);
    std::printf("  %-52s %9.0f ms\n", "page text", stages.pageText);
    std::printf("  %-52s %9.0f ms\n", "crop text (lower half)", stages.cropText);
    std::printf("  %-52s %9.0f ms\n", "barcode test", stages.barcode);
    std::printf("  %-52s %9.0f ms\n", "PNG, zlib level 6 (as sent)", stages.png);
    std::printf("  %-52s %9.0f ms\n", "PNG, zlib level 9 (only near a byte limit)", stages.fullPng);
    std::printf("cloud preparation of klas-4b, %lld pages, %d threads (median of %d runs)\n", qlonglong(pages.size()),
                WorkPool::shared().maxThreadCount(), runs);
    std::printf("  %-52s %9s %12s\n", "", "wall", "CPU");
    std::printf("  %-52s %6.0f ms %9.0f ms\n", "renders and text recognition alone (baseline)", base, baseCpu);
    std::printf("  %-52s %6.0f ms %9.0f ms\n", "preparation (+ barcodes, PNG, screens)", prep, prepCpu);
    std::printf("  %-52s %9.2f\n", "wall-time ratio (other programs share the machine)", prep / base);
    if (failure.isEmpty())
        std::printf("  %-52s %9.2f MB\n", "PNG bytes of the request", pngBytes / 1e6);
    else
        std::printf("  preparation failed: %s\n", qPrintable(failure));
    std::printf("  %-52s %9.1f ms\n", "canonical bytes and digest of a 15 MB request", canonical);
    std::printf("  %-52s %9.1f us\n", "digest read again from the sealed request", digestRead * 1000);
    std::printf("target preparation_overhead: %.2f <= 1.3 ratio\n", prepCpu / baseCpu);
    std::printf("target canonical_digest_15mb: %.1f <= 100 ms\n", canonical);
    return failure.isEmpty() ? 0 : 2;
}
