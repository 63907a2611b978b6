/*
 * Downloads the model files over HTTPS, checks them and installs them as one folder named after
 * the revision. An install works in a temporary folder inside the storage folder: each file is
 * fetched, whole or in ranges, and verified there, and only the complete set is moved to its final
 * path by a rename. Installing and removing both hold the exclusive storage lock, which also makes
 * it possible to delete leftovers of earlier downloads. Failed transfers are retried, whereas a
 * wrong reply or wrong content ends the install. Once installed, files are checked by size alone,
 * because hashing them each time would mean reading gigabytes.
 */
#include "Zervikon/Recognition/QwenModelDownload.h"

#include "Platform/Crypto/Digest.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Network/FileDownload.h"
#include "Platform/Tasks/CancellableSleep.h"
#include "Platform/Tasks/Cancellation.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace QwenModelDownload {

namespace {

// 4 MiB (4,194,304 bytes), used both for copying and for hashing. It also bounds how much work is
// done between two cancellation checks.
constexpr qint64 blockSize = qint64(4) << 20;
constexpr auto progressInterval = std::chrono::milliseconds(125);
// Shared by install, which creates folders with this prefix, and clearAbandonedDownloads, which
// recognises them by it. Changing it leaves older leftovers undeleted.
const QString temporaryPrefix = QStringLiteral(".download-");

[[noreturn]] void fail(Failure::Case c) { throw Failure(c); }

// The error number is passed in rather than read here, since errno may be overwritten by calls
// made while the message is built.
[[noreturn]] void fileFailure(const QString& what, const QString& path, int error)
{
    throw files::FileError(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)))
                               .toStdString());
}

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// lstat of a path: a regular file that is no symbolic link, with its size.
std::optional<qint64> regularFileSize(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Deletes a file, a symbolic link or a folder with everything in it, never following links.
void removeTree(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(fsPath(path), error);
    if (error)
        fileFailure(QStringLiteral("remove"), path, error.value());
}

QByteArray hex(const QByteArray& digest) { return digest.toHex(); }

// Appends `chunk` to the open descriptor `out` in blocks of 4 MiB, checking `stop` before each.
void appendFile(int out, const QString& chunk, const QString& destination, const std::stop_token& stop)
{
    // O_CLOEXEC keeps the descriptor from leaking into programs the process starts.
    const int in = ::open(QFile::encodeName(chunk).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fileFailure(QStringLiteral("open"), chunk, errno);
    // Closes the input on every way out, including the exceptions for cancellation and failed
    // writes. `out` belongs to the caller and stays open.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    bool copyRange = true;
    QByteArray buffer;
    for (;;) {
        throwIfCancelled(stop);
        ssize_t n = -1;
        if (copyRange) {
            // With null offsets the kernel advances the file positions of both descriptors, so
            // each call continues where the last one ended and successive chunks line up in `out`.
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(blockSize), 0);
            // The file system or kernel does not support this kind of copy. The failed call moved
            // neither position, so the read and write loop can take over at the same point.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                copyRange = false;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fileFailure(QStringLiteral("write"), destination, errno);
        } else {
            if (buffer.isEmpty())
                buffer.resize(blockSize);
            n = ::read(in, buffer.data(), size_t(blockSize));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fileFailure(QStringLiteral("read"), chunk, errno);
            // write may accept fewer bytes than asked: if 4,194,304 were read and 1,000,000
            // written, the next round starts at offset 1,000,000.
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(out, buffer.constData() + written, size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    fileFailure(QStringLiteral("write"), destination, errno);
                written += w;
            }
        }
        // Zero means the end of the chunk for either copy method.
        if (n == 0)
            return;
    }
}

// One request attempt: the request built for an address, the reply's checks, the progress.
class QwenFileTransfer {
public:
    // The file, progress callback and settings are kept as references, so they must outlive the
    // transfer. `range` is half-open: the first byte is included, the second is not.
    QwenFileTransfer(const ModelFile& file, std::optional<std::pair<qint64, qint64>> range, QString destination,
                     const std::function<void(qint64)>& progress, const Settings& settings)
        : file_(file), range_(range), destination_(std::move(destination)), progress_(progress), settings_(settings)
    {
    }

    QList<std::pair<QByteArray, QByteArray>> headers() const
    {
        // Asks for the bytes unencoded. A compressed body would not match the sizes and ranges
        // that are compared afterwards.
        QList<std::pair<QByteArray, QByteArray>> h{{"Accept-Encoding", "identity"}};
        // HTTP ranges include their last byte, hence the minus one: the pair (0, 100) becomes
        // "bytes=0-99" and expects 100 bytes.
        if (range_)
            h.append({"Range", "bytes=" + QByteArray::number(range_->first) + '-' + QByteArray::number(range_->second - 1)});
        return h;
    }

    qint64 expected() const { return range_ ? range_->second - range_->first : file_.size; }

    void run(const std::stop_token& stop)
    {
        net::DownloadRequest request;
        request.url = settings_.source.remoteURL(file_);
        request.headers = headers();
        request.idleTimeout = settings_.idleTimeout;
        request.stallTimeout = settings_.stallTimeout;
        // Redirects are held to the same address rule as the final reply, since the files may be
        // delivered from another host than the one asked.
        request.followRedirect = [this](const QUrl& url) { return settings_.source.allowsURL(url); };
        request.maximumBodyBytes = expected();
        request.bodyFile = destination_;
        request.tls = settings_.source.tls;
        const qint64 total = expected();
        auto lastUpdate = std::chrono::steady_clock::now();
        request.progress = [&](qint64 bytes) {
            const auto now = std::chrono::steady_clock::now();
            // Limits updates to one per 125 ms, but lets the last byte through so that the count
            // reaches the full size.
            if (bytes == total || now - lastUpdate >= progressInterval) {
                lastUpdate = now;
                if (progress_)
                    progress_(bytes);
            }
        };
        try {
            check(net::download(request, stop));
        } catch (...) {
            // No partial or rejected body stays behind, whether the transfer failed, was cancelled
            // or did not pass the checks.
            QFile::remove(destination_);
            throw;
        }
    }

private:
    void check(const net::DownloadResponse& response) const
    {
        // An oversized body is the file's fault whatever else the reply says.
        if (response.bodyTooLarge)
            fail(Failure::Case::invalidFile);
        if (!settings_.source.allowsURL(response.url))
            fail(Failure::Case::badResponse);
        if (range_) {
            // For the pair (0, 100) of a 250-byte file this is "bytes 0-99/250". The total at the
            // end also shows that the server holds a file of the expected size.
            const QByteArray expectedRange = "bytes " + QByteArray::number(range_->first) + '-' +
                                             QByteArray::number(range_->second - 1) + '/' + QByteArray::number(file_.size);
            // A plain 200 is refused here: it would mean the server ignored the range and sent the
            // file from its start, which would corrupt the joined file.
            if (response.status != 206 || response.header("Content-Range") != expectedRange)
                fail(Failure::Case::badResponse);
        } else if (response.status != 200) {
            fail(Failure::Case::badResponse);
        }
        // Compares both the received count and the size on disk. A missing file gives nullopt,
        // which differs from every number and so fails as well.
        if (response.bodyBytes != expected() || regularFileSize(destination_) != expected())
            fail(Failure::Case::invalidFile);
    }

    const ModelFile& file_;
    std::optional<std::pair<qint64, qint64>> range_;
    QString destination_;
    const std::function<void(qint64)>& progress_;
    const Settings& settings_;
};

// Returns nullopt when the volume cannot be queried; install then skips the space check rather
// than refusing to start.
std::optional<qint64> volumeSpace(const QString& folder)
{
    const QStorageInfo volume(folder);
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    return volume.bytesAvailable();
}

// Creates the storage folder (parents as needed, the folder itself 0700; an existing one is fine).
void makeStorageFolder(const QString& storage)
{
    const QString parent = QFileInfo(storage).absolutePath();
    if (!QDir().mkpath(parent))
        fileFailure(QStringLiteral("mkdir"), parent, errno ? errno : EACCES);
    // Only the last folder is made with mode 0700. EEXIST is accepted because the storage folder
    // normally survives from an earlier install.
    if (::mkdir(QFile::encodeName(storage).constData(), 0700) != 0 && errno != EEXIST)
        fileFailure(QStringLiteral("mkdir"), storage, errno);
}

// Marks a folder as one that backups skip (the cache-directory tag the backup tools honour).
void excludeFromBackups(const QString& folder)
{
    QFile tag(folder + QStringLiteral("/CACHEDIR.TAG"));
    if (tag.open(QIODevice::WriteOnly))
        tag.write("Signature: 8a477f597d28d172789f06886806bc55\n# Zervikon: downloaded model files\n");
}

// Puts the finished temporary folder in place of whatever is at the install folder's path.
void moveIntoPlace(const QString& temporary, const QString& install, const QList<ModelFile>& files)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(install);
    if (exists(install)) {
        // Swap the two atomically, then delete the old one, which now sits at the temporary path.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
            fileFailure(QStringLiteral("rename"), install, errno);
        return;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        // Saved at once, because the lstat calls in isInstalled can change errno. If a complete
        // install has appeared at the path meanwhile, the failed rename does not matter.
        const int error = errno;
        if (!isInstalled(install, files))
            fileFailure(QStringLiteral("rename"), install, error);
    }
}

} // namespace

QString Failure::description() const
{
    switch (case_) {
    case Case::noFolder: return QStringLiteral("De opslagmap van Qwen is niet beschikbaar.");
    case Case::diskFull: return QStringLiteral("Er is niet genoeg vrije ruimte om Qwen te downloaden.");
    case Case::badResponse: return QStringLiteral("Hugging Face kon het Qwen-model niet leveren. Probeer het opnieuw.");
    case Case::invalidFile:
        return QStringLiteral("De download van Qwen is onvolledig of komt niet overeen met het verwachte model.");
    case Case::storageBusy: return QStringLiteral("Qwen is al in gebruik. Probeer het opnieuw zodra die taak klaar is.");
    }
    return {};
}

// The text is built on first use and kept in the exception, so the returned pointer stays valid as
// long as the object does.
const char* Failure::what() const noexcept
{
    if (what_.empty())
        what_ = description().toStdString();
    return what_.c_str();
}

// Sizes and digests belong to one exact revision and must be changed together with it. The sizes
// add up to 3,105,282,933 bytes, of which model.safetensors alone takes more than 99 percent, so
// it dominates time and progress.
const QList<ModelFile>& modelFiles()
{
    // The published digests of the revision: SHA-256 where the hub gives one, otherwise the git
    // blob id (as exact as a digest); README.md has neither and nothing reads it, so its size is
    // its only check.
    static const QList<ModelFile> table{
        {QStringLiteral("README.md"), 2279, ContentCheck::sizeOnly()},
        {QStringLiteral("added_tokens.json"), 707,
         ContentCheck::sha256("c0284b582e14987fbd3d5a2cb2bd139084371ed9acbae488829a1c900833c680")},
        {QStringLiteral("chat_template.jinja"), 5292,
         ContentCheck::sha256("3636d0f0bd6bef02654cdffdc447b79cb2cef8ab02cc75267345946291a489e4")},
        {QStringLiteral("config.json"), 7137, ContentCheck::gitBlob("f16fd1e371d6d513f2864c8f357aa51758541f83")},
        {QStringLiteral("generation_config.json"), 269,
         ContentCheck::sha256("8469742d1fce0de951c8909b26a2c0c0d8490837ce476efb114da9e0cefc4d44")},
        {QStringLiteral("model.safetensors"), 3093767519,
         ContentCheck::sha256("5dfcf44a2af6329fcca64eff81569726eb8df42e43f8d2d4818d25502f7277bd")},
        {QStringLiteral("model.safetensors.index.json"), 64742,
         ContentCheck::sha256("58a7841d7bff2548dd91577d216274a83cf1b500bc6a534b809d6c1b1707cf2b")},
        {QStringLiteral("preprocessor_config.json"), 782,
         ContentCheck::sha256("93585062a80db5e8ca038efc7726a3e6411d9db948472d81d63c6303993be8c5")},
        {QStringLiteral("special_tokens_map.json"), 613,
         ContentCheck::sha256("76862e765266b85aa9459767e33cbaf13970f327a0e88d1c65846c2ddd3a1ecd")},
        {QStringLiteral("tokenizer.json"), 11422654,
         ContentCheck::sha256("aeb13307a71acd8fe81861d94ad54ab689df773318809eed3cbe794b4492dae4")},
        {QStringLiteral("tokenizer_config.json"), 10939,
         ContentCheck::gitBlob("5fead748a92a16fbf8a84c120b02ec82a70aa1e1")},
    };
    return table;
}

qint64 totalSize(const QList<ModelFile>& files)
{
    qint64 total = 0;
    for (const ModelFile& f : files)
        total += f.size;
    return total;
}

// A missing file, a folder or a symbolic link yields no size and so never matches.
bool ModelFile::sizeMatches(const QString& path) const { return regularFileSize(path) == size; }

// Returns normally only if the file passes. The size comes first because it is cheap and spares
// the hashing of a file that cannot match.
void ModelFile::verify(const QString& path, std::stop_token stop) const
{
    if (!sizeMatches(path))
        fail(Failure::Case::invalidFile);
    crypto::Digest::Algorithm algorithm = crypto::Digest::Algorithm::sha256;
    switch (check.kind) {
    // For such a file the size test above was the whole check. An entry of kind none, by contrast,
    // is always rejected, so a file without a stated check cannot be installed.
    case ContentCheck::Kind::sizeOnly: return;
    case ContentCheck::Kind::none: fail(Failure::Case::invalidFile);
    case ContentCheck::Kind::sha256: algorithm = crypto::Digest::Algorithm::sha256; break;
    case ContentCheck::Kind::gitBlob: algorithm = crypto::Digest::Algorithm::sha1; break;
    }
    crypto::Digest hash(algorithm);
    // A git blob id is the SHA-1 of "blob <size>\0" and the bytes.
    if (check.kind == ContentCheck::Kind::gitBlob)
        hash.add("blob " + QByteArray::number(size) + '\0');
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fileFailure(QStringLiteral("open"), path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    QByteArray buffer(blockSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(blockSize));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fileFailure(QStringLiteral("read"), path, errno);
        if (n == 0)
            break;
        hash.add(QByteArrayView(buffer.constData(), n));
        // Checked after each block, so a stop during the hashing of the large model file takes
        // effect within 4 MiB.
        throwIfCancelled(stop);
    }
    // toHex writes lower-case letters and the comparison is exact, so digests in the table must be
    // lower case too.
    if (hex(hash.result()) != check.digest)
        fail(Failure::Case::invalidFile);
}

QUrl Source::baseURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    // 443 is the default for https and is left out, which keeps the address in its usual form.
    if (port != 443)
        url.setPort(port);
    url.setPath(repositoryPath);
    return url;
}

QUrl Source::remoteURL(const ModelFile& file) const
{
    QUrl url = baseURL();
    url.setPath(repositoryPath + QLatin1Char('/') + file.name);
    return url;
}

// Accepts https addresses without user information, on the source host or on a subdomain of the
// delivery domain. It serves both as the redirect filter and as the check of the final address.
bool Source::allowsURL(const QUrl& url) const
{
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    // QUrl::port() gives -1 when the address names no port.
    if (url.port() != -1 && url.port() != port)
        return false;
    const QString h = url.host(QUrl::FullyEncoded).toLower();
    if (h.isEmpty())
        return false;
    // The added dot makes the suffix match whole labels only: a host name that merely ends in the
    // same letters is refused, and so is the bare delivery domain unless it is the host itself.
    return h == host.toLower() || h.endsWith(QLatin1Char('.') + deliveryDomain.toLower());
}

// The revision is the folder name, so another revision installs beside this one instead of
// counting as already installed.
QString destination(const QString& storage, const Settings& settings)
{
    return storage + QLatin1Char('/') + settings.revision;
}

// Looks at sizes only and reads no content, which makes it cheap enough to call repeatedly.
// Contents were verified before the folder got its name. An empty file list counts as installed.
bool isInstalled(const QString& installFolder, const QList<ModelFile>& files)
{
    return std::all_of(files.cbegin(), files.cend(), [&](const ModelFile& f) {
        return f.sizeMatches(installFolder + QLatin1Char('/') + f.name);
    });
}

void fetch(const ModelFile& file, std::optional<std::pair<qint64, qint64>> range, const QString& destination,
           const std::function<void(qint64)>& progress, std::stop_token stop, const Settings& settings)
{
    // Every attempt starts the file or range from its first byte; nothing of a failed one is
    // reused.
    for (int attempt = 1;; ++attempt) {
        throwIfCancelled(stop);
        try {
            QwenFileTransfer(file, range, destination, progress, settings).run(stop);
            // Only net::TransferError is retried. A Failure from the reply checks leaves at once,
            // as does a cancellation.
            return;
        } catch (const net::TransferError&) {
            if (attempt >= settings.attempts)
                throw;
        }
        // The wait grows with each attempt: one retryUnit after the first failure, two after the
        // second. With attempts set to 3 there are at most three requests and two waits.
        sleepUnlessCancelled(settings.retryUnit * attempt, stop);
    }
}

// Files up to rangeSize come in one request, larger ones in consecutive ranges, so a broken
// connection costs one range and not the whole file. The result is not verified here; install does
// that.
void download(const ModelFile& file, const QString& destination, const std::function<void(qint64)>& progress,
              std::stop_token stop, const Settings& settings)
{
    if (file.size <= settings.rangeSize) {
        fetch(file, std::nullopt, destination, progress, stop, settings);
        return;
    }
    // Truncated at the start, since the ranges are only ever appended. Mode 0600 keeps the file
    // readable for its owner alone.
    const int out = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        fail(Failure::Case::noFolder);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{out};
    const QString chunk = destination + QStringLiteral(".chunk");
    // Ranges must be fetched in ascending order, because appendFile writes at the current end.
    // With rangeSize 100 and a size of 250 they are 0 to 100, 100 to 200 and 200 to 250.
    for (qint64 start = 0; start < file.size; start += settings.rangeSize) {
        throwIfCancelled(stop);
        const qint64 end = std::min(start + settings.rangeSize, file.size);
        fetch(
            file, std::pair(start, end), chunk,
            [&](qint64 bytes) {
                if (progress)
                    progress(start + bytes);
            },
            stop, settings);
        try {
            appendFile(out, chunk, destination, stop);
        } catch (...) {
            QFile::remove(chunk);
            throw;
        }
        // Each chunk is deleted once it is appended, so the extra disk space needed stays at one
        // range.
        QFile::remove(chunk);
    }
}

// Call this only with the exclusive lock held: a folder of a running download looks the same as an
// abandoned one and would be deleted.
void clearAbandonedDownloads(const QString& storage)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(fsPath(storage), error);
    if (error)
        fileFailure(QStringLiteral("list"), storage, error.value());
    for (const std::filesystem::directory_entry& entry : entries) {
        const QString name = QFile::decodeName(entry.path().filename().string().c_str());
        if (!name.startsWith(temporaryPrefix))
            continue;
        const QString rest = name.mid(temporaryPrefix.size());
        // 36 is the length of a UUID with hyphens and without braces, as install writes it.
        // Anything else that happens to begin with the prefix is left alone.
        if (rest.size() != 36 || QUuid::fromString(rest).isNull())
            continue;
        // Does not follow links, so a symbolic link to a folder is not taken for a leftover.
        const std::filesystem::file_status status = entry.symlink_status(error);
        if (error)
            fileFailure(QStringLiteral("stat"), storage + QLatin1Char('/') + name, error.value());
        if (status.type() == std::filesystem::file_type::directory)
            removeTree(storage + QLatin1Char('/') + name);
    }
}

// Returns normally only when the full set is in place; otherwise it throws and leaves an earlier
// folder at the install path untouched until the final swap. `progress` receives fractions from 0
// to 0.995.
void install(const QString& storage, const std::function<void(double)>& progress, std::stop_token stop,
             const Settings& settings)
{
    const QString installFolder = destination(storage, settings);
    // The common case needs neither lock nor network, so it also succeeds while another task holds
    // the storage.
    if (isInstalled(installFolder, settings.files))
        return;
    throwIfCancelled(stop);
    makeStorageFolder(storage);
    // The lock file lies in the storage folder, so the folder has to exist first. The lock is held
    // until the function returns.
    const QwenStorageLock lock(storage, true);
    clearAbandonedDownloads(storage);
    // Asked again under the lock, because another process may have finished its install since the
    // first check.
    if (isInstalled(installFolder, settings.files))
        return;

    const qint64 total = totalSize(settings.files);
    const std::optional<qint64> space =
        settings.availableSpace ? settings.availableSpace(storage) : volumeSpace(storage);
    // The reserve covers what is needed beyond the files themselves, such as the chunk on disk
    // beside the file it is appended to.
    if (space && *space < total + settings.spaceReserve)
        fail(Failure::Case::diskFull);

    // Placed inside the storage folder so that the final rename stays on one file system; across
    // file systems it would fail.
    const QString temporary =
        storage + QLatin1Char('/') + temporaryPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (::mkdir(QFile::encodeName(temporary).constData(), 0700) != 0)
        fileFailure(QStringLiteral("mkdir"), temporary, errno);
    // Runs on every exit. After a plain rename the path is gone and nothing happens; after a swap
    // it deletes the old install. It is declared after the lock and so destroyed before it, which
    // keeps the deletion under the lock. Errors are ignored because a destructor must not throw.
    struct Cleanup {
        QString path;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(fsPath(path), ignored);
        }
    } cleanup{temporary};
    // The tag travels with the folder when it is renamed, and isInstalled ignores it because it is
    // not in the file list.
    excludeFromBackups(temporary);

    qint64 finished = 0;
    for (const ModelFile& file : settings.files) {
        const QString target = temporary + QLatin1Char('/') + file.name;
        download(
            file, target,
            [&](qint64 bytes) {
                // With a total of 1000, 400 finished and 100 of the current file, this reports
                // 0.5. The cap keeps it below 1 while verification and the move are still to come.
                if (progress && total > 0)
                    progress(std::min(double(finished + bytes) / double(total), 0.995));
            },
            stop, settings);
        // Must come before the move, since later checks look at sizes only and would not notice
        // wrong content.
        file.verify(target, stop);
        finished += file.size;
    }
    throwIfCancelled(stop);
    if (isInstalled(installFolder, settings.files))
        return;
    moveIntoPlace(temporary, installFolder, settings.files);
}

// Deletes this revision's folder and any leftovers; folders of other revisions and the storage
// folder itself remain. Without a storage folder there is nothing to do, and taking the lock would
// fail.
void remove(const QString& storage, const Settings& settings)
{
    if (!exists(storage))
        return;
    const QwenStorageLock lock(storage, true);
    clearAbandonedDownloads(storage);
    const QString installFolder = destination(storage, settings);
    if (exists(installFolder))
        removeTree(installFolder);
}

} // namespace QwenModelDownload

// Does not return without the lock: a lock held elsewhere gives storageBusy, any other failure
// noFolder. Exclusive mode is for changing the storage, shared mode lets several holders use it at
// once and keeps install and remove out meanwhile.
QwenStorageLock::QwenStorageLock(const QString& storage, bool exclusive)
{
    files::FileLock::Failure failure = files::FileLock::Failure::none;
    lock_ = files::FileLock::tryLock(storage + QStringLiteral("/.storage.lock"),
                                     exclusive ? files::FileLock::Mode::exclusive : files::FileLock::Mode::shared,
                                     &failure);
    if (!lock_)
        throw QwenModelDownload::Failure(failure == files::FileLock::Failure::busy
                                             ? QwenModelDownload::Failure::Case::storageBusy
                                             : QwenModelDownload::Failure::Case::noFolder);
}

QwenStorageLock::~QwenStorageLock() = default;

} // namespace zv
