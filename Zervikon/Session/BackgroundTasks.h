#pragma once
// The one registry of long-running work. Producers add and update rows under identifiers of their
// own and complete them once with an outcome or remove them; the toolbar button and the panel
// show the rows; a stop request goes to the task that registered a stop action.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class Preferences;
class QwenModelStore;
class SoundSink;

struct BackgroundTaskActivity {
    enum class Kind { names, questions, spreadsheet, qwenDownload, feedback, opening, importing, exporting };
    Kind kind = Kind::names;
    std::optional<QString> detail;
    std::optional<double> fraction; // 0 to 1; absent when the progress is unknown
    bool isStopping = false;

    static QString title(Kind kind);
    // The name of the kind's symbol among the app's icons.
    static QString symbol(Kind kind);
    friend bool operator==(const BackgroundTaskActivity&, const BackgroundTaskActivity&) = default;
};

enum class BackgroundTaskOutcome { success, partial, failed, cancelled };

// The tasks that were started and neither completed nor removed: a task completes at most once.
class BackgroundTaskCompletionLedger {
public:
    void start(const QUuid& id) { active_.insert(id); }
    bool finish(const QUuid& id, BackgroundTaskOutcome) { return active_.remove(id); }
    void forget(const QUuid& id) { active_.remove(id); }
    bool isActive(const QUuid& id) const { return active_.contains(id); }

private:
    QSet<QUuid> active_;
};

class BackgroundTasks : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QUuid id;
        QString projectName;
        BackgroundTaskActivity activity;
        bool canStop = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The floating panel that lists the rows; made by the UI.
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual bool isVisible() const = 0;
        virtual void close() = 0;
        // Shows it in front without making it key or activating the app.
        virtual void orderFront() = 0;
    };
    using PanelFactory = std::function<std::unique_ptr<Panel>(BackgroundTasks&)>;

    explicit BackgroundTasks(QObject* parent = nullptr);
    ~BackgroundTasks() override;
    // The registry of the app, made on first use; lives for the whole run.
    static BackgroundTasks& shared();

    const QList<Entry>& entries() const { return entries_; }
    const QUuid& completionPulse() const { return completionPulse_; }
    const QUuid& launchPulse() const { return launchPulse_; }
    const std::optional<BackgroundTaskOutcome>& lastOutcome() const { return lastOutcome_; }
    // What the last completed task said about its outcome (what it could not do); none when it
    // said nothing.
    const std::optional<QString>& lastOutcomeDetail() const { return lastOutcomeDetail_; }
    const QUuid& qwenDownloadID() const { return qwenDownloadID_; }
    // The project name of the local model download's rows.
    static QString qwenDownloadProjectName() { return QStringLiteral("Qwen3-VL 4B"); }

    // Adds or updates a task's row; no activity removes it. `stop` replaces the task's stop action.
    void update(const std::optional<BackgroundTaskActivity>& activity, const QUuid& id, const QString& projectName,
                std::function<void()> stop = {});
    // Ends a task once, with an outcome and what it has to say about it.
    void complete(const QUuid& id, BackgroundTaskOutcome outcome, const std::optional<QString>& detail = std::nullopt);
    // Drops a task without an outcome.
    void remove(const QUuid& id);
    // Asks a task to stop (its stop action), unless it is stopping already.
    void stop(const QUuid& id);
    // A task was just launched by the teacher.
    void noteLaunch();
    // The mean progress of the rows; absent without rows or when a row has no fraction.
    std::optional<double> fraction() const;

    void togglePanel();
    Panel& makePanel();
    Panel* panel() const { return panel_.get(); }
    void setPanelFactory(PanelFactory factory) { panelFactory_ = std::move(factory); }

    // Shows the local model's download as a task.
    void trackQwenModelDownload(QwenModelStore* store = nullptr);

    // Where the grading-sounds preference and the sounds come from (tests).
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    void setSoundSink(SoundSink* sink) { sounds_ = sink; }

Q_SIGNALS:
    void entriesChanged();
    void completionPulseChanged();
    void launchPulseChanged();
    void lastOutcomeChanged();

private:
    void setLastOutcome(std::optional<BackgroundTaskOutcome> outcome, std::optional<QString> detail = std::nullopt);

    QList<Entry> entries_;
    QUuid completionPulse_;
    QUuid launchPulse_;
    std::optional<BackgroundTaskOutcome> lastOutcome_;
    std::optional<QString> lastOutcomeDetail_;
    BackgroundTaskCompletionLedger completionLedger_;
    QHash<QUuid, std::function<void()>> stopActions_;
    std::unique_ptr<Panel> panel_;
    PanelFactory panelFactory_;
    QUuid qwenDownloadID_;
    Preferences* preferences_ = nullptr;
    SoundSink* sounds_ = nullptr;
};

} // namespace zv
