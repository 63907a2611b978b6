#pragma once
// The app controller: the launch delegate, the toolbar label preference, the account and the
// update controller; the document scene (one project window per document, as tabs of window tab
// hosts), the Help window and the menu bar of every window.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/DocumentPanels.h"
#include "Platform/Document/WidgetWindowSystem.h"
#include "Zervikon/Updates/ZervikonUpdater.h"
#include "Zervikon/Chrome/ToolbarLabelStyle.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace zv {
class AlertWidth;
class BackgroundTasks;
class KeyWindowClose;
class LaunchRequests;
class ProjectDocument;
class ProjectOpenProgress;
class ProjectMainWindow;
class RunningPrintQuestion;
class SingleInstance;
class WindowAlerts;
class WindowTabHost;
class ZervikonAccount;
class ZervikonApplication;
class ZervikonLaunchDelegate;

class AppController : public QObject, public DocumentWindowing {
    Q_OBJECT
public:
    // Without a presenter or alerts the app shows its own panels and message boxes; without an
    // update set-up the update controller reads the app's information file.
    explicit AppController(ZervikonApplication& application, DocumentPresenter* presenter = nullptr,
                           WindowAlerts* alerts = nullptr, std::optional<ZervikonUpdater::Setup> updates = std::nullopt);
    ~AppController() override;

    // Installs the scenes and the delegate's callbacks, then opens `files` (from the command line).
    void launch(const QStringList& files = {});
    // launch() and the event loop.
    int run(const QStringList& files);
    // Takes the requests of later launches from `instance` (this process's, listening) while the
    // app runs, also during the review of unsaved documents at a quit; no longer listening once
    // quitting goes on. Files launched during that review open when it is cancelled; when quitting
    // goes on they are handed to a new run of the app, to which this process gives up the lock.
    void serve(SingleInstance& instance);
    // How a new run of the app is started: this program unless set, with this process's
    // environment unless one is set.
    struct NewRun {
        QString program;
        std::optional<QProcessEnvironment> environment;
    };
    NewRun newRun;
    LaunchRequests& launchRequests() { return *launchRequests_; }

    ZervikonApplication& application() { return application_; }
    ZervikonLaunchDelegate& launchDelegate() { return *launchDelegate_; }
    ZervikonAccount& account();
    // The app's alerts (over a project window, or on their own).
    WindowAlerts& alerts() { return *alerts_; }
    ZervikonUpdater& updater() { return *updater_; }
    WidgetWindowSystem& windowSystem() { return windows_; }
    DocumentController& documents() { return DocumentController::shared(); }
    BackgroundTasks& backgroundTasks();
    // What a project window of `document` works with: the app's own instances.
    ProjectWindowContext windowContext(ProjectDocument& document);

    ToolbarLabelStyle toolbarLabelStyle() const { return toolbarLabelStyle_; }
    void setToolbarLabelStyle(ToolbarLabelStyle style);

    // DocumentWindowing
    void makeWindows(Document& document) override;
    void showWindows(Document& document) override;
    void closeWindows(Document& document) override;

    // The project window a host shows, or none.
    static ProjectMainWindow* projectWindow(QObject* window);
    // "Nieuw tabblad": a new untitled project as a tab of the main window (a window of its own
    // without one).
    void openProjectTab();
    // The Help window (850 x 720), opened only from the Help menu and never restored.
    QWidget* showHelpWindow();
    // Closes one project window (its document when it is the document's last window); false
    // when the user kept it open. While a print of the window runs, the teacher is asked first
    // whether to wait for it or stop it; the window then closes once the print has ended.
    bool closeWindow(QWidget* page);

private:
    void scheduleIdleCheck(bool openPanelDismissed);
    void idleCheck(bool openPanelDismissed);
    void handOverWaitingLaunches();
    // The quit's close of every window, before anything is let go; false when one stayed open.
    bool closeWindowsForQuit();

    ZervikonApplication& application_;
    WidgetWindowSystem windows_;
    std::unique_ptr<DocumentPresenter> ownPresenter_;
    DocumentPresenter* presenter_;
    std::unique_ptr<WindowAlerts> ownAlerts_;
    WindowAlerts* alerts_;
    std::unique_ptr<ZervikonLaunchDelegate> launchDelegate_;
    ToolbarLabelStyle toolbarLabelStyle_;
    std::unique_ptr<ZervikonAccount> account_;
    std::unique_ptr<ZervikonUpdater> updater_;
    std::unique_ptr<ProjectOpenProgress> openProgress_;
    std::unique_ptr<LaunchRequests> launchRequests_;
    std::unique_ptr<KeyWindowClose> keyWindowClose_;
    QPointer<SingleInstance> instance_;
    std::unique_ptr<AlertWidth> alertWidth_;
    std::unique_ptr<RunningPrintQuestion> printQuestion_;
    bool idleCheckPending_ = false;
    bool idleAfterPanel_ = false;
};

} // namespace zv
