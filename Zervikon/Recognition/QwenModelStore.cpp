/*
 * Keeps the state of the local model and runs its download, removal and use. A download works on
 * its own thread and touches the store only through queued calls, each carrying the download's
 * number, so that reports of an ended download can be told apart and dropped. How a download ended
 * is judged from the files on disk first, and only then from what the thread reported. Uses are
 * counted under a mutex in an object shared with the tokens; the removal holds that mutex, and
 * publishUsage() turns the count into isInUse() on the store's thread.
 */
#include "Zervikon/Recognition/QwenModelStore.h"

#include "Platform/Preferences/Preferences.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace zv {

// The live uses of one store, shared with the tokens so that a token may outlive its store.
struct QwenModelUse::Uses {
    std::mutex mutex;
    qint64 count = 0;
    QwenModelStore* store = nullptr; // cleared when the store goes; read under the mutex
};

QwenModelUse::QwenModelUse(std::unique_ptr<QwenStorageLock> lock, std::shared_ptr<Uses> uses)
    : lock_(std::move(lock)), uses_(std::move(uses))
{
}

QwenModelUse::~QwenModelUse()
{
    {
        // The store's destructor takes the same mutex to clear the pointer, so the store cannot go
        // between this check and the posting. The call is queued because the token may end on any
        // thread.
        const std::lock_guard guard(uses_->mutex);
        --uses_->count;
        if (QwenModelStore* store = uses_->store)
            QMetaObject::invokeMethod(store, [store] { store->publishUsage(); }, Qt::QueuedConnection);
    }
    lock_.reset();
}

namespace {

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QwenModelStore::Configuration QwenModelStore::Configuration::standard()
{
    Configuration c;
    const QString appDir = QCoreApplication::applicationDirPath();
    // Existence alone decides: a file here that is not executable still wins over the one beside
    // the app, and helperProgram() then reports none.
    const QString inFolder = appDir + QStringLiteral("/Qwen/zervikon-qwen");
    c.helperProgram = QFileInfo::exists(inFolder) ? inFolder : appDir + QStringLiteral("/zervikon-qwen");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a data location the directory stays empty; installedDirectory() then finds nothing
    // and startDownload() ends in `failed`.
    if (!data.isEmpty())
        c.storageDirectory = data + QStringLiteral("/Qwen");
    return c;
}

QwenModelStore::QwenModelStore(QObject* parent) : QwenModelStore(Configuration::standard(), parent) {}

QwenModelStore::QwenModelStore(Configuration configuration, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)), uses_(std::make_shared<QwenModelUse::Uses>())
{
    uses_->store = this;
    state_ = stateOnDisk();
}

QwenModelStore::State QwenModelStore::stateOnDisk() const
{
    // The helper comes first: a complete install without it still counts as `unavailable`.
    if (!helperProgram())
        return State::unavailable();
    return installedDirectory() ? State::installed() : State::notInstalled();
}

QwenModelStore::~QwenModelStore()
{
    {
        // Tokens that outlive the store keep counting in the shared object but post nothing any
        // more.
        const std::lock_guard guard(uses_->mutex);
        uses_->store = nullptr;
    }
    // The thread posts to this object, so it must have ended before the members go. The join lasts
    // until the install has noticed the stop and returned.
    if (download_.joinable()) {
        download_.request_stop();
        download_.join();
    }
}

QwenModelStore& QwenModelStore::shared()
{
    // Never deleted, so its destructor does not run at exit. Queued calls run on the thread that
    // makes the first call here, which therefore has to be the UI thread.
    static QwenModelStore* store = new QwenModelStore();
    return *store;
}

void QwenModelStore::setSharedConfigurationForTesting(std::optional<Configuration> configuration)
{
    QwenModelStore& store = shared();
    if (store.download_.joinable()) {
        store.download_.request_stop();
        store.download_.join();
    }
    // The stopped download's end, still queued, belongs to no download now.
    ++store.downloadID_;
    store.downloading_ = false;
    // The waiting callers are dropped without being called.
    store.waiting_.clear();
    store.setCancelling(false);
    store.configuration_ = configuration ? std::move(*configuration) : Configuration::standard();
    store.setState(store.stateOnDisk());
}

Preferences& QwenModelStore::preferences() const
{
    return configuration_.preferences ? *configuration_.preferences : Preferences::standard();
}

std::optional<QString> QwenModelStore::helperProgram() const
{
    // Checked on every call, so a helper that appears or goes while the app runs is noticed.
    if (configuration_.helperProgram && isExecutableFile(*configuration_.helperProgram))
        return configuration_.helperProgram;
    return std::nullopt;
}

std::optional<QString> QwenModelStore::storageDirectory() const { return configuration_.storageDirectory; }

std::optional<QString> QwenModelStore::installedDirectory() const
{
    if (!configuration_.storageDirectory)
        return std::nullopt;
    const QString folder = QwenModelDownload::destination(*configuration_.storageDirectory, configuration_.download);
    if (!QwenModelDownload::isInstalled(folder, configuration_.download.files))
        return std::nullopt;
    return folder;
}

bool QwenModelStore::isReady() const { return helperProgram() && installedDirectory(); }

// The disk counts besides the state. After a failed removal that left every file in place the
// state is `failed`, yet there is nothing to download.
bool QwenModelStore::canStartDownload() const
{
    // Without the helper the files would be of no use (the state is `unavailable` then anyway).
    return (state_.kind == State::Kind::failed || state_.kind == State::Kind::notInstalled) && !installedDirectory() &&
           helperProgram();
}

void QwenModelStore::setState(const State& state)
{
    // Progress and message are compared too, so each new fraction is announced while a repeated
    // one is not. The new state is stored before the signal, so listeners already read it.
    if (state == state_)
        return;
    state_ = state;
    Q_EMIT changed();
    if (onStateChange_)
        onStateChange_(state_);
}

void QwenModelStore::setCancelling(bool cancelling)
{
    if (isCancelling_ == cancelling)
        return;
    isCancelling_ = cancelling;
    Q_EMIT changed();
}

void QwenModelStore::startDownload()
{
    if (!canStartDownload())
        return;
    if (!configuration_.storageDirectory) {
        setState(State::failed(QwenModelDownload::Failure(QwenModelDownload::Failure::Case::noFolder).description()));
        return;
    }
    if (download_.joinable())
        download_.join(); // the thread of an earlier download that has already reported its end
    // The number and the flag are set before the state is announced: a listener that calls
    // waitForDownload() from there is already queued for this download.
    const quint64 id = ++downloadID_;
    downloading_ = true;
    setState(State::downloading(0));
    const QString storage = *configuration_.storageDirectory;
    // The folder and the settings are copied into the thread, which therefore never reads
    // configuration_ while the UI thread may be using it.
    download_ = std::jthread([this, id, storage, settings = configuration_.download](std::stop_token stop) {
        bool cancelled = false;
        std::optional<QString> error;
        try {
            QwenModelDownload::install(
                storage,
                [this, id](double fraction) {
                    QMetaObject::invokeMethod(this, [this, id, fraction] { applyProgress(id, fraction); },
                                              Qt::QueuedConnection);
                },
                stop, settings);
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const QwenModelDownload::Failure& failure) {
            error = failure.description();
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // A stop can also surface as another error or as a normal return; either way it counts as
        // cancelled, so no failure is shown for it.
        cancelled = cancelled || stop.stop_requested();
        QMetaObject::invokeMethod(this, [this, id, cancelled, error] { finishDownload(id, cancelled, error); },
                                  Qt::QueuedConnection);
    });
}

void QwenModelStore::applyProgress(quint64 download, double fraction)
{
    // Once a cancellation is asked the progress stands still, even if reports are still queued.
    if (!downloading_ || download != downloadID_ || isCancelling_)
        return;
    // Progress only moves forward: at 0.42 a report of 0.42 or 0.40 is dropped and 0.43 is taken.
    if (state_.kind != State::Kind::downloading || state_.progress >= fraction)
        return;
    setState(State::downloading(fraction));
}

void QwenModelStore::finishDownload(quint64 download, bool cancelled, const std::optional<QString>& error)
{
    if (!downloading_ || download != downloadID_)
        return;
    downloading_ = false;
    ++downloadID_; // late progress reports of this download are dropped
    setCancelling(false);
    bool installed = false;
    // Complete files win over everything else: a cancellation that came too late still ends in
    // `installed`.
    if (installedDirectory()) {
        setState(State::installed());
        installed = true;
    } else if (cancelled) {
        setState(State::notInstalled());
    } else if (error) {
        setState(State::failed(*error));
    } else {
        // The install reported neither an error nor a stop, but the files are not complete.
        setState(State::failed(QwenModelDownload::Failure(QwenModelDownload::Failure::Case::invalidFile).description()));
    }
    // The list is emptied before the calls, so a callback may call waitForDownload() or start a
    // download without changing the list being walked.
    const std::vector<std::function<void(bool)>> waiting = std::move(waiting_);
    waiting_.clear();
    for (const auto& done : waiting)
        done(installed);
}

void QwenModelStore::waitForDownload(std::function<void(bool)> done)
{
    if (!done)
        return;
    if (downloading_) {
        waiting_.push_back(std::move(done));
        return;
    }
    // Here `done` runs before this method returns, so a caller must be ready for that.
    done(installedDirectory().has_value());
}

void QwenModelStore::cancelDownload()
{
    if (!downloading_ || isCancelling_)
        return;
    // Only the flag changes now; the state stays `downloading` until finishDownload() runs.
    setCancelling(true);
    download_.request_stop();
}

void QwenModelStore::removeModel()
{
    if (downloading_ || !configuration_.storageDirectory)
        return;
    std::optional<QString> error;
    {
        // Held across the removal: no use of this process can start while the files go.
        const std::lock_guard guard(uses_->mutex);
        // The count itself is read, because isInUse_ follows it with a delay.
        if (uses_->count != 0)
            return;
        try {
            QwenModelDownload::remove(*configuration_.storageDirectory, configuration_.download);
        } catch (const QwenModelDownload::Failure& failure) {
            error = failure.description();
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
    }
    // Listeners are told only after the mutex is free; one that called beginUse() would otherwise
    // lock it a second time on the same thread. After a failure the preference is kept.
    if (error) {
        setState(State::failed(*error));
        return;
    }
    preferences().remove(ZervikonPreferences::automaticLocalRecognitionKey);
    setState(State::notInstalled());
}

std::unique_ptr<QwenModelUse> QwenModelStore::beginUse(const QString& folder)
{
    if (!configuration_.storageDirectory)
        return nullptr;
    const QString managed = QwenModelDownload::destination(*configuration_.storageDirectory, configuration_.download);
    // Compares cleaned absolute paths, so "/a/Qwen/../Qwen/m/" matches "/a/Qwen/m". Symbolic links
    // are not resolved.
    if (QDir::cleanPath(QDir(folder).absolutePath()) != QDir::cleanPath(QDir(managed).absolutePath()))
        return nullptr;
    // Taken before the files are checked, so that they cannot be replaced between the check and
    // the use. If this or the check throws, nothing has been counted and the lock is freed again.
    auto lock = std::make_unique<QwenStorageLock>(*configuration_.storageDirectory, false);
    {
        const std::lock_guard guard(uses_->mutex);
        if (!QwenModelDownload::isInstalled(folder, configuration_.download.files))
            throw QwenModelDownload::Failure(QwenModelDownload::Failure::Case::invalidFile);
        ++uses_->count;
    }
    QMetaObject::invokeMethod(this, [this] { publishUsage(); }, Qt::QueuedConnection);
    return std::unique_ptr<QwenModelUse>(new QwenModelUse(std::move(lock), uses_));
}

// Reads the present count instead of a change, so late or repeated calls do no harm. With uses
// going 0, 1, 2, 1, 0 only the first and last step can emit; a use that ends before the queued
// call runs emits nothing.
void QwenModelStore::publishUsage()
{
    bool inUse = false;
    {
        const std::lock_guard guard(uses_->mutex);
        inUse = uses_->count > 0;
    }
    if (inUse == isInUse_)
        return;
    isInUse_ = inUse;
    Q_EMIT changed();
}

} // namespace zv
