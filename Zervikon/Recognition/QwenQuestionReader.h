#pragma once
// The app's side of the local model helper `zervikon-qwen`: one running helper with its pipes, the
// blocking exchange of one JSON request line for one JSON reply line, and stopping. The helper
// starts with its model folder as its only argument, its own folder as working directory,
// standard error on the null device and a minimal environment. Only one helper runs in the whole
// app at a time: whoever starts one holds the process-wide inference slot until it has ended.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace zv {

namespace process {
class ChildProcess;
}
class QwenModelStore;

class QwenQuestionReader {
public:
    class ReaderError : public std::exception {
    public:
        enum class Case { helperMissing, weightsMissing, failed };
        explicit ReaderError(Case c) : case_(c) {}
        Case errorCase() const { return case_; }
        QString description() const;
        const char* what() const noexcept override;

    private:
        Case case_;
        mutable std::string what_;
    };

    // The process-wide permit for one helper. Released once, by the end of the helper started
    // with it or at the latest when the slot is destroyed.
    class InferenceSlot {
    public:
        // Waits, looking every 0.1 s, until no other slot is held; throws CancellationError when
        // `stop` is requested (also while waiting). There is no queue among waiters.
        static std::shared_ptr<InferenceSlot> acquire(std::stop_token stop);
        ~InferenceSlot();
        InferenceSlot(const InferenceSlot&) = delete;
        InferenceSlot& operator=(const InferenceSlot&) = delete;
        void release();
        // Whether some slot of this process is held (tests).
        static bool isOccupied();

    private:
        InferenceSlot() = default;
        std::mutex mutex_;
        bool released_ = false;
    };

    // Starts the helper of `store` on `modelDirectory` with `slot`, after taking a use of the
    // folder from the store (kept, with the slot, until the helper has ended). Throws ReaderError
    // (helperMissing before the store is asked, weightsMissing before anything is launched), the
    // store's QwenModelDownload::Failure, or process::ProcessError when it cannot be launched.
    QwenQuestionReader(const QString& modelDirectory, std::shared_ptr<InferenceSlot> slot, QwenModelStore& store);
    // Stops the helper (SIGTERM) and closes its pipes.
    ~QwenQuestionReader();
    QwenQuestionReader(const QwenQuestionReader&) = delete;
    QwenQuestionReader& operator=(const QwenQuestionReader&) = delete;

    // One exchange, blocking until the helper answers, ends or is stopped; one at a time. Throws
    // ReaderError(failed) when the helper refuses, ends or sends 128 KiB without a line feed,
    // json::DecodeError for a reply line that is not a reply object, and process::ProcessError
    // when the request cannot be written.
    QString request(const QString& instructions, const QString& prompt, const QList<QImage>& images,
                    int maximumTokens);
    // SIGTERM to the helper while it runs; does not wait. Any thread.
    void stop();
    bool isRunning() const;

    // Both "config.json" and "model.safetensors" exist in `folder` and neither is a folder.
    static bool containsModel(const QString& folder);
    // What the helper gets of the app's environment: PATH, HOME, LANG and the thread counts.
    static QStringList helperEnvironment();

private:
    std::unique_ptr<process::ChildProcess> process_;
    QByteArray buffered_;
};

} // namespace zv
