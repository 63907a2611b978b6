// Exports a generated 100-page scan with marks, comments and scores on every page as a corrected
// A4 PDF and prints the time against qpdf merely copying the same pages
// (`qpdf in.pdf --pages in.pdf 1-z -- out.pdf`), both measured in this run. Then prints the time to
// build the preview of a 240-page project on save.
#include "bench/ScanPdf.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectFile/ProjectDocumentPreview.h"
#include "Zervikon/PDF/PDFExport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zv;

namespace {

// A copier-like page: 1654 x 2339 pixels (200 dpi A4), ruled lines and scribbles, as a JPEG of
// about 170 KB.
QByteArray scanJpeg(quint32 seed)
{
    // The seed fixes the random sequence, so main's four seeds give four different pages that come
    // back the same in the next run and keep the timings comparable.
    QRandomGenerator rng(seed);
    QImage image(1654, 2339, QImage::Format_RGB32);
    image.fill(QColor(246, 244, 238));
    QPainter p(&image);
    p.setPen(QPen(QColor(180, 190, 210), 2));
    // Draws 31 rules, the last at y = 300 + 30 * 65 = 2250.
    for (int y = 300; y < 2300; y += 65)
        p.drawLine(100, y, 1554, y);
    p.setPen(QPen(QColor(30, 40, 120), 3));
    for (int i = 0; i < 300; ++i) {
        // bounded() excludes its upper limit, so a stroke starts at x 120 to 1499 and y 280 to
        // 2279. With the offsets below it ends at x 100 to 1538 and y 255 to 2303, inside the
        // image.
        const int x = rng.bounded(120, 1500), y = rng.bounded(280, 2280);
        p.drawLine(x, y, x + rng.bounded(-20, 40), y + rng.bounded(-25, 25));
    }
    // The painter has to let go of the image before setPixel writes to it directly; the noise then
    // lies over the lines.
    p.end();
    // At most 60000 of the 3.9 million pixels change, about 1.5%, since a pixel can be hit twice.
    // The light speckles leave less for JPEG to compress away than flat paper would.
    for (int i = 0; i < 60000; ++i) // dust and sensor noise
        image.setPixel(rng.bounded(image.width()), rng.bounded(image.height()),
                       qRgb(rng.bounded(190, 255), rng.bounded(190, 255), rng.bounded(190, 255)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    writer.write(image);
    return bytes;
}

// Plain text is mixed with two kinds of math delimiters, so the export has to set formulas as well
// as words. Both the export pages and the preview project pick from this list by a rotating index.
const QStringList comments{
    QStringLiteral("Rekenfout"),
    QStringLiteral("Eenheid vergeten"),
    QStringLiteral("Let op het teken: $-(a-b) = b - a$"),
    QStringLiteral("Je moet hier de stelling van Pythagoras gebruiken, niet de sinusregel."),
    QStringLiteral("\\(\\frac{1}{2}\\) is niet gelijk aan 0,2"),
};

// Five marks meet five comments, so a page carries each comment once, starting one further on the
// next page. Page 7 starts at index 7 % 5 = 2 and ends at 11 % 5 = 1.
QList<PDFExportMark> marksFor(int page)
{
    QList<PDFExportMark> marks;
    for (int k = 0; k < 5; ++k) {
        PDFExportMark m;
        // x cycles through 0.3, 0.4 and 0.5 while y steps from 0.15 to 0.79, so no two marks share
        // a point.
        m.point = QPointF(0.3 + 0.1 * (k % 3), 0.15 + 0.16 * k);
        m.kind = k % 2 ? CorrectionMarkKind::addition : CorrectionMarkKind::deduction;
        // Odd k gives additions numbered 1 and 3; deductions carry no number. The explicit
        // optional gives both branches of the conditional a common type.
        m.curlNumber = k % 2 ? std::optional<qint64>(k) : std::nullopt;
        m.comment = comments[(page + k) % comments.size()];
        marks.append(m);
    }
    return marks;
}

// The remainder by 4 keeps the earned points within 0 to the maximum of 3. Page 6 gets 2, 3 and 0.
QList<PDFExportScore> scoresFor(int page)
{
    QList<PDFExportScore> scores;
    for (int k = 0; k < 3; ++k) {
        PDFExportScore s;
        s.earned = (page + k) % 4;
        s.maximum = 3;
        s.marginCenterX = 0.085;
        // The frames start at 0.1, 0.4 and 0.7 and are 0.28 high, which leaves a gap of 0.02
        // between them and ends the last at 0.98.
        s.questionFrame = QRectF(0.05, 0.1 + 0.3 * k, 0.9, 0.28);
        if (k == 1)
            s.comment = ScoreComment{QStringLiteral("Goed beredeneerd"), std::nullopt, std::nullopt, std::nullopt};
        scores.append(s);
    }
    return scores;
}

// Sorts its own copy, so the caller's list keeps the order of the runs. The list must not be
// empty; an even count gives the upper of the two middle values.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Project previewProject(const QList<QByteArray>& images)
{
    // 120 pupils with two sheets each, in three scans of 80 pages.
    Project p;
    for (int s = 0; s < 3; ++s)
        p.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scan %1.pdf").arg(s + 1), bench::scanPdf(80, images)));
    for (int q = 0; q < 8; ++q) {
        Question question;
        question.id = QUuid::createUuid();
        question.number = QString::number(q + 1);
        question.maxPoints = 3;
        p.questions.append(question);
    }
    for (int i = 0; i < 120; ++i) {
        Student st;
        st.id = QUuid::createUuid();
        st.name = QStringLiteral("Leerling %1").arg(i + 1);
        // Forty pupils of two pages fill one scan of 80. Pupil 95 lands in scan 95 / 40 = 2 at 95
        // % 40 = 15, so on pages 30 and 31. Changing the number of pupils, scans or pages means
        // changing these divisors too.
        const ScanFile& scan = p.scans[i / 40];
        st.pages = {PageRef{scan.id, (i % 40) * 2}, PageRef{scan.id, (i % 40) * 2 + 1}};
        for (int q = 0; q < p.questions.size(); ++q) {
            const QString number = p.questions[q].number;
            st.scores.insert(number, (i + q) % 4);
            // Questions 0 to 3 go on the first page and 4 to 7 on the second. A ninth question
            // would index past the two pages.
            st.questionPages.insert(number, st.pages[q / 4]);
            ErrorMark m = ErrorMark::create(number, st.pages[q / 4], 0.4, 0.1 + 0.2 * (q % 4));
            m.comment = comments[(i + q) % comments.size()];
            st.marks.append(m);
        }
        p.students.append(st);
    }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QList<QByteArray> images{scanJpeg(1), scanJpeg(2), scanJpeg(3), scanJpeg(4)};
    constexpr int pageCount = 100;
    const QByteArray scan = bench::scanPdf(pageCount, images);
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    files::writeAtomically(in, scan);
    std::printf("scan: %d pages, %.1f MB (JPEG pages of about %lld KB)\n", pageCount, scan.size() / 1048576.0,
                qlonglong(images[0].size() / 1024));

    QList<PDFExportPage> pages;
    for (int i = 0; i < pageCount; ++i)
        pages.append({scan, i, marksFor(i), scoresFor(i), {}});

    constexpr int runs = 5;
    QList<double> exportTimes, copyTimes;
    qsizetype exported = 0;
    PDFSupport::exportA4(pages); // warm up fonts and the math font
    // Export and copy take turns within a run, so a change in the machine's load touches both
    // series.
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray pdf = PDFSupport::exportA4(pages);
        // Writing the file is part of the measured time, because qpdf's time also includes writing
        // its output.
        files::writeAtomically(dir.filePath(QStringLiteral("export.pdf")), pdf);
        exportTimes.append(t.nsecsElapsed() / 1e6);
        exported = pdf.size();

        QProcess qpdf;
        qpdf.setStandardInputFile(QProcess::nullDevice());
        t.restart();
        qpdf.start(QStringLiteral("qpdf"), {in, QStringLiteral("--pages"), in, QStringLiteral("1-z"), QStringLiteral("--"),
                                            dir.filePath(QStringLiteral("copy.pdf"))});
        // -1 lifts the default limit of 30 seconds, so a slow copy is timed to its end.
        qpdf.waitForFinished(-1);
        copyTimes.append(t.nsecsElapsed() / 1e6);
        if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0) {
            std::printf("qpdf failed: %s\n", qpdf.readAllStandardError().constData());
            return 1;
        }
    }
    const double exportMs = median(exportTimes), copyMs = median(copyTimes);
    std::printf("qpdf page copy (baseline):     %8.1f ms\n", copyMs);
    std::printf("A4 export with corrections:    %8.1f ms  (%.2fx the copy, target <= 3x; %.1f MB written)\n", exportMs,
                exportMs / copyMs, exported / 1048576.0);

    // The preview on save of a 240-page project: the JSON alone, the first save (which renders
    // the first sheet) and a following save (the first sheet from the cache).
    Preferences preferences;
    Preferences::setStandardForTesting(&preferences);
    const Project project = previewProject(images);
    QList<double> jsonTimes, nextTimes;
    double firstMs = 0;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray json = encodeJson(project);
        jsonTimes.append(t.nsecsElapsed() / 1e6);
        // A new object for each pass makes the first encode below start without a cached sheet;
        // the second encode uses the same object and finds it.
        ProjectDocumentPreview preview;
        t.restart();
        preview.encode(project);
        // Keeps the fastest of the three first saves, not the median: 80, 60 and 70 ms give 60.
        firstMs = r == 0 ? t.nsecsElapsed() / 1e6 : std::min(firstMs, t.nsecsElapsed() / 1e6);
        t.restart();
        preview.encode(project);
        nextTimes.append(t.nsecsElapsed() / 1e6);
    }
    const double jsonMs = median(jsonTimes), nextMs = median(nextTimes);
    std::printf("save of a 240-page project, JSON alone:        %8.1f ms\n", jsonMs);
    // The preview's share is the whole save less the JSON alone, so 120 ms against 90 ms is
    // printed as 30. As a difference of separate measurements it can dip below zero when the share
    // is tiny.
    std::printf("  with the preview, first save:                 %8.1f ms  (preview %.1f ms)\n", firstMs, firstMs - jsonMs);
    std::printf("  with the preview, next save (cached sheet):   %8.1f ms  (preview %.1f ms)\n", nextMs, nextMs - jsonMs);
    // The registered pointer refers to a local of main, so it is cleared before that object is
    // destroyed.
    Preferences::setStandardForTesting(nullptr);
    return 0;
}
