/*
 * Requests from the readers of one run go to a single helper, one at a time. A reader calls read,
 * which waits for its turn on the state in Helper, creates the QwenQuestionReader on the first
 * turn that gets an inference slot, and sends the request through it. A stop while waiting leaves
 * another caller's request running.
 */
#include "Zervikon/Recognition/LocalQwenRun.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/QwenQuestionReader.h"

#include <condition_variable>
#include <mutex>

namespace zv {

// The run's helper and the turn of its one request at a time.
struct LocalQwenRun::Helper {
    std::mutex mutex;
    std::condition_variable_any turnFree;
    bool busy = false;
    std::unique_ptr<QwenQuestionReader> reader;
};

std::shared_ptr<LocalQwenRun> LocalQwenRun::open(const std::optional<QString>& modelDirectory)
{
    return open(modelDirectory, QwenModelStore::shared());
}

std::shared_ptr<LocalQwenRun> LocalQwenRun::open(const std::optional<QString>& modelDirectory, QwenModelStore& store)
{
    if (!modelDirectory)
        return nullptr;
    std::shared_ptr<LocalQwenRun> run(new LocalQwenRun(*modelDirectory, store));
    run->self_ = run;
    return run;
}

LocalQwenRun::LocalQwenRun(QString directory, QwenModelStore& store)
    : directory_(std::move(directory)), store_(store), helper_(std::make_unique<Helper>())
{
}

// Dropping the reader stops its helper.
LocalQwenRun::~LocalQwenRun() = default;

ModelReader LocalQwenRun::reader()
{
    return [run = self_.lock()](const QString& instructions, const QString& prompt, const QList<QImage>& images,
                                int maximumTokens, std::stop_token stop) -> QString {
        return run->read(instructions, prompt, images, maximumTokens, stop);
    };
}

QString LocalQwenRun::read(const QString& instructions, const QString& prompt, const QList<QImage>& images,
                           int maximumTokens, const std::stop_token& stop)
{
    Helper& h = *helper_;
    {
        // The flag, not the mutex, marks the turn, so the lock is free during a request. The wait
        // returns false when a stop comes while busy is still set.
        std::unique_lock lock(h.mutex);
        if (!h.turnFree.wait(lock, stop, [&h] { return !h.busy; }))
            throw CancellationError();
        h.busy = true;
    }
    // Gives the turn back on every way out, exceptions included. Declared before stopHelper, it is
    // destroyed after it, so a late stop of this request can't hit the next caller's.
    struct Turn {
        Helper& h;
        ~Turn()
        {
            {
                const std::lock_guard lock(h.mutex);
                h.busy = false;
            }
            h.turnFree.notify_one();
        }
    } turn{h};

    if (!h.reader) {
        std::shared_ptr<QwenQuestionReader::InferenceSlot> slot = QwenQuestionReader::InferenceSlot::acquire(stop);
        throwIfCancelled(stop);
        h.reader = std::make_unique<QwenQuestionReader>(directory_, std::move(slot), store_);
    }
    QwenQuestionReader& reader = *h.reader;
    // If the stop has already come, the callback runs at once, and the check below then keeps the
    // request from being sent.
    const std::stop_callback stopHelper(stop, [&reader] { reader.stop(); });
    throwIfCancelled(stop);
    try {
        QString text = reader.request(instructions, prompt, images, maximumTokens);
        throwIfCancelled(stop);
        return text;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A stop ended the helper mid-request: the request was cancelled, not refused.
        throwIfCancelled(stop);
        throw;
    }
}

} // namespace zv
