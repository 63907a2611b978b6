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

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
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
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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

    Run thumbnailRun;
    const double thumbnailProgram = bench::median(9, [&](int) {
        thumbnailRun = run({thumbnailer, QStringLiteral("-s"), QStringLiteral("256"), largePath, png});
    });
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
    int previewStatus = 0, copyStatus = 0;
    double rebuild = 0, baseline = 0;
    {
        QList<double> ours, theirs;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            previewStatus |= run({preview, klasPath, out}).status;
            ours.append(bench::msSince(t));
            t.restart();
            copyStatus |= run(qpdfCopy).status;
            theirs.append(bench::msSince(t));
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        rebuild = ours[ours.size() / 2];
        baseline = theirs[theirs.size() / 2];
    }
    if (previewStatus != 0 || copyStatus != 0)
        std::fprintf(stderr, "file_previews: a run failed (preview %d, qpdf %d)\n", previewStatus, copyStatus);
    namespace LP = quicklook::LegacyProjectPreview;
    LP::Preview rebuilt;
    const double rebuildInProcess = bench::median(5, [&](int) { rebuilt = LP::sourcePDF(klasPath, LP::Limits::standard); });

    std::printf("%-58s %10s %10s %8s\n", "file previews", "ms", "qpdf ms", "ratio");
    std::printf("%-58s %10.1f\n",
                qPrintable(QStringLiteral("thumbnail 256 of a %1 MB project (zervikon-thumbnailer)").arg(largeSize / 1000000)),
                thumbnailProgram);
    std::printf("%-58s %10.1f\n", "  the same in process (read, decode, scale)", thumbnailInProcess);
    std::printf("%-58s %10.3f\n", "  MB the thumbnailer read", double(thumbnailRun.bytesRead) / 1e6);
    std::printf("%-58s %10.1f %10.1f %8.2f\n",
                qPrintable(QStringLiteral("rebuilt preview, %1 pages (%2; zervikon-preview)")
                               .arg(rebuilt.pageCount)
                               .arg(QLatin1String(LP::originName(rebuilt.origin)))),
                rebuild, baseline, rebuild / baseline);
    std::printf("%-58s %10.1f\n", "  the same in process (read, decode, check, compose)", rebuildInProcess);
    line("thumbnail_300mb_ms", thumbnailProgram, 50, "ms");
    line("thumbnail_bytes_read_mb", double(thumbnailRun.bytesRead) / 1e6, 1.2, "MB");
    line("rebuild_vs_qpdf_copy", rebuild / baseline, 1.5, "x");
    return 0;
}
