// Renders and recognises the pages of a generated 10-page scanned PDF with this code, and the same
// pages with the command-line pair pdftoppm + tesseract at the same resolution, in one run.
#include "Zervikon/PDF/PDFSupport.h"
#include "bench/Programs.h"
#include "tests/support/PdfBuilder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace zv;

namespace {

// The name list in scannedTest is indexed up to this count and must hold at least as many entries.
// The baseline also asks pdftoppm for pages 1 up to this number.
constexpr int pageCount = 10;

// Builds the test PDF in memory: every page is drawn as an image, so a reader finds no text layer
// and has to recognise the words.
QByteArray scannedTest()
{
    const QStringList sentences = {
        QStringLiteral("Bereken de oppervlakte van de driehoek ABC."),
        QStringLiteral("Leg uit waarom de grafiek steeds sneller stijgt."),
        QStringLiteral("Schrijf je antwoord op de lijnen hieronder."),
        QStringLiteral("Gebruik de formule en rond af op twee decimalen."),
        QStringLiteral("Teken de lijn door de punten en lees het snijpunt af."),
        QStringLiteral("Hoeveel procent van de leerlingen komt met de fiets?"),
    };
    const QStringList names = {"Sem Bakker", "Zoë van den Berg", "Daniël de Vries", "Eva Öztürk", "Joël Jansen",
                               "Fenna Visser", "Noah Smit", "Lotte Mulder", "Émile Dupré", "Anouk de Boer"};
    QList<QImage> images;
    for (int i = 0; i < pageCount; ++i) {
        test::ExamPage page;
        page.name = names[i];
        for (int q = 0; q < 6; ++q) {
            page.questionLabels.append(QString::number(q + 1));
            // Shifts the sentences by one per page: page 0 runs 0 to 5, page 1 runs 1 to 5 and
            // then 0. With six questions and six sentences, every page holds the same sentences in
            // rotated order, and so about the same amount of text.
            page.lines.append(sentences[(q + i) % sentences.size()]);
        }
        images.append(test::scanImage(page, 200));
    }
    return test::scannedPages(images);
}

// Counts the pieces between runs of white space, so blank lines and a trailing newline add
// nothing: "a  b\n" gives 2. It shows whether both sides read a similar amount, not whether they
// read it correctly.
int wordCount(const QString& text)
{
    return int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

// Puts this benchmark's name and time limit on every call. Callers treat false as the end of the
// whole benchmark, since a partial baseline would make the ratio meaningless.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return bench::runProgram("page_recognition", program, arguments, output, 300000, environment);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (pdftoppm.isEmpty() || tesseract.isEmpty()) {
        std::fprintf(stderr, "page_recognition: the baseline needs pdftoppm and tesseract\n");
        return 1;
    }
    QTemporaryDir dir;
    // Our code opens these bytes directly from memory, while the command-line tools read the same
    // bytes from the file written below.
    const QByteArray pdfBytes = scannedTest();
    const QString pdfPath = dir.filePath(QStringLiteral("scans.pdf"));
    QFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdfBytes) != pdfBytes.size())
        return 1;
    // Closing flushes QFile's buffer, so pdftoppm finds the complete file.
    file.close();

    // The same resolution as our 3000-pixel renders of an A4 page.
    const double dpi = PDFSupport::defaultMaxDimension / test::a4Points.height() * 72;
    // An A4 page is about 842 points high, so 3000 pixels give 3000 / 842 * 72, about 256.5 dpi.
    // pdftoppm gets four decimals to keep the image sizes equal; tesseract gets the whole number,
    // 257.
    const QString r = QString::number(dpi, 'f', 4);
    const QString tesseractDpi = QString::number(qRound(dpi));
    std::printf("page_recognition: %d scanned A4 pages (200 dpi JPEG), rendered at %d px on the longer side "
                "(%.2f dpi), languages nld+eng\n",
                pageCount, PDFSupport::defaultMaxDimension, dpi);

    // Ours: one process, one document, one engine, grey images straight into the recogniser.
    QElapsedTimer timer;
    timer.start();
    int oursWords = 0;
    {
        // The document lives in this block, so opening and releasing it both fall inside the
        // measured time.
        const pdf::Document doc = pdf::Document::open(pdfBytes);
        for (int i = 0; i < doc.pageCount(); ++i)
            oursWords += wordCount(PDFSupport::recognize(*doc.page(i), i).text);
    }
    const double ours = timer.nsecsElapsed() / 1e9;

    // Theirs: per page, pdftoppm renders a grey image file and tesseract reads it; once as
    // installed, once with Tesseract's OpenMP threads off (its advice for batch work), which is
    // faster on a busy machine. The ratio takes the faster run.
    const auto baseline = [&](const QProcessEnvironment& environment, int* words) -> double {
        QElapsedTimer clock;
        clock.start();
        *words = 0;
        for (int i = 1; i <= pageCount; ++i) {
            // The same name serves every page: -singlefile leaves out the page number, so pdftoppm
            // writes page.pgm and overwrites the previous one. Setting -f and -l both to i renders
            // one page, counted from 1. Tesseract starts only if the rendering succeeded, so it
            // cannot read the image left by the page before.
            const QString base = dir.filePath(QStringLiteral("page"));
            QByteArray text;
            if (!run(pdftoppm,
                     {"-r", r, "-f", QString::number(i), "-l", QString::number(i), "-singlefile", "-gray", pdfPath, base},
                     nullptr, environment) ||
                !run(tesseract, {base + ".pgm", "stdout", "-l", "nld+eng", "--dpi", tesseractDpi}, &text, environment))
                return -1;
            *words += wordCount(QString::fromUtf8(text));
        }
        // Includes two process starts per page, 20 for the 10 pages, with tesseract loading its
        // models anew each time.
        return clock.nsecsElapsed() / 1e9;
    };
    QProcessEnvironment singleThreaded = QProcessEnvironment::systemEnvironment();
    singleThreaded.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    int theirsWords = 0, singleWords = 0;
    const double theirsDefault = baseline(QProcessEnvironment::systemEnvironment(), &theirsWords);
    const double theirsSingle = baseline(singleThreaded, &singleWords);
    // This must come before std::min, which would otherwise pick the -1 of a failed run as the
    // faster time.
    if (theirsDefault < 0 || theirsSingle < 0)
        return 1;
    const double theirs = std::min(theirsDefault, theirsSingle);

    std::printf("render + recognise, ours:                                 %7.2f s  (%.2f s/page, %d words)\n", ours,
                ours / pageCount, oursWords);
    std::printf("render + recognise, pdftoppm -gray + tesseract per page:  %7.2f s  (%.2f s/page, %d words)\n",
                theirsDefault, theirsDefault / pageCount, theirsWords);
    std::printf("  the same with OMP_THREAD_LIMIT=1:                       %7.2f s  (%.2f s/page, %d words)\n",
                theirsSingle, theirsSingle / pageCount, singleWords);
    // Below 1 means our code is faster: 8 s against 10 s gives 0.80, just on target. The figure is
    // only printed and does not change the exit code.
    std::printf("ratio ours / theirs (faster run): %.2f (target <= 0.80)\n", ours / theirs);

    // Rendering alone: our colour page images against one pdftoppm run over all pages (PPM).
    timer.restart();
    {
        // Opened afresh, so this measurement pays for opening the document, as pdftoppm does in
        // its own process. The images are dropped at once because only the time matters.
        const pdf::Document doc = pdf::Document::open(pdfBytes);
        for (int i = 0; i < doc.pageCount(); ++i)
            (void)PDFSupport::renderPage(*doc.page(i));
    }
    const double oursRender = timer.nsecsElapsed() / 1e9;
    timer.restart();
    // Without -gray the output is colour, to match renderPage's colour images. The separate prefix
    // keeps these files apart from page.pgm. Writing them to disk is part of pdftoppm's time,
    // whereas our images stay in memory.
    if (!run(pdftoppm, {"-r", r, pdfPath, dir.filePath(QStringLiteral("all"))}))
        return 1;
    const double theirsRender = timer.nsecsElapsed() / 1e9;
    std::printf("render alone, ours:                                       %7.2f s  (%.3f s/page)\n", oursRender,
                oursRender / pageCount);
    std::printf("render alone, pdftoppm (one run, all pages, colour PPM):   %7.2f s  (%.3f s/page)\n", theirsRender,
                theirsRender / pageCount);
    std::printf("ratio ours / pdftoppm: %.2f\n", oursRender / theirsRender);
    return 0;
}
