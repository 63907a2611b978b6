/*
 * Carries the list of open projects and the workspace positions from one run of the app to the
 * next. At launch the stored paths are opened one after another, and until that ends restoring_
 * makes projectWindowsChanged leave the list alone; afterwards window events rebuild it from the
 * live documents. prepareToQuit freezes the list in projectsAtQuit_, since documents disappear
 * while the app closes, and applicationWillTerminate stores that record. Positions go through a
 * cache that is filled on first use and written after a short delay or at termination.
 */
#include "Zervikon/Session/ProjectSession.h"

#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowSystem.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Session/ProjectExportSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace zv {

using namespace std::chrono_literals;

ProjectSession::ProjectSession(Preferences& defaults, DocumentController* documents, WindowSystem* windows,
                               Scheduler* scheduler)
    : defaults_(defaults), documents_(documents ? *documents : DocumentController::shared()),
      windows_(windows ? *windows : WindowSystem::shared()), scheduler_(scheduler ? *scheduler : Scheduler::main()),
      exportSettings_(std::make_unique<ProjectExportSettings>(windows_, scheduler_))
{
}

ProjectSession::~ProjectSession() { pendingWorkspaceSave_.cancel(); }

QString ProjectSession::key(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return {};
    return Document::standardizedPath(*path);
}

// A file still being read counts as open: it will have its window soon.
bool ProjectSession::hasOpenDocuments() const { return documents_.hasDocuments() || documents_.hasPendingOpens(); }

// ---- Restore at launch and the Open panel ----------------------------------------------------

void ProjectSession::restoreOnLaunch()
{
    // Read before the delay and carried along by the callbacks, so a change of the preference in
    // the meantime does not alter what is reopened.
    const QStringList stored = defaults_.stringListValue(openProjectPathsKey).value_or(QStringList());
    restoring_ = true;
    QPointer<ProjectSession> self(this);
    scheduler_.after(200ms, [self, stored] {
        if (!self)
            return;
        // A document that arrived during the 200 ms wins: the stored projects are then not opened
        // at all.
        if (self->hasOpenDocuments())
            self->finishRestore();
        else
            self->openNext(stored);
    });
}

// Opens one file at a time; the callback passes on the shortened list whether the file opened or
// failed. With [a, b] it opens a and calls itself with [b], then with an empty list, which ends
// the restore.
void ProjectSession::openNext(QStringList paths)
{
    if (paths.isEmpty()) {
        finishRestore();
        return;
    }
    const QString path = paths.takeFirst();
    QPointer<ProjectSession> self(this);
    // A file that fails to open is skipped without a message.
    documents_.openDocument(path, true, [self, paths](const DocumentController::OpenResult&) {
        if (self)
            self->openNext(paths);
    });
}

void ProjectSession::finishRestore()
{
    // New projects that were never saved come back from their recovery copies, when the teacher wants.
    documents_.offerUntitledRecoveries();
    // Must be cleared before the two calls below: projectWindowsChanged returns at once while it
    // is set, and isPresentingStartupUI would keep the panel away.
    restoring_ = false;
    projectWindowsChanged();
    showOpenPanelIfNeeded();
}

void ProjectSession::showOpenPanelIfNeeded()
{
    auto due = [this] {
        return windows_.isApplicationActive() && !terminating_ && !isPresentingStartupUI() && !hasOpenDocuments();
    };
    if (!due())
        return;
    // Counts as start-up UI until the scheduled turn, so a second call before then fails due() and
    // cannot queue a second panel.
    openPanelRequested_ = true;
    QPointer<ProjectSession> self(this);
    scheduler_.after(0ms, [self, due] {
        if (!self)
            return;
        // Cleared before due() is asked again, as the request itself would otherwise make it
        // false. The second test catches a document or sheet that appeared since.
        self->openPanelRequested_ = false;
        if (due())
            self->documents_.openDocumentWithPanel();
    });
}

bool ProjectSession::isPresentingStartupUI() const
{
    if (restoring_ || openPanelRequested_ || windows_.hasModalWindow())
        return true;
    if (QObject* key = windows_.keyWindow(); key && windows_.hasAttachedSheet(key))
        return true;
    return windows_.isFilePanelVisible();
}

// ---- The open-project list --------------------------------------------------------------------

void ProjectSession::projectWindowsChanged(QObject* closing)
{
    if (restoring_ || terminating_)
        return;
    // During a quit a closing window can still bring news: a project saved on the way out has a
    // path it lacked when the record was made. The path is copied now because the document may be
    // gone at termination.
    if (closing && projectsAtQuit_) {
        if (Document* owner = documents_.documentForWindow(closing))
            for (ClosingProject& entry : *projectsAtQuit_)
                if (entry.document == owner)
                    entry.path = owner->filePath();
    }
    if (projectsAtQuit_)
        return;
    QList<std::optional<QString>> paths;
    for (Document* d : documents_.documents()) {
        // The closing window is still listed by its document, so a document shown in no other
        // window is skipped. One with a second window stays, and so does one without windows.
        if (closing) {
            const auto shown = d->windows();
            const bool onlyThis = !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [closing](QObject* w) {
                return w == closing;
            });
            if (onlyThis)
                continue;
        }
        paths.append(d->filePath());
    }
    remember(paths);
}

void ProjectSession::remember(const QList<std::optional<QString>>& paths)
{
    // Keeps the first occurrence of each path in the order given: a, none, b, a becomes [a, b].
    QStringList keys;
    for (const auto& p : paths) {
        const QString k = key(p);
        if (!k.isEmpty() && !keys.contains(k))
            keys.append(k);
    }
    if (const auto stored = defaults_.stringListValue(openProjectPathsKey); stored && *stored == keys)
        return;
    defaults_.setValue(openProjectPathsKey, keys);
}

// ---- Quit -------------------------------------------------------------------------------------

void ProjectSession::prepareToQuit()
{
    // A repeated call keeps the first record; by then some documents may already have closed.
    if (projectsAtQuit_)
        return;
    // Quitting before any project has reopened makes no record. applicationWillTerminate then
    // takes the projectWindowsChanged branch, which returns because restoring_ is set, and the
    // stored list survives for the next launch.
    if (restoring_ && !documents_.hasDocuments())
        return;
    QList<ClosingProject> record;
    for (Document* d : documents_.documents())
        record.append({d, d->filePath()});
    projectsAtQuit_ = record;
}

void ProjectSession::cancelQuit()
{
    // Dropped first, because projectWindowsChanged does not store the list while a record exists.
    projectsAtQuit_.reset();
    projectWindowsChanged();
}

void ProjectSession::applicationWillTerminate()
{
    flushWorkspacePositions();
    if (projectsAtQuit_) {
        QList<std::optional<QString>> paths;
        for (const ClosingProject& entry : *projectsAtQuit_) {
            // A living document gives its current path; for a destroyed one the QPointer is null
            // and the path noted in the record is used.
            if (entry.document && entry.document->filePath())
                paths.append(entry.document->filePath());
            else
                paths.append(entry.path);
        }
        remember(paths);
    } else {
        projectWindowsChanged();
    }
    // Set last, since projectWindowsChanged above would do nothing once it is true.
    terminating_ = true;
}

// ---- Workspace positions ----------------------------------------------------------------------

void ProjectSession::loadWorkspaceStates()
{
    if (workspaceStates_)
        return;
    // An empty cache already counts as loaded, so absent or unreadable data is not read again on
    // every call.
    workspaceStates_.emplace();
    const auto data = defaults_.dataValue(workspacePositionsKey);
    if (!data)
        return;
    const QJsonDocument json = QJsonDocument::fromJson(*data);
    if (!json.isObject())
        return; // nothing of it can be kept; the next write replaces it
    // Entry by entry: a position that does not decode is kept as stored and never costs the others.
    const QJsonObject object = json.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        QByteArray entry;
        // QJsonDocument holds an object or an array, not a bare value. Such a value is put in an
        // array and the brackets are cut off again: 5 becomes [5] and then 5.
        if (value.isObject())
            entry = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        else
            entry = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        if (value.isObject()) {
            try {
                workspaceStates_->insert(it.key(), decodeJson<ProjectWorkspaceResume>(entry));
                continue;
            } catch (const DecodeError&) {
            }
        }
        undecodedWorkspaceStates_.insert(it.key(), entry);
    }
}

std::optional<ProjectWorkspaceResume> ProjectSession::workspaceResume(const std::optional<QString>& path)
{
    const QString k = key(path);
    if (k.isEmpty())
        return std::nullopt;
    loadWorkspaceStates();
    if (auto it = workspaceStates_->constFind(k); it != workspaceStates_->constEnd())
        return *it;
    return std::nullopt;
}

void ProjectSession::rememberWorkspace(const ProjectWorkspaceResume& resume, const std::optional<QString>& path)
{
    const QString k = key(path);
    if (k.isEmpty())
        return;
    loadWorkspaceStates();
    // An unchanged position neither restarts the delay nor causes a write.
    if (auto it = workspaceStates_->constFind(k); it != workspaceStates_->constEnd() && *it == resume)
        return;
    workspaceStates_->insert(k, resume);
    // The new position replaces an undecoded entry of the same key, which would otherwise
    // overwrite it in flushWorkspacePositions.
    undecodedWorkspaceStates_.remove(k);
    // Each change restarts the delay: changes at 0 and 200 ms give one write at 550 ms.
    pendingWorkspaceSave_.cancel();
    QPointer<ProjectSession> self(this);
    pendingWorkspaceSave_ = scheduler_.after(350ms, [self] {
        if (self)
            self->flushWorkspacePositions();
    });
}

void ProjectSession::flushWorkspacePositions()
{
    // The held call doubles as the mark of an unwritten change; without it there is nothing to
    // store.
    if (!pendingWorkspaceSave_)
        return;
    pendingWorkspaceSave_.cancel();
    pendingWorkspaceSave_ = ScheduledCall();
    if (!workspaceStates_)
        return;
    QJsonObject object;
    // One position that fails to encode ends the write before setValue, so the stored value stays
    // whole.
    try {
        for (auto it = workspaceStates_->constBegin(); it != workspaceStates_->constEnd(); ++it)
            object.insert(it.key(), QJsonDocument::fromJson(encodeJson(*it)).object());
    } catch (const EncodeError&) {
        return;
    }
    // Brackets make a bare value parseable again, the reverse of what loadWorkspaceStates did.
    for (auto it = undecodedWorkspaceStates_.constBegin(); it != undecodedWorkspaceStates_.constEnd(); ++it) {
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + it.value() + "]");
        if (wrapped.isArray() && !wrapped.array().isEmpty())
            object.insert(it.key(), wrapped.array().first());
    }
    defaults_.setValue(workspacePositionsKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace zv
