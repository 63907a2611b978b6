#pragma once
// The local model's files on disk: the eleven files of one revision of the model repository, their
// download from the model hub in byte ranges with retries, the check of every file, the move of the
// finished set into the storage folder, its removal, and the advisory lock that keeps a download,
// a removal and the helper's use of the files apart. No user interface: progress goes through a
// callback, failures are thrown.
//
// Storage folder layout: "<storage>/<revision>" holds the eleven files; "<storage>/.storage.lock"
// is the lock file (never deleted); "<storage>/.download-<uuid>" is the temporary folder of one
// install run, with "<name>.chunk" beside a large file while its ranges are put together.
#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace zv {

namespace files {
class FileLock;
}

namespace QwenModelDownload {

// The errors of the model files, each with its Dutch description. File-system and network
// failures are thrown as files::FileError and net::TransferError with the platform's text.
class Failure : public std::exception {
public:
    enum class Case { noFolder, diskFull, badResponse, invalidFile, storageBusy };
    explicit Failure(Case c) : case_(c) {}
    Case errorCase() const { return case_; }
    QString description() const;
    const char* what() const noexcept override;
    friend bool operator==(const Failure& a, const Failure& b) { return a.case_ == b.case_; }

private:
    Case case_;
    mutable std::string what_;
};

// How a received file's bytes are checked. A file without a check never passes.
struct ContentCheck {
    enum class Kind { none, sha256, gitBlob, sizeOnly };
    Kind kind = Kind::none;
    QByteArray digest; // lowercase hexadecimal: SHA-256, or the SHA-1 git blob id
    static ContentCheck sha256(QByteArray hex) { return {Kind::sha256, std::move(hex)}; }
    static ContentCheck gitBlob(QByteArray hex) { return {Kind::gitBlob, std::move(hex)}; }
    static ContentCheck sizeOnly() { return {Kind::sizeOnly, {}}; }
    friend bool operator==(const ContentCheck&, const ContentCheck&) = default;
};

struct ModelFile {
    QString name;
    qint64 size = 0;
    ContentCheck check;

    // A regular file (not a symbolic link) of exactly `size` bytes.
    bool sizeMatches(const QString& path) const;
    // The size, then the content check, reading 4 MiB at a time; throws Failure(invalidFile) on a
    // difference and CancellationError between reads once `stop` is requested.
    void verify(const QString& path, std::stop_token stop = {}) const;
    friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

// The repository revision; also the name of the install folder.
inline constexpr char revision[] = "552af30c9952c44f1e1a27c7c5810ded58e892bc";
// The model's eleven files in download order, each with the check its published digest allows.
const QList<ModelFile>& modelFiles();
// The sum of the table's sizes: 3105282933 bytes.
qint64 totalSize(const QList<ModelFile>& files = modelFiles());

// Where the files come from: the model hub's host, the domain its file delivery redirects to,
// and the repository path of the revision.
struct Source {
    QString host = QStringLiteral("huggingface.co");
    QString deliveryDomain = QStringLiteral("hf.co");
    int port = 443; // an address may name this port or none
    QString repositoryPath =
        QStringLiteral("/lmstudio-community/Qwen3-VL-4B-Instruct-MLX-4bit/resolve/") + QLatin1String(revision);
    // The certificates to trust; none: the system's.
    std::optional<QSslConfiguration> tls;

    QUrl baseURL() const;
    QUrl remoteURL(const ModelFile& file) const;
    // The origin rule for redirects and final replies: "https", no user or password, the port
    // absent or `port`, and the host equal to `host` or ending in "." + `deliveryDomain`.
    bool allowsURL(const QUrl& url) const;
};

// Everything an install depends on; tests inject small tables, a loopback source and short waits.
struct Settings {
    Source source;
    QList<ModelFile> files = modelFiles();
    QString revision = QLatin1String(QwenModelDownload::revision);
    qint64 rangeSize = qint64(128) << 20;    // files above this size come in ranges of this size
    qint64 spaceReserve = qint64(192) << 20; // free space needed beyond the files' total
    int attempts = 3;                        // tries per request on network failures
    std::chrono::milliseconds retryUnit{1000}; // the wait after the n-th failure is n units
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(90)};
    // A request that gets fewer than 16 KiB within this time has stalled (and is tried again).
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    // The free space of the folder's volume; none when unknown. Empty: the volume's own figure.
    std::function<std::optional<qint64>(const QString& folder)> availableSpace;
};

// The install folder inside a storage folder.
QString destination(const QString& storage, const Settings& settings = {});
// Cheap: every file of the table is a regular file of its exact size (no hashing).
bool isInstalled(const QString& installFolder, const QList<ModelFile>& files = modelFiles());
// Downloads, checks and moves the whole set into place under the exclusive storage lock; returns at
// once when it is installed already. `progress` (any thread) gets fractions below 0.995.
// Throws Failure, CancellationError, net::TransferError and files::FileError.
void install(const QString& storage, const std::function<void(double)>& progress, std::stop_token stop,
             const Settings& settings = {});
// Deletes the install folder and leftover temporary folders under the exclusive lock; the storage
// folder and its lock file stay.
void remove(const QString& storage, const Settings& settings = {});
// One request for `file` (a range [first, end) or the whole file) into `destination`, tried again
// after network failures. `progress` gets the bytes received of this request.
void fetch(const ModelFile& file, std::optional<std::pair<qint64, qint64>> range, const QString& destination,
           const std::function<void(qint64)>& progress, std::stop_token stop, const Settings& settings);
// One whole file, in ranges when it is larger than the range size.
void download(const ModelFile& file, const QString& destination, const std::function<void(qint64)>& progress,
              std::stop_token stop, const Settings& settings);
// Deletes the ".download-<uuid>" folders of runs that ended without cleaning up.
void clearAbandonedDownloads(const QString& storage);

} // namespace QwenModelDownload

// The advisory lock on "<storage>/.storage.lock": exclusive for a download or removal, shared for
// each use of the model files. Never waits.
class QwenStorageLock {
public:
    // Throws Failure(noFolder) when the lock file cannot be opened, Failure(storageBusy) when the
    // lock is held in a way that excludes this one.
    QwenStorageLock(const QString& storage, bool exclusive);
    ~QwenStorageLock();
    QwenStorageLock(const QwenStorageLock&) = delete;
    QwenStorageLock& operator=(const QwenStorageLock&) = delete;

private:
    std::unique_ptr<files::FileLock> lock_;
};

} // namespace zv
