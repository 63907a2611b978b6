// The local model's two heavy steps against command-line baselines measured in the same run:
// verifying the digest of a 3 GB sparse file (as model.safetensors is verified) against
// `sha256sum` on the same file, and downloading a 1 GB file from the loopback HTTPS server (in
// 128 MiB ranges, put together as the install does) against `curl` from the same server.
// Each step runs a few times; the best run of each side counts.
#include "Platform/Crypto/Digest.h"
#include "Zervikon/Recognition/QwenModelDownload.h"
#include "bench/Timing.h"
#include "tests/support/LoopbackHttpsServer.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zv;

namespace {

constexpr qint64 MiB = qint64(1) << 20;
constexpr int runs = 3;

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Runs a program to its end; its time in seconds, or a negative value when it failed.
double timeProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    QElapsedTimer t;
    t.start();
    process.start(program, arguments);
    // Waits without a time limit. A program that cannot be started, crashes or exits with a
    // non-zero code ends up here and yields -1.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    // Taken before the output is read, so that copying it is not counted.
    const double s = seconds(t);
    if (output)
        *output = process.readAllStandardOutput();
    return s;
}

// The smallest time wins, so a single -1 from timeProgram makes the result negative; main relies
// on this to notice a failure in any round. The list must not be empty.
double best(const QList<double>& times) { return *std::min_element(times.cbegin(), times.cend()); }

// A deterministic body of any length, served from one repeating block without copies.
const QByteArray& pattern()
{
    // Built once, on first use; the language guards this initialisation if several threads ask at
    // the same time.
    static const QByteArray block = [] {
        QByteArray b(4 * MiB, Qt::Uninitialized);
        quint32 x = 12345;
        for (qsizetype i = 0; i < b.size(); ++i) {
            // The multiplication wraps at 32 bits, which is well defined for unsigned values. The
            // top byte is used because the low bits of such a generator repeat after very few
            // steps.
            x = x * 1664525u + 1013904223u;
            b[i] = char(x >> 24);
        }
        return b;
    }();
    return block;
}

// Gives `length` bytes of the endless repetition of the block, starting at `offset`. A piece that
// fits in one block is returned as a view without copying, which is valid because the static block
// is never changed or freed while the program runs. Offset 6 MiB with length 1 MiB starts at 2 MiB
// in the block and fits.
QByteArray bodyPiece(qint64 offset, qint64 length)
{
    const QByteArray& block = pattern();
    const qint64 at = offset % block.size();
    if (at + length <= block.size())
        return QByteArray::fromRawData(block.constData() + at, qsizetype(length));
    QByteArray out;
    out.reserve(qsizetype(length));
    while (out.size() < length) {
        // Joins a piece that runs over the block's end. For offset 7 MiB and length 2 MiB, the
        // first turn copies 1 MiB from position 3 MiB, and the second copies 1 MiB from position
        // 0.
        const qint64 from = (offset + out.size()) % block.size();
        out.append(block.constData() + from, qsizetype(std::min<qint64>(block.size() - from, length - out.size())));
    }
    return out;
}

// Hashes in blocks of 4 MiB, so a 1 GiB file never has to fit in memory. The result is lower-case
// hex, or empty when the file cannot be opened.
QByteArray fileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    crypto::Digest hash(crypto::Digest::Algorithm::sha256);
    QByteArray block(4 * MiB, Qt::Uninitialized);
    for (qint64 n = 0; (n = f.read(block.data(), block.size())) > 0;)
        hash.add(QByteArrayView(block.constData(), n));
    return hash.result().toHex();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper
    // Removes itself with everything in it when main returns, on the early returns too.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/model-download-XXXXXX"));
    if (!dir.isValid())
        return 1;

    // ---- the digest of a 3 GB sparse file --------------------------------------------------------
    const qint64 sparseSize = qint64(3) << 30;
    const QString sparse = dir.filePath(QStringLiteral("model.safetensors"));
    {
        // resize sets the length without writing data, and the gap reads back as zeros. Where the
        // file system supports sparse files, disk speed therefore hardly counts in either time.
        // The scope closes the file before sha256sum opens it.
        QFile f(sparse);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(sparseSize))
            return 1;
    }
    QList<double> sumTimes;
    QList<double> verifyTimes;
    QByteArray digest;
    // Both sides take turns within each round, so a change in the machine's load is likelier to
    // touch both than just one.
    for (int i = 0; i < runs; ++i) {
        QByteArray out;
        sumTimes.append(timeProgram(QStringLiteral("sha256sum"), {sparse}, &out));
        // sha256sum prints 64 hex digits followed by the file name. Those digits become the
        // expected value for verify, so each round also checks our digest against another
        // implementation.
        digest = out.left(64);
        const QwenModelDownload::ModelFile file{QStringLiteral("model.safetensors"), sparseSize,
                                                QwenModelDownload::ContentCheck::sha256(digest)};
        QElapsedTimer t;
        t.start();
        try {
            file.verify(sparse);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "verify failed: %s\n", e.what());
            return 1;
        }
        verifyTimes.append(seconds(t));
    }
    QFile::remove(sparse);
    if (best(sumTimes) < 0)
        return 1;
    // Decimal gigabytes: 3 GiB counts as 3.22, so a best time of 2 s gives 1.61 GB/s.
    const double gb = double(sparseSize) / 1e9;
    const double sumSpeed = gb / best(sumTimes);
    const double verifySpeed = gb / best(verifyTimes);

    // ---- a 1 GB download from the loopback server -------------------------------------------------
    const qint64 downloadSize = qint64(1) << 30;
    test::LoopbackHttpsServer server;
    // The handler passes bodyPiece on as a function and builds no 1 GiB array itself.
    server.setHandler([&](const test::LoopbackHttpsServer::Request& r) {
        return test::LoopbackHttpsServer::Reply::rangedStream(r, downloadSize, bodyPiece);
    });
    QwenModelDownload::Settings settings;
    settings.source.host = QStringLiteral("127.0.0.1");
    settings.source.port = server.port();
    settings.source.repositoryPath = QStringLiteral("/repo/resolve/rev");
    settings.source.tls = server.clientConfiguration();
    // With only the size to check, no expected digest is needed here; the content is compared with
    // curl's copy after the timed rounds.
    const QwenModelDownload::ModelFile large{QStringLiteral("large.bin"), downloadSize,
                                             QwenModelDownload::ContentCheck::sizeOnly()};
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
    // The address comes from the same settings as our own download, so curl asks for the same file
    // on the same server.
    const QString url = settings.source.remoteURL(large).toString();
    QList<double> curlTimes;
    QList<double> downloadTimes;
    for (int i = 0; i < runs; ++i) {
        // curl has to be given the test server's own certificate authority, as the system does not
        // know it. With -sS it shows no progress but still reports errors, which timeProgram
        // passes on.
        curlTimes.append(timeProgram(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--http1.1"),
                                                              QStringLiteral("--cacert"), server.caCertificateFile(),
                                                              QStringLiteral("-o"), theirs, url}));
        QElapsedTimer t;
        t.start();
        try {
            QwenModelDownload::download(large, ours, {}, {}, settings);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "download failed: %s\n", e.what());
            return 1;
        }
        downloadTimes.append(seconds(t));
    }
    if (best(curlTimes) < 0)
        return 1;
    // Compares the files left by the last round, outside the timings. When our size is wrong, the
    // two digests are not worked out at all.
    const bool same = QFileInfo(ours).size() == downloadSize && fileDigest(ours) == fileDigest(theirs);
    const double curlSpeed = double(downloadSize) / 1e6 / best(curlTimes);
    const double downloadSpeed = double(downloadSize) / 1e6 / best(downloadTimes);

    std::printf("%-44s %12s %12s\n", "step", "ours", "baseline");
    std::printf("%-44s %9.2f GB/s %7.2f GB/s  (sha256sum)\n", "SHA-256 of a 3 GB sparse file", verifySpeed, sumSpeed);
    std::printf("%-44s %9.0f MB/s %7.0f MB/s  (curl)\n", "download of 1 GB over loopback HTTPS", downloadSpeed, curlSpeed);
    std::printf("%-44s %12s\n", "downloaded bytes equal curl's", same ? "yes" : "NO");
    std::printf("target digest-speed-vs-sha256sum: %.2f >= 0.8 x\n", verifySpeed / sumSpeed);
    std::printf("target download-speed-vs-curl: %.2f >= 0.7 x\n", downloadSpeed / curlSpeed);
    // Only a difference in the bytes makes the run fail here; a missed speed target is printed but
    // still returns 0.
    return same ? 0 : 1;
}
