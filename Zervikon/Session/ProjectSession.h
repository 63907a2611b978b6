#pragma once
// The app-wide project session: reopens the projects that were open at the last quit, shows the
// Open panel while the app is active without a project, keeps the open-project list and the last
// workspace position of every project file in the preferences, and follows the quit sequence.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Model/WorkspaceState.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace zv {
class Document;
class DocumentController;
class Preferences;
class ProjectExportSettings;
class WindowSystem;

class ProjectSession : public QObject {
    Q_OBJECT
public:
    static inline const QString openProjectPathsKey = QStringLiteral("OpenProjectPaths");
    static inline const QString workspacePositionsKey = QStringLiteral("ProjectWorkspacePositions");

    // Reads nothing and starts nothing; creates the export settings at once.
    explicit ProjectSession(Preferences& defaults, DocumentController* documents = nullptr,
                            WindowSystem* windows = nullptr, Scheduler* scheduler = nullptr);
    ~ProjectSession() override;

    // Schedules the reopening of the stored projects (after 0.2 s, only when nothing is open yet),
    // then offers the recovery copies of new projects that were never saved.
    void restoreOnLaunch();
    // Shows the Open panel on a later turn when the app is active, not quitting, shows no start-up
    // UI and has no document open.
    void showOpenPanelIfNeeded();
    bool isPresentingStartupUI() const;
    // A project window entered, changed its file or (with `closing`) will close.
    void projectWindowsChanged(QObject* closing = nullptr);
    // Stores the open-project list (file paths, standardized, without repeats) when it changed.
    void remember(const QList<std::optional<QString>>& paths);

    void prepareToQuit();
    void cancelQuit();
    void applicationWillTerminate();

    std::optional<ProjectWorkspaceResume> workspaceResume(const std::optional<QString>& path);
    // Caches the position and writes the cache 0.35 s after the last change.
    void rememberWorkspace(const ProjectWorkspaceResume& resume, const std::optional<QString>& path);
    // Writes a pending change of the cache at once.
    void flushWorkspacePositions();

    ProjectExportSettings& exportSettings() { return *exportSettings_; }
    bool isTerminating() const { return terminating_; }
    bool isRestoring() const { return restoring_; }
    bool isQuitting() const { return projectsAtQuit_.has_value(); }

    // The key of a project file in both stored lists: its standardized path; empty for none.
    static QString key(const std::optional<QString>& path);

private:
    struct ClosingProject {
        QPointer<Document> document;
        std::optional<QString> path;
    };
    void finishRestore();
    void openNext(QStringList paths);
    void loadWorkspaceStates();
    bool hasOpenDocuments() const;

    Preferences& defaults_;
    DocumentController& documents_;
    WindowSystem& windows_;
    Scheduler& scheduler_;
    std::optional<QMap<QString, ProjectWorkspaceResume>> workspaceStates_;
    // Entries of the stored positions that did not decode; written back as they were.
    QMap<QString, QByteArray> undecodedWorkspaceStates_;
    ScheduledCall pendingWorkspaceSave_;
    bool restoring_ = false;
    bool openPanelRequested_ = false;
    bool terminating_ = false;
    std::optional<QList<ClosingProject>> projectsAtQuit_;
    std::unique_ptr<ProjectExportSettings> exportSettings_;
};

} // namespace zv
