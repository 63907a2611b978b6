// The analysis previews: a student's corrected A4 document of 8 pages made ready to show (built from
// the project and rendered through the preview cache), and the class's A3 overprint preview of 60
// sides, each against the export of the same pages with their corrections, measured in this run.
#include "bench/ScanPdf.h"
#include "bench/Timing.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/AnalysisStep/AnalysisPDFRenderCache.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/PDF/PDFExport.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

using namespace zv;

namespace {

// A copier-like page image of `width` × `height` pixels as a JPEG.
QByteArray scanJpeg(quint32 seed, int width, int height)
{
    // The fixed seed makes the strokes repeat from run to run, so timings of separate runs are
    // taken on the same picture; a different seed gives a different one.
    QRandomGenerator rng(seed);
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the whole page gets its paper tint before the
    // strokes go on.
    image.fill(QColor(246, 244, 238));
    QPainter p(&image);
    p.setPen(QPen(QColor(30, 40, 120), 3));
    for (int i = 0; i < 400; ++i) {
        // Start points keep 60 pixels from the right and bottom edges, while a stroke reaches at
        // most 39 right and 24 down. Near the left and top edges a stroke may run outside the
        // image, where the painter clips it. Width and height must both exceed 60.
        const int x = rng.bounded(width - 60), y = rng.bounded(height - 60);
        p.drawLine(x, y, x + rng.bounded(-20, 40), y + rng.bounded(-25, 25));
    }
    // Drawing has to be finished before the writer below reads the image.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    writer.write(image);
    return bytes;
}

// Puts four deductions on each page and hands out the questions in turn; `questions` must not be
// empty, because its size is the divisor.
void addMarks(Student& student, const QList<PageRef>& pages, const QList<Question>& questions)
{
    // Runs on across pages instead of restarting: with 8 questions the first page gets questions 0
    // to 3, the second 4 to 7 and the third 0 to 3 again.
    int n = 0;
    for (const PageRef& page : pages)
        for (int k = 0; k < 4; ++k, ++n) {
            ErrorMark m = test::mark(questions[n % questions.size()].number, page, CorrectionMarkKind::deduction);
            m.x = 0.7;
            // The four marks sit at heights 0.15, 0.35, 0.55 and 0.75, so they are spread down the
            // page.
            m.y = 0.15 + 0.2 * k;
            m.comment = QStringLiteral("Let op de eenheid bij opgave %1").arg(n);
            student.marks.append(m);
        }
}

// Only prints the figure beside its limit. A missed target changes neither the control flow nor
// the exit code.
void line(const char* name, double value, double limit, const char* unit)
{
    std::printf("target %s: %.3f <= %.3f %s\n", name, value, limit, unit);
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before anything draws text, since Qt's fonts depend on it.
    QGuiApplication app(argc, argv);
    // 1654 × 2339 pixels is an A4 page at 200 dpi (8.27 × 11.69 inches).
    const QList<QByteArray> a4Images{scanJpeg(1, 1654, 2339), scanJpeg(2, 1654, 2339), scanJpeg(3, 1654, 2339)};

    // A4: a class of 25 with 8 pages each; one student's document.
    Project project = test::classProject({}, {"1", "2a", "2b", "3", "4", "5", "6", "7"});
    // 200 pages are exactly 25 students times 8; student 24 ends at page index 24 * 8 + 7 = 199.
    const ScanFile scan(QUuid::createUuid(), QStringLiteral("klas.pdf"), bench::scanPdf(200, a4Images));
    project.scans.append(scan);
    for (int s = 0; s < 25; ++s) {
        Student student = test::student(QStringLiteral("Leerling %1").arg(s + 1));
        QList<PageRef> own;
        for (int p = 0; p < 8; ++p)
            own.append(PageRef{scan.id, s * 8 + p});
        student.setPages(own);
        addMarks(student, own, project.questions);
        project.students.append(student);
    }

    // Tied to the class size: the three measurements take students 0–4, 10–14 and 20–24 of 25, so
    // a sixth run would index past the end in the last one.
    const int runs = 5;
    double a4Export = 0, a4Preview = 0, a4FirstPage = 0;
    {
        // Lives only in this block, so the A4 window and its render cache are gone before the A3
        // project is built; the medians are declared outside to outlast it.
        test::WorkflowFixture window(project);
        // The export of a student's pages draws the same corrections the preview lays over them.
        a4Export = bench::median(runs, [&](int i) {
            const Student& student = project.students[i];
            // Building the preview is inside the timed part here as well, so both sides of the
            // ratio include that work and differ in rendering against exporting.
            const AnalysisDocumentPreview preview = window.actions->analysisDocumentPreview(student, std::nullopt);
            QList<PDFExportPage> pages;
            for (const PageRef& page : preview.correctionPages)
                pages.append(preview.pageCorrections.value(page).a4Page(scan.data(), page.pageIndex));
            PDFSupport::exportA4(pages);
        });
        // Shared by the two measurements below. They use different students, so a document
        // rendered in the first cannot shorten the second.
        AnalysisPDFRenderCache cache;
        a4Preview = bench::median(runs, [&](int i) {
            const Student& student = project.students[10 + i]; // never cached
            const AnalysisDocumentPreview preview =
                window.actions->analysisDocumentPreview(student, project.questions.first());
            // A failed render is reported on stderr, but its time still enters the median, so
            // figures printed after such a message don't describe a full render.
            if (!cache.render(preview.source.backgroundOnly()).ok())
                std::fprintf(stderr, "render failed\n");
        });
        // Until the first page is drawn too, as the preview draws it on its worker.
        a4FirstPage = bench::median(runs, [&](int i) {
            const Student& student = project.students[20 + i];
            const AnalysisDocumentPreview preview =
                window.actions->analysisDocumentPreview(student, project.questions.first());
            const AnalysisRenderResult result = cache.render(preview.source.backgroundOnly());
            if (result.ok())
                pdf::RasterDocument(result.document->data).render(0, 1600);
        });
    }

    // A3: a booklet scan of 30 double-sided sheets, 60 sides.
    const QByteArray spreadImage = scanJpeg(7, 3308, 2339);
    QList<test::PdfPage> spreads;
    for (int i = 0; i < 60; ++i) {
        // A3 landscape in points (420 × 297 mm at 72 per inch); the 3308 pixels across it again
        // give 200 dpi.
        test::PdfPage page = test::sizedPage(1190.56, 841.89);
        page.images.append(test::PdfImage{spreadImage, 3308, 2339, false, true, QRectF()});
        spreads.append(page);
    }
    Project a3 = test::classProject({}, {"1", "2", "3", "4"});
    // Goes through the booklet import instead of the plain ScanFile constructor used for A4. The
    // students below then refer to page indices 0 to 119, two for each of the 60 sides.
    const ScanFile booklet = BookletSupport::importScan(QStringLiteral("boekjes.pdf"), test::buildPdf(spreads));
    a3.scans.append(booklet);
    for (int s = 0; s < 30; ++s) {
        Student student = test::student(QStringLiteral("Leerling %1").arg(s + 1));
        QList<PageRef> own;
        for (int p = 0; p < 4; ++p)
            own.append(PageRef{booklet.id, s * 4 + p});
        student.setPages(own);
        addMarks(student, own, a3.questions);
        a3.students.append(student);
    }
    test::WorkflowFixture window(a3);
    // Built once outside the timing, to take the number of sides for the table from the preview
    // itself.
    const AnalysisDocumentPreview sheets = window.actions->analysisOverprintPreview(booklet.id, 0);
    const qsizetype sides = sheets.source.sides.size();
    // The list of files is made once, untimed; the export figure covers only build() of its first
    // item, so the batch must yield at least one.
    const QList<PDFExportFiles::Item> exportFiles = window.actions->overprintExportFiles(OverprintScope::batch, {});
    const double a3Export = bench::median(3, [&](int) { exportFiles.first().build(); });
    const double a3Preview = bench::median(3, [&](int i) {
        // A fresh cache for each run, so no run can pick up sheets rendered by an earlier one.
        AnalysisPDFRenderCache cache;
        OverprintCalibration calibration;
        calibration.frontX = i; // a new key each run
        const AnalysisDocumentPreview preview = window.actions->analysisOverprintPreview(booklet.id, 0, calibration);
        if (!cache.render(preview.source.backgroundOnly()).ok())
            std::fprintf(stderr, "render failed\n");
    });

    // A ratio below 1 means the preview was ready sooner than the export of the same pages.
    std::printf("%-44s %10s %10s %8s\n", "preview", "ms", "export ms", "ratio");
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "A4 document of one student (8 pages)", a4Preview, a4Export,
                a4Preview / a4Export);
    std::printf("%-44s %10.1f\n", "A4 document with its first page drawn", a4FirstPage);
    std::printf("%-44s %10.1f %10.1f %8.2f\n", qPrintable(QStringLiteral("A3 overprint of the class (%1 sides)").arg(sides)),
                a3Preview, a3Export, a3Preview / a3Export);
    line("a4_preview_ms", a4Preview, 1000, "ms");
    line("a4_first_page_drawn_ms", a4FirstPage, 1000, "ms");
    // Being relative to an export timed in this run, this limit depends less on the machine than
    // the millisecond ones: against an export of 500 ms the preview may take 600 ms.
    line("a4_preview_vs_export", a4Preview / a4Export, 1.2, "x");
    line("a3_preview_ms", a3Preview, 5000, "ms");
    line("a3_preview_vs_export", a3Preview / a3Export, 1.2, "x");
    return 0;
}
