#pragma once
// The app's one authority on the local model: whether it can be used at all (the helper program
// is there), whether its files are installed, whether a download runs and how far it is, and
// whether a helper is using the files right now. It starts, cancels and awaits the download,
// removes the installed model, and hands out the uses that keep the files locked while a helper
// reads them. The instance members live on the UI thread; the folder queries and beginUse() may be
// called from any thread.
#include "Zervikon/Recognition/QwenModelDownload.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace zv {

class Preferences;
class QwenModelStore;

// The token of one use of the model files: while it lives it holds the shared storage lock and
// counts once in its store's uses. May be released on any thread.
class QwenModelUse {
public:
    ~QwenModelUse();
    QwenModelUse(const QwenModelUse&) = delete;
    QwenModelUse& operator=(const QwenModelUse&) = delete;

    struct Uses;

private:
    friend class QwenModelStore;
    QwenModelUse(std::unique_ptr<QwenStorageLock> lock, std::shared_ptr<Uses> uses);
    std::unique_ptr<QwenStorageLock> lock_;
    std::shared_ptr<Uses> uses_;
};

class QwenModelStore : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { downloading, failed, unavailable, notInstalled, installed };
        Kind kind = Kind::unavailable;
        double progress = 0; // downloading: 0 to 1
        QString message;     // failed: shown as it is
        static State downloading(double p) { return {Kind::downloading, p, {}}; }
        static State failed(QString m) { return {Kind::failed, 0, std::move(m)}; }
        static State unavailable() { return {Kind::unavailable, 0, {}}; }
        static State notInstalled() { return {Kind::notInstalled, 0, {}}; }
        static State installed() { return {Kind::installed, 0, {}}; }
        friend bool operator==(const State&, const State&) = default;
    };

    // Where the store looks and what it downloads with.
    struct Configuration {
        // The helper program `zervikon-qwen`; none: the local model cannot be used here.
        std::optional<QString> helperProgram;
        // The storage folder ("<data location>/Qwen"); none when the platform has no data folder.
        std::optional<QString> storageDirectory;
        QwenModelDownload::Settings download;
        // The preferences the removal resets; null: Preferences::standard().
        Preferences* preferences = nullptr;

        // The app's: the helper in "<app dir>/Qwen" or else beside the app's binary, the storage
        // folder in the app's data location.
        static Configuration standard();
    };

    // The model's total byte count, as the download offer shows it.
    static constexpr qint64 modelSize = 3105282933;

    // With the app's configuration.
    explicit QwenModelStore(QObject* parent = nullptr);
    explicit QwenModelStore(Configuration configuration, QObject* parent = nullptr);
    // Stops a running download and waits for it to end.
    ~QwenModelStore() override;

    // The single store; lives on the UI thread for the whole run.
    static QwenModelStore& shared();
    // Gives the single store another configuration (none: the app's own) and takes its state afresh
    // from it; a running download is stopped first. Its listener stays. For tests, while nothing
    // uses the store.
    static void setSharedConfigurationForTesting(std::optional<Configuration> configuration);

    const State& state() const { return state_; }
    // At least one use of this store is alive (follows the count a little later, on the UI thread).
    bool isInUse() const { return isInUse_; }
    // A cancellation was asked and the download has not ended yet.
    bool isCancelling() const { return isCancelling_; }

    // Any thread. The helper program when it exists and is executable.
    std::optional<QString> helperProgram() const;
    std::optional<QString> storageDirectory() const;
    // Any thread. The installed model's folder; none unless every file is in place with its size.
    // Looked up afresh on every call (eleven file lookups).
    std::optional<QString> installedDirectory() const;
    // Any thread. The helper program is there and the model is installed.
    bool isReady() const;

    // Called on the UI thread each time the state changes to a different value; replaces any
    // earlier callback.
    void setOnStateChange(std::function<void(const State&)> callback) { onStateChange_ = std::move(callback); }
    // The state is `failed` or `notInstalled`, the model is not installed and the helper is there.
    bool canStartDownload() const;
    // Starts a download when one can start; returns at once. Failures end in `failed`.
    void startDownload();
    // Calls `done` on the UI thread with whether the model is installed once a running download
    // has ended; at once, from the disk, when none runs.
    void waitForDownload(std::function<void(bool installed)> done);
    // Asks a running download to stop; the state changes when it has ended.
    void cancelDownload();
    // Deletes the installed model unless a download runs or a use is alive; on success it resets
    // the automatic local recognition preference.
    void removeModel();

    // Any thread. A use of `folder` when it is this store's install folder (none for any other
    // folder: nothing is locked or counted). Throws QwenModelDownload::Failure: storageBusy while a
    // download or removal holds the lock, noFolder when the lock file cannot be opened,
    // invalidFile when the folder is not a complete install.
    std::unique_ptr<QwenModelUse> beginUse(const QString& folder);

    // Change the state and the cancelling flag (the download logic; tests).
    void setState(const State& state);
    void setCancelling(bool cancelling);

Q_SIGNALS:
    // The state, isInUse or isCancelling changed.
    void changed();

private:
    // `unavailable` without the helper, else `installed` or `notInstalled` as the files are.
    State stateOnDisk() const;
    void finishDownload(quint64 download, bool cancelled, const std::optional<QString>& error);
    void applyProgress(quint64 download, double fraction);
    void publishUsage();
    Preferences& preferences() const;

    Configuration configuration_;
    State state_;
    bool isInUse_ = false;
    bool isCancelling_ = false;
    std::function<void(const State&)> onStateChange_;
    std::shared_ptr<QwenModelUse::Uses> uses_;
    // The running download: its thread, its number (reports of any other are dropped), and the
    // callers waiting for its end.
    std::jthread download_;
    quint64 downloadID_ = 0;
    bool downloading_ = false;
    std::vector<std::function<void(bool)>> waiting_;

    friend class QwenModelUse;
};

} // namespace zv
