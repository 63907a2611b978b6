// Opens and saves a generated project of 30 students with about 250 MB of embedded scans, and prints
// the median times against the floor (reading the file and Base64-decoding its blobs alone): the
// open, the first save of the opened document (its preview drawn whole) and a save after one mark
// changed (the preview's other pages kept from the save before), then the
// peak memory of opening it and the time from opening it in the app's document layer to its usable
// window (offscreen) against the time of opening it alone, both in fresh processes; then the open
// of a project whose Base64 writes "/" as "\/" (as many JSON encoders do) against the same project
// with plain slashes (`project_io --escaped-slashes` runs that part alone).
#include "Platform/Files/AtomicFile.h"
#include "bench/OpenToWindow.h"
#include "bench/ScanPdf.h"
#include "Platform/Json/Base64.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <sys/resource.h>

using namespace zv;

namespace {

// A valid PDF of `pages` pages, each carrying one image stream of `imageBytes` random bytes.
QByteArray scanPdf(int pages, qsizetype imageBytes, quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<QByteArray> images;
    for (int i = 0; i < pages; ++i) {
        QByteArray image(imageBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(image.data()), imageBytes / 4);
        images.append(image);
    }
    return bench::scanPdf(pages, images);
}

// Three scan files of 10 students' worth each, two A4 sheets per student, `scanBytes` of images.
Project generatedProject(qsizetype scanBytes = 250ll << 20)
{
    Project p;
    constexpr int students = 30, scans = 3, pagesPerStudent = 2;
    const qsizetype imageBytes = scanBytes / (students * pagesPerStudent);
    for (int s = 0; s < scans; ++s)
        p.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scan %1.pdf").arg(s + 1),
                                scanPdf(students / scans * pagesPerStudent, imageBytes, 7 + s)));
    for (int q = 0; q < 25; ++q) {
        Question question;
        question.id = QUuid::createUuid();
        question.number = QString::number(q + 1);
        question.maxPoints = 3;
        p.questions.append(question);
    }
    for (int i = 0; i < students; ++i) {
        Student st;
        st.id = QUuid::createUuid();
        st.name = QStringLiteral("Leerling %1").arg(i + 1);
        const ScanFile& scan = p.scans[i / (students / scans)];
        for (int k = 0; k < pagesPerStudent; ++k)
            st.pages.append(PageRef{scan.id, (i % (students / scans)) * pagesPerStudent + k});
        for (const auto& q : p.questions) {
            st.scores.insert(q.number, 2);
            ErrorMark m = ErrorMark::create(q.number, st.pages[0], 0.4, 0.5);
            m.comment = QStringLiteral("Rekenfout");
            st.marks.append(m);
        }
        for (const auto& ref : st.pages) {
            PageAnalysis a;
            a.text = QStringLiteral("Naam: %1\nOpgave 1\nOpgave 2").arg(st.name);
            a.boxes = QList<PDFTextBox>{{st.name, 0.9f, QRectF(0.3, 0.08, 0.4, 0.02)}};
            p.ocr.insert(ref, a);
        }
        p.students.append(st);
    }
    return p;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double medianMs(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak resident memory of this process image, in KiB (VmHWM; unlike ru_maxrss it does not carry
// the parent's peak over fork and exec).
long maxRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The floor: read the file and decode every "data" blob into a buffer of its own.
qsizetype floorRun(const QString& path)
{
    const QByteArray bytes = files::readWhole(path);
    qsizetype decoded = 0;
    const QByteArray key = "\"data\":\"";
    for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at)) {
        const qsizetype start = at + key.size();
        const qsizetype end = bytes.indexOf('"', start);
        QByteArray blob(end - start, Qt::Uninitialized);
        decoded += *base64::decode(bytes.constData() + start, end - start, reinterpret_cast<unsigned char*>(blob.data()));
        at = end;
    }
    return decoded;
}

int openOnly(const QString& path)
{
    const long before = maxRssKiB();
    Preferences prefs;
    QElapsedTimer t;
    const double cpuBefore = cpuMs();
    t.start();
    const MarkingDocument doc = MarkingDocument::fromData(files::readWhole(path), prefs);
    const double ms = t.nsecsElapsed() / 1e6, cpu = cpuMs() - cpuBefore;
    std::printf("%ld %ld %lld %.3f %.3f\n", before, maxRssKiB(), qlonglong(doc.project.scans.size()), ms, cpu);
    return 0;
}

// Opens one project written twice, as this system writes it and with every "/" written as "\/",
// in alternating runs; prints the medians and their ratio.
void escapedSlashes()
{
    QTemporaryDir dir;
    const QString plainPath = dir.filePath(QStringLiteral("plain.zervik"));
    const QString escapedPath = dir.filePath(QStringLiteral("escaped.zervik"));
    qsizetype escapes = 0;
    {
        MarkingDocument doc;
        doc.project = generatedProject(100ll << 20);
        QByteArray bytes = doc.fileContents();
        files::writeAtomically(plainPath, bytes);
        // JSON has "/" only inside strings, where "\/" stands for it.
        escapes = bytes.count('/');
        bytes.replace("/", "\\/");
        files::writeAtomically(escapedPath, bytes);
    }
    std::printf("project with escaped slashes: file %.1f MB plain, %.1f MB with %lld \"\\/\"\n",
                QFileInfo(plainPath).size() / 1048576.0, QFileInfo(escapedPath).size() / 1048576.0, qlonglong(escapes));
    Preferences prefs;
    auto timedOpen = [&](const QString& path, std::optional<MarkingDocument>& into) {
        QElapsedTimer t;
        t.start();
        into.emplace(MarkingDocument::fromData(files::readWhole(path), prefs));
        return t.nsecsElapsed() / 1e6;
    };
    // Pairs in turn order (plain first, then escaped first), so that neither file always opens
    // just after the other's document was freed.
    constexpr int runs = 11;
    QList<double> plainTimes, escapedTimes;
    bool same = true;
    for (int i = 0; i < runs; ++i) {
        std::optional<MarkingDocument> plain, escaped;
        if (i % 2 == 0) {
            plainTimes.append(timedOpen(plainPath, plain));
            if (i > 0)
                plain.reset();
            escapedTimes.append(timedOpen(escapedPath, escaped));
        } else {
            escapedTimes.append(timedOpen(escapedPath, escaped));
            escaped.reset();
            plainTimes.append(timedOpen(plainPath, plain));
        }
        // The same scans come out of both.
        if (i == 0)
            same = plain->project.scans == escaped->project.scans;
    }
    const double plainMs = medianMs(plainTimes), escapedMs = medianMs(escapedTimes);
    std::printf("open, plain \"/\":              %8.1f ms\n", plainMs);
    std::printf("open, escaped \"\\/\":           %8.1f ms  (%.2fx plain; same scans: %s)\n", escapedMs,
                escapedMs / plainMs, same ? "yes" : "NO");
    std::printf("target escaped_over_plain: %.2f <= 1.2 ratio\n", escapedMs / plainMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--open-window") {
        const QString path = QString::fromLocal8Bit(argv[2]);
        int appArgc = 1;
        const bench::OpenToWindowTimes t = bench::openToWindow(appArgc, argv, path);
        std::printf("%.3f %.3f %.3f\n", t.windowMs, t.progressMs, t.cpuMs);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper
    if (argc == 2 && QByteArray(argv[1]) == "--escaped-slashes") {
        escapedSlashes();
        return 0;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--open-only")
        return openOnly(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--write") {
        MarkingDocument doc;
        doc.project = generatedProject();
        doc.writeToFile(QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.zervik"));
    qint64 fileSize = 0;
    {
        MarkingDocument doc;
        doc.project = generatedProject();
        doc.writeToFile(path);
        fileSize = QFileInfo(path).size();
    }
    std::printf("project: 30 students, 3 scans, file %.1f MB\n", fileSize / 1048576.0);

    constexpr int runs = 5;
    QList<double> floorTimes, openTimes, saveTimes, markTimes, recoveryTimes, markFloorRatios;
    const QString copyPath = dir.filePath(QStringLiteral("herstel.zervik"));
    Preferences prefs;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        floorRun(path);
        floorTimes.append(t.nsecsElapsed() / 1e6);

        t.restart();
        MarkingDocument doc = MarkingDocument::fromData(files::readWhole(path), prefs);
        openTimes.append(t.nsecsElapsed() / 1e6);

        t.restart();
        doc.writeToFile(path);
        saveTimes.append(t.nsecsElapsed() / 1e6);

        // One mark moved, as a teacher's edit between two saves; the floor again beside it.
        t.restart();
        floorRun(path);
        const double floorBeside = t.nsecsElapsed() / 1e6;
        floorTimes.append(floorBeside);
        doc.project.students[i % doc.project.students.size()].marks[0].x += 0.01;
        t.restart();
        doc.writeToFile(path);
        markTimes.append(t.nsecsElapsed() / 1e6);
        markFloorRatios.append(markTimes.last() / floorBeside);

        t.restart();
        doc.writeRecoveryCopy(copyPath);
        recoveryTimes.append(t.nsecsElapsed() / 1e6);
    }
    const double floorMs = medianMs(floorTimes), openMs = medianMs(openTimes), saveMs = medianMs(saveTimes);
    const double markMs = medianMs(markTimes);
    std::printf("floor (read + Base64 decode): %8.1f ms\n", floorMs);
    std::printf("open:                         %8.1f ms  (%.2fx floor, target <= 2x)\n", openMs, openMs / floorMs);
    std::printf("save, preview drawn whole:    %8.1f ms  (%.2fx floor)\n", saveMs, saveMs / floorMs);
    std::printf("save, one mark changed:       %8.1f ms  (%.2fx floor; %.2fx the floor beside it, median)\n", markMs,
                markMs / floorMs, medianMs(markFloorRatios));
    const double recoveryMs = medianMs(recoveryTimes);
    std::printf("recovery copy (autosave):     %8.1f ms  (%.2fx save, on a worker thread)\n", recoveryMs, recoveryMs / saveMs);
    std::printf("target save_after_mark_over_floor: %.2f <= 2.0 ratio\n", markMs / floorMs);

    // Fresh processes, one open alone and one in the app in turn, so that both meet the same page
    // cache, memory and machine load: the open (peak memory, time, CPU) and the app's read on a
    // worker thread with the document and its window made on the UI thread.
    auto figures = [&](const QString& mode) {
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(), {mode, path});
        run.waitForFinished(-1);
        return run.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    };
    QList<double> peaks, befores, freshOpenTimes, freshOpenCpuTimes, windowTimes, progressTimes, windowCpuTimes;
    for (int i = 0; i < runs; ++i) {
        const QList<QByteArray> open = figures(QStringLiteral("--open-only"));
        if (open.size() == 5) {
            befores.append(open[0].toLong() / 1024.0);
            peaks.append(open[1].toLong() / 1024.0);
            freshOpenTimes.append(open[3].toDouble());
            freshOpenCpuTimes.append(open[4].toDouble());
        }
        const QList<QByteArray> window = figures(QStringLiteral("--open-window"));
        if (window.size() == 3) {
            windowTimes.append(window[0].toDouble());
            progressTimes.append(window[1].toDouble());
            windowCpuTimes.append(window[2].toDouble());
        }
    }
    if (peaks.isEmpty() || windowTimes.isEmpty()) {
        std::printf("fresh-process measurements failed\n");
        return 1;
    }
    const double fileMB = fileSize / 1048576.0, peak = *std::max_element(peaks.cbegin(), peaks.cend());
    std::printf("peak memory while opening:    %8.1f MB  (%.2fx file size, target <= 1.5x; %.1f MB before opening)\n",
                peak, peak / fileMB, medianMs(befores));
    const double freshOpenMs = medianMs(freshOpenTimes), freshOpenCpuMs = medianMs(freshOpenCpuTimes);
    const double windowMs = medianMs(windowTimes), progressMs = medianMs(progressTimes);
    const double windowCpuMs = medianMs(windowCpuTimes);
    std::printf("open, fresh process:          %8.1f ms  (CPU %.1f ms)\n", freshOpenMs, freshOpenCpuMs);
    std::printf("open to usable window (app):  %8.1f ms  (%.2fx the fresh open, %.2fx open above)\n", windowMs,
                windowMs / freshOpenMs, windowMs / openMs);
    if (progressMs >= 0)
        std::printf("task panel shows the read:    %8.1f ms  after the open request\n", progressMs);
    else
        std::printf("task panel shows the read:    never\n");
    std::printf("CPU, open to window (app):    %8.1f ms  (%.2fx the fresh open's)\n", windowCpuMs,
                windowCpuMs / freshOpenCpuMs);
    std::printf("target open_to_window: %.2f <= 1.3 ratio\n", windowMs / freshOpenMs);
    escapedSlashes();
    return 0;
}
