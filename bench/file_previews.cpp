// The file preview programs: the thumbnail of a 300 MB project from its trailer (the program as a
// file manager runs it, and the bytes it reads), and a preview PDF rebuilt from the scans of the
// class 4B project (A4 scans with a removed page and an A3 booklet, no trailer) against a plain
// `qpdf --empty --pages` copy of the same pages, measured in this run.
#include "bench/Timing.h"
#include "preview-extension/LegacyProjectPreview.h"
#include "thumbnail-extension/ThumbnailProvider.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"

#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zv;

namespace {

void line(const char* name, double value, double limit, const char* unit)
{
    std::printf("target %s: %.3f <= %.3f %s\n", name, value, limit, unit);
}

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Run {
    int status = -1;
    double wallMs = 0;
    double cpuMs = 0;      // user and system time of the process
    qint64 bytesRead = -1; // read(2) bytes of the process, from /proc
};

// Runs a program with its output to /dev/null and waits for it.
Run run(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.append(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Run result;
    QElapsedTimer wall;
    wall.start();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        // Waited for without reaping, so that its counters can still be read.
        siginfo_t info{};
        waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
        QFile io(QStringLiteral("/proc/%1/io").arg(pid));
        if (io.open(QIODevice::ReadOnly))
            for (const QByteArray& row : io.readAll().split('\n'))
                if (row.startsWith("rchar:"))
                    result.bytesRead = row.mid(6).trimmed().toLongLong();
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.wallMs = bench::msSince(wall);
        auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper
    const QString data = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/");
    const auto a4 = readWhole(data + "scans-a4.pdf");
    const auto a3 = readWhole(data + "scans-a3-booklet.pdf");
    if (!a4 || !a3) {
        std::fprintf(stderr, "file_previews: the class data is missing in %s\n", qPrintable(data));
        return 1;
    }
    QTemporaryDir dir;
    const QString preview = QStringLiteral(ZERVIKON_PREVIEW_PROGRAM);
    const QString thumbnailer = QStringLiteral(ZERVIKON_THUMBNAILER_PROGRAM);

    // ---- A 300 MB project saved by the app: the class's scans thirteen times over, with the trailer.
    Project large = test::classProject();
    for (int i = 0; i < 13; ++i)
        large.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scans-%1.pdf").arg(i + 1), *a4));
    const QString largePath = dir.filePath(QStringLiteral("large.zervik"));
    MarkingDocument document;
    document.project = large;
    document.writeToFile(largePath);
    const qint64 largeSize = QFileInfo(largePath).size();
    const QString png = dir.filePath(QStringLiteral("thumbnail.png"));

    // Median wall and CPU time of runs of a program.
    struct Timing {
        double wallMs = 0;
        double cpuMs = 0;
    };
    auto median = [](QList<Run> runs) {
        Timing t;
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wallMs < b.wallMs; });
        t.wallMs = runs[runs.size() / 2].wallMs;
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.cpuMs < b.cpuMs; });
        t.cpuMs = runs[runs.size() / 2].cpuMs;
        return t;
    };
    QList<Run> thumbnailRuns;
    for (int i = 0; i < 15; ++i)
        thumbnailRuns.append(run({thumbnailer, QStringLiteral("-s"), QStringLiteral("256"), largePath, png}));
    const Run thumbnailRun = thumbnailRuns.last();
    const Timing thumbnail = median(thumbnailRuns);
    const double thumbnailInProcess = bench::median(9, [&](int) {
        const quicklook::ThumbnailReply reply = quicklook::ThumbnailProvider().provideThumbnail(largePath, QSizeF(256, 256));
        if (quicklook::thumbnailImage(reply).isNull())
            std::fprintf(stderr, "file_previews: the thumbnail did not draw\n");
    });
    if (thumbnailRun.status != 0)
        std::fprintf(stderr, "file_previews: the thumbnailer failed (%d)\n", thumbnailRun.status);

    // ---- The class without a trailer: the A4 scans less one page, and the imported A3 booklet.
    Project klas = test::classProject();
    klas.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("scans-a4.pdf"), *a4));
    klas.scans[0].removedPageIndices = QSet<qint64>{5};
    klas.scans.append(BookletSupport::importScan(QStringLiteral("scans-a3-booklet.pdf"), *a3));
    const QString klasPath = dir.filePath(QStringLiteral("klas-4b.zervik"));
    const QString a4Path = dir.filePath(QStringLiteral("a4.pdf")), bookletPath = dir.filePath(QStringLiteral("booklet.pdf"));
    if (!writeWhole(klasPath, test::encoded(klas)) || !writeWhole(a4Path, *a4) ||
        !writeWhole(bookletPath, klas.scans[1].data())) {
        std::fprintf(stderr, "file_previews: cannot write the fixtures\n");
        return 1;
    }
    const QString out = dir.filePath(QStringLiteral("preview.pdf")), copy = dir.filePath(QStringLiteral("copy.pdf"));
    const QStringList qpdfCopy{QStringLiteral("qpdf"), QStringLiteral("--empty"), QStringLiteral("--pages"), a4Path,
                               QStringLiteral("1-5,7-z"), bookletPath, QStringLiteral("--"), copy};
    // Interleaved, so that both meet the same load of the machine.
    QList<Run> previewRuns, copyRuns;
    int previewStatus = 0, copyStatus = 0;
    for (int i = 0; i < 9; ++i) {
        previewRuns.append(run({preview, klasPath, out}));
        copyRuns.append(run(qpdfCopy));
        previewStatus |= previewRuns.last().status;
        copyStatus |= copyRuns.last().status;
    }
    const Timing rebuild = median(previewRuns), baseline = median(copyRuns);
    if (previewStatus != 0 || copyStatus != 0)
        std::fprintf(stderr, "file_previews: a run failed (preview %d, qpdf %d)\n", previewStatus, copyStatus);
    namespace LP = quicklook::LegacyProjectPreview;
    LP::Preview rebuilt;
    const double rebuildInProcess = bench::median(5, [&](int) { rebuilt = LP::sourcePDF(klasPath, LP::Limits::standard); });

    std::printf("%-68s %9s %9s %9s %9s %7s\n", "file previews (medians)", "wall ms", "CPU ms", "qpdf wall", "qpdf CPU",
                "CPU x");
    std::printf("%-68s %9.1f %9.1f\n",
                qPrintable(QStringLiteral("thumbnail 256 of a %1 MB project (zervikon-thumbnailer)").arg(largeSize / 1000000)),
                thumbnail.wallMs, thumbnail.cpuMs);
    std::printf("%-68s %9.1f\n", "  the same in process (read, decode, scale)", thumbnailInProcess);
    std::printf("%-68s %9.3f\n", "  MB read by the thumbnailer", double(thumbnailRun.bytesRead) / 1e6);
    std::printf("%-68s %9.1f %9.1f %9.1f %9.1f %7.2f\n",
                qPrintable(QStringLiteral("rebuilt preview of %1 pages, %2 (zervikon-preview)")
                               .arg(rebuilt.pageCount)
                               .arg(QLatin1String(LP::originName(rebuilt.origin)))),
                rebuild.wallMs, rebuild.cpuMs, baseline.wallMs, baseline.cpuMs, rebuild.cpuMs / baseline.cpuMs);
    std::printf("%-68s %9.1f\n", "  the same in process (read, decode, check, compose)", rebuildInProcess);
    // The machine is shared with other builds: the targets take the programs' own CPU time, which
    // the load of the machine leaves alone; the wall times are printed beside them.
    line("thumbnail_300mb_cpu_ms", thumbnail.cpuMs, 50, "ms");
    line("thumbnail_bytes_read_mb", double(thumbnailRun.bytesRead) / 1e6, 1.2, "MB");
    line("rebuild_vs_qpdf_copy_cpu", rebuild.cpuMs / baseline.cpuMs, 1.5, "x");
    return 0;
}
