/*
 * Keeps the rows of running work, a ledger of the ids still open and a stop action per id, and
 * signals each change to its listeners. update() opens an id at first sight and edits its row
 * afterwards. complete() and remove() both take the row away, but only complete() records an
 * outcome, pulses and may play a sound. The model download goes through the same calls, driven by
 * a state callback on its store.
 */
#include "Zervikon/Session/BackgroundTasks.h"

#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <QPointer>

#include <algorithm>

namespace zv {

QString BackgroundTaskActivity::title(Kind kind)
{
    switch (kind) {
    case Kind::names: return QStringLiteral("Namen herkennen");
    case Kind::questions: return QStringLiteral("Opgaven herkennen");
    case Kind::spreadsheet: return QStringLiteral("Spreadsheet lezen");
    case Kind::qwenDownload: return QStringLiteral("Qwen downloaden");
    case Kind::feedback: return QStringLiteral("Opmerkingen genereren");
    case Kind::opening: return QStringLiteral("Project openen");
    case Kind::importing: return QStringLiteral("Bestanden importeren");
    case Kind::exporting: return QStringLiteral("PDF exporteren");
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn about
    // a kind that has no title.
    return {};
}

QString BackgroundTaskActivity::symbol(Kind kind)
{
    switch (kind) {
    case Kind::names: return QStringLiteral("person.2");
    case Kind::questions: return QStringLiteral("text.viewfinder");
    case Kind::spreadsheet: return QStringLiteral("tablecells");
    case Kind::qwenDownload: return QStringLiteral("arrow.down.circle");
    case Kind::feedback: return QStringLiteral("text.bubble");
    case Kind::opening: return QStringLiteral("doc");
    case Kind::importing: return QStringLiteral("square.and.arrow.down");
    case Kind::exporting: return QStringLiteral("square.and.arrow.up");
    }
    return {};
}

// The pulses are random ids whose change is the message, not their value. The download's id is
// made once, so successive downloads use the same row id.
BackgroundTasks::BackgroundTasks(QObject* parent)
    : QObject(parent), completionPulse_(QUuid::createUuid()), launchPulse_(QUuid::createUuid()),
      qwenDownloadID_(QUuid::createUuid())
{
}

BackgroundTasks::~BackgroundTasks() = default;

BackgroundTasks& BackgroundTasks::shared()
{
    // Never deleted, so it is not torn down among the static objects at exit and can still be
    // reached then.
    static BackgroundTasks* registry = new BackgroundTasks();
    return *registry;
}

void BackgroundTasks::setLastOutcome(std::optional<BackgroundTaskOutcome> outcome, std::optional<QString> detail)
{
    // The same outcome with the same detail is no change and sends no signal.
    if (outcome == lastOutcome_ && detail == lastOutcomeDetail_)
        return;
    lastOutcome_ = outcome;
    lastOutcomeDetail_ = std::move(detail);
    Q_EMIT lastOutcomeChanged();
}

void BackgroundTasks::update(const std::optional<BackgroundTaskActivity>& activity, const QUuid& id,
                             const QString& projectName, std::function<void()> stop)
{
    if (!activity) {
        remove(id);
        return;
    }
    // Read before the move below, which leaves `stop` in an unspecified state.
    const bool canStop = bool(stop);
    if (stop)
        stopActions_.insert(id, std::move(stop));
    else
        stopActions_.remove(id);
    const Entry row{id, projectName, *activity, canStop};
    for (Entry& e : entries_) {
        if (e.id != id)
            continue;
        // An unchanged row sends no signal, so a producer may report the same progress repeatedly.
        // Its stop action has been replaced by now all the same, since functions cannot be
        // compared.
        if (e == row)
            return;
        e = row;
        Q_EMIT entriesChanged();
        return;
    }
    // First sight of this id: it is opened for one completion, and the outcome of earlier work is
    // cleared because new work is running.
    completionLedger_.start(id);
    setLastOutcome(std::nullopt);
    entries_.append(row);
    Q_EMIT entriesChanged();
}

void BackgroundTasks::complete(const QUuid& id, BackgroundTaskOutcome outcome, const std::optional<QString>& detail)
{
    // An id that was never started, has completed already or was removed ends here, without a
    // signal or a sound.
    if (!completionLedger_.finish(id, outcome))
        return;
    // The row goes first, so listeners to the outcome and the pulse no longer find the finished
    // task among the entries.
    remove(id);
    setLastOutcome(outcome, detail);
    completionPulse_ = QUuid::createUuid();
    Q_EMIT completionPulseChanged();
    // Only full success sounds; a partial, failed or cancelled task stays silent. An unset
    // preference falls back to the default.
    if (outcome == BackgroundTaskOutcome::success) {
        const Preferences& prefs = preferences_ ? *preferences_ : Preferences::standard();
        if (prefs.boolValue(ZervikonPreferences::gradingSoundsKey).value_or(ZervikonPreferences::defaultGradingSounds))
            (sounds_ ? *sounds_ : SoundSink::standard()).play(QStringLiteral("Glass"));
    }
}

void BackgroundTasks::remove(const QUuid& id)
{
    // Closing the id in the ledger makes a later complete() for it do nothing.
    completionLedger_.forget(id);
    stopActions_.remove(id);
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == id) {
            entries_.removeAt(i);
            Q_EMIT entriesChanged();
            return;
        }
    }
}

void BackgroundTasks::stop(const QUuid& id)
{
    for (const Entry& e : entries_) {
        if (e.id != id)
            continue;
        if (e.activity.isStopping)
            return;
        // value() returns a copy, so the action may itself update or remove this task and change
        // the table while it runs. The return right after it matters too: the action may have
        // changed the list being looped over.
        if (auto action = stopActions_.value(id))
            action();
        return;
    }
}

void BackgroundTasks::noteLaunch()
{
    launchPulse_ = QUuid::createUuid();
    Q_EMIT launchPulseChanged();
}

std::optional<double> BackgroundTasks::fraction() const
{
    if (entries_.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (const Entry& e : entries_) {
        if (!e.activity.fraction)
            return std::nullopt;
        // A producer may count past its total; each row counts at most as done.
        sum += std::clamp(*e.activity.fraction, 0.0, 1.0);
    }
    // Fractions 0.5 and 1.2 give (0.5 + 1) / 2 = 0.75. A single row of unknown progress makes the
    // whole unknown.
    return sum / double(entries_.size());
}

BackgroundTasks::Panel& BackgroundTasks::makePanel()
{
    // The panel is made once and kept. A missing factory, or one that returns null, leads to the
    // headless panel below, so the returned reference is valid in each case.
    if (!panel_ && panelFactory_)
        panel_ = panelFactory_(*this);
    if (!panel_) {
        // Without a UI the panel is only a visibility flag.
        struct Headless final : Panel {
            bool visible = false;
            bool isVisible() const override { return visible; }
            void close() override { visible = false; }
            void orderFront() override { visible = true; }
        };
        panel_ = std::make_unique<Headless>();
    }
    return *panel_;
}

void BackgroundTasks::togglePanel()
{
    // A panel that was never made is not visible, so none is created just to be closed.
    if (panel_ && panel_->isVisible()) {
        panel_->close();
        return;
    }
    makePanel().orderFront();
}

void BackgroundTasks::trackQwenModelDownload(QwenModelStore* store)
{
    QwenModelStore& s = store ? *store : QwenModelStore::shared();
    QPointer<BackgroundTasks> registry(this);
    // The store keeps the callback, which may outlive the registry, and the stop action may
    // outlive the store; both are therefore held weakly.
    QPointer<QwenModelStore> weakStore(&s);
    auto onState = [registry, weakStore](const QwenModelStore::State& state) {
        if (!registry || !weakStore)
            return;
        using Kind = QwenModelStore::State::Kind;
        const QUuid id = registry->qwenDownloadID_;
        if (state.kind == Kind::downloading) {
            BackgroundTaskActivity activity{BackgroundTaskActivity::Kind::qwenDownload, std::nullopt, state.progress, false};
            registry->update(activity, id, qwenDownloadProjectName(), [weakStore] {
                if (weakStore)
                    weakStore->cancelDownload();
            });
            return;
        }
        const bool hasRow = std::any_of(registry->entries_.cbegin(), registry->entries_.cend(),
                                        [&id](const Entry& e) { return e.id == id; });
        // Other states matter only while a download row is open. A model that is installed already
        // when tracking starts thus reports no completion.
        if (!hasRow)
            return;
        switch (state.kind) {
        case Kind::failed:
            // The panel says why, as the settings do.
            registry->complete(id, BackgroundTaskOutcome::failed,
                               BackgroundTaskActivity::title(BackgroundTaskActivity::Kind::qwenDownload) +
                                   QStringLiteral(": ") + state.message);
            break;
        case Kind::installed: registry->complete(id, BackgroundTaskOutcome::success); break;
        // Leaving the download for any state other than failed or installed counts as cancelled.
        default: registry->complete(id, BackgroundTaskOutcome::cancelled); break;
        }
    };
    s.setOnStateChange(onState);
    // Called once by hand, so a download already under way when tracking starts gets its row at
    // once.
    onState(s.state());
}

} // namespace zv
