#pragma once
// A presenter that records what a project window presents and answers when the test says so, and
// a local work service whose runs wait until the test lets them finish.
#include "Zervikon/LocalWork/LocalWorkService.h"
#include "Zervikon/MainWindow/WindowPresentations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <condition_variable>
#include <mutex>

namespace zv::test {

class FakeWindowPresenter final : public WindowPresenter {
public:
    QList<WindowPresentation> presented;
    QList<WindowPresentation> dismissed;
    std::function<void(std::optional<int>)> pending;

    void present(const WindowPresentation& p, std::function<void(std::optional<int>)> finished) override
    {
        presented << p;
        pending = std::move(finished);
    }
    void dismiss(const WindowPresentation& p) override
    {
        dismissed << p;
        pending = {};
    }
    // Chooses a button of the shown presentation (none: it went away otherwise).
    void answer(std::optional<int> button)
    {
        if (const auto call = std::exchange(pending, {}))
            call(button);
    }
    bool isShowing() const { return bool(pending); }
};

// Runs block in recognize() and in the comment reader until release(); the edit a recognition returns adds
// a page analysis marker (the exam title) to the project, unless the run was stopped meanwhile: then,
// as a real run that keeps only the text read so far, it changes nothing.
class GatedLocalWork final : public LocalWorkService {
public:
    std::optional<QString> unavailable;
    std::optional<QString> unavailableReason() const override { return unavailable; }
    RecognitionEdit recognize(const RecognitionRequest& request, std::stop_token stop,
                              const RecognitionReport& report) override
    {
        report(QStringLiteral("Herkenning 1/%1").arg(request.pages.size()), 0.0);
        {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        if (stop.stop_requested()) {
            std::lock_guard lock(mutex_);
            ++stopsSeen_;
            return [](Project&, const RecognitionWindow&) { return RecognitionEnd{false, std::nullopt}; };
        }
        return [](Project& p, const RecognitionWindow&) {
            p.examTitle = QStringLiteral("herkend");
            return RecognitionEnd{true, std::nullopt};
        };
    }
    // Comments wait for release() too: the run's local reader answers "<first name> heeft netjes
    // gewerkt." once released.
    CommentReaders commentReaders(bool) override
    {
        CommentReaders readers;
        readers.local = [this](const QString&, const QString& prompt, const QList<QImage>&, int, std::stop_token) {
            {
                std::unique_lock lock(mutex_);
                ++drafts_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
            }
            const QString firstName =
                QJsonDocument::fromJson(prompt.toUtf8()).object().value(QStringLiteral("firstName")).toString();
            return firstName + QStringLiteral(" heeft netjes gewerkt.");
        };
        return readers;
    }
    int drafts()
    {
        std::lock_guard lock(mutex_);
        return drafts_;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // The runs that found their stop asked when they were released.
    int stopsSeen()
    {
        std::lock_guard lock(mutex_);
        return stopsSeen_;
    }
    void waitUntilStarted()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int drafts_ = 0;
    int stopsSeen_ = 0;
    bool released_ = false;
};

} // namespace zv::test
