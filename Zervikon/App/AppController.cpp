#include "Zervikon/App/AppController.h"

#include "Platform/Document/ScreenPlacement.h"
#include "Platform/Document/WindowTabHost.h"
#include "Platform/Instance/SingleInstance.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Updates/UpdateAlerts.h"
#include "Zervikon/Account/WebSignInDialog.h"
#include "Zervikon/Updates/UsageStatisticsReporter.h"
#include "Zervikon/Updates/ZervikonUpdater.h"
#include "Zervikon/App/AppMenus.h"
#include "Zervikon/App/KeyWindowClose.h"
#include "Zervikon/Chrome/AlertWidth.h"
#include "Zervikon/Session/AppCommands.h"
#include "Zervikon/App/LaunchRequests.h"
#include "Zervikon/App/RunningPrintQuestion.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/App/ZervikonLaunchDelegate.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/MessageBoxAlerts.h"
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/Recognition/QwenModelAlertBox.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/Session/CloudBatchTaskCentre.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTasksPanel.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectOpenProgress.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"
#include "Zervikon/Settings/HelpWindow.h"
#include "Zervikon/Chrome/TextEntry.h"
#include "Zervikon/Session/WorkspaceStepMenuRouter.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace zv {

namespace {

// The app's document panels; a file that could not be opened may leave the app without a window.
class AppPanels final : public DocumentPresenter {
public:
    explicit AppPanels(std::function<void()> afterOpenError) : afterOpenError_(std::move(afterOpenError)) {}
    OpenChoice runOpenPanel(const DocumentType& t) override { return panels_.runOpenPanel(t); }
    bool closeOpenPanel() override { return panels_.closeOpenPanel(); }
    std::optional<QString> runSavePanel(Document& d, const DocumentType& t) override { return panels_.runSavePanel(d, t); }
    SaveChoice askToSaveChanges(Document& d) override { return panels_.askToSaveChanges(d); }
    KeepChoice askToKeepNewDocument(Document& d) override { return panels_.askToKeepNewDocument(d); }
    RecoveryChoice askToRecover(const RecoveryCopy& c) override { return panels_.askToRecover(c); }
    void presentRecoveryError(const RecoveryCopy& c, const DocumentError& e) override { panels_.presentRecoveryError(c, e); }
    FailedSaveChoice askAfterFailedSave(Document& d, const DocumentError& e) override { return panels_.askAfterFailedSave(d, e); }
    // A file left unopened because it is open elsewhere counts as one that could not be opened.
    InUseChoice askToOpenFileInUse(const FileInUse& use) override
    {
        const InUseChoice choice = panels_.askToOpenFileInUse(use);
        if (choice == InUseChoice::cancel)
            afterOpenError_();
        return choice;
    }
    SaveInUseChoice askToSaveOverFileInUse(Document& d, const FileInUse& use) override
    {
        return panels_.askToSaveOverFileInUse(d, use);
    }
    ChangedFileChoice askAboutChangedFile(Document& d) override { return panels_.askAboutChangedFile(d); }
    void presentOpenError(const QString& p, const DocumentError& e) override
    {
        panels_.presentOpenError(p, e);
        afterOpenError_();
    }
    void presentSaveError(Document& d, const DocumentError& e) override { panels_.presentSaveError(d, e); }
    ReadOnlyFileChoice askAfterReadOnlyFile(Document& d, const DocumentError& e) override
    {
        return panels_.askAfterReadOnlyFile(d, e);
    }
    void presentRecoveryCopyError(Document& d, const DocumentError& e) override { panels_.presentRecoveryCopyError(d, e); }
    void presentError(const DocumentError& e) override { panels_.presentError(e); }

private:
    DocumentPanels panels_;
    std::function<void()> afterOpenError_;
};

bool hasVisibleWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return true;
    return false;
}

// The dialog in front, else the front window of the app, comes forward.
void bringAppToFront()
{
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = QApplication::activeWindow();
    if (!front)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<WindowTabHost*>(w) && w->isVisible() && !w->isMinimized()) {
                front = w;
                break;
            }
    if (!front)
        return;
    front->raise();
    front->activateWindow();
}

std::optional<QRectF> mainScreenVisibleFrame()
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        return QRectF(s->availableGeometry());
    return std::nullopt;
}

QList<QRectF> screenVisibleFrames()
{
    QList<QRectF> out;
    for (QScreen* s : QGuiApplication::screens())
        out.append(QRectF(s->availableGeometry()));
    return out;
}

} // namespace

AppController::AppController(ZervikonApplication& application, DocumentPresenter* presenter, WindowAlerts* alerts,
                             std::optional<ZervikonUpdater::Setup> updates)
    : application_(application), toolbarLabelStyle_(ToolbarLabelStyles::read(Preferences::standard()))
{
    if (!updates)
        updates.emplace();
    updater_ = std::make_unique<ZervikonUpdater>(updates->info, Preferences::standard(), &UsageStatisticsReporter::shared(),
                                                 std::move(updates->transports));
    if (!presenter) {
        ownPresenter_ = std::make_unique<AppPanels>([this] { scheduleIdleCheck(false); });
        presenter = ownPresenter_.get();
    }
    presenter_ = presenter;
    if (!alerts) {
        ownAlerts_ = std::make_unique<MessageBoxAlerts>();
        alerts = ownAlerts_.get();
    }
    alerts_ = alerts;
    // Sign-ins from the menu get a sign-in window of their own; the teacher's update checks
    // end with a message.
    ZervikonAccount::setMenuAuthenticatorFactory([] { return std::make_unique<WebSignInDialog>(); });
    connect(updater_.get(), &ZervikonUpdater::checkFinished, this, [](const update::Outcome& outcome) {
        if (outcome.check == update::CheckKind::userInitiated)
            UpdateAlerts::show(outcome);
    });
    WindowSystem::setShared(&windows_);
    CloudBatchTaskCentre::joinShared();
    launchDelegate_ = std::make_unique<ZervikonLaunchDelegate>(&Preferences::standard(), &DocumentController::shared(),
                                                               &windows_);
    launchDelegate_->handSessionToApplication = [this](ProjectSession* session) { application_.projects = session; };
    launchRequests_ = std::make_unique<LaunchRequests>(DocumentController::shared(), windows_, Scheduler::main());
    launchRequests_->bringToFront = &bringAppToFront;
    // A quit decides first: a print that runs is asked about before anything is recorded or let
    // go, and the windows close before the locks and the socket are given up.
    printQuestion_ = std::make_unique<RunningPrintQuestion>(*alerts_);
    application_.mayTerminate = [this] {
        return printQuestion_->mayLeave(RunningPrintQuestion::Leave::quit, nullptr, [this] { application_.terminate(); });
    };
    application_.closeWindows = [this] { return closeWindowsForQuit(); };
}

AppController::~AppController()
{
    application_.mayTerminate = {};
    application_.closeWindows = {};
    // The windows go before the session they report to.
    for (WindowTabHost* host : WindowTabHost::hosts())
        delete host;
    for (Document* document : DocumentController::shared().documents())
        for (QObject* window : document->windows())
            if (projectWindow(window))
                delete window;
    WindowTabHost::setDecorator({});
    WindowTabHost::setCloseHandler({});
    NativePDFPrinter::setPanelDecorator({});
    WorkspaceStepMenuRouter& router = WorkspaceStepMenuRouter::shared();
    router.setWindowSystem(nullptr);
    router.isEditingText = {};
    router.changed = {};
    DocumentController& documents = DocumentController::shared();
    if (documents.presenter() == presenter_)
        documents.setPresenter(nullptr);
    documents.setWindowing(nullptr);
    if (QwenModelPrompts::presenter() == &QwenModelAlertBox::shared())
        QwenModelPrompts::setPresenter(nullptr);
    WindowSystem::setShared(nullptr);
}

ZervikonAccount& AppController::account()
{
    if (!account_)
        account_ = std::make_unique<ZervikonAccount>();
    return *account_;
}

BackgroundTasks& AppController::backgroundTasks() { return BackgroundTasks::shared(); }

ProjectWindowContext AppController::windowContext(ProjectDocument& document)
{
    return ProjectWindowContext{
        .document = document,
        .preferences = Preferences::standard(),
        .tasks = backgroundTasks(),
        .clock = Scheduler::main(),
        .sounds = SoundSink::standard(),
        .windows = windows_,
        .alerts = *alerts_,
        .panels = *presenter_,
        .session = &launchDelegate_->projects(),
        .account = &account(),
    };
}

void AppController::setToolbarLabelStyle(ToolbarLabelStyle style)
{
    ToolbarLabelStyles::write(Preferences::standard(), style);
}

void AppController::launch(const QStringList& files)
{
    QGuiApplication::setWindowIcon(Symbols::appIcon());
    DocumentController& documents = DocumentController::shared();
    documents.setType(ProjectDocument::documentType());
    documents.setPresenter(presenter_);
    documents.setWindowing(this);
    // The local model's offer and its choices come as application-modal alerts.
    QwenModelPrompts::setPresenter(&QwenModelAlertBox::shared());
    backgroundTasks().setPanelFactory([](BackgroundTasks& tasks) { return makeBackgroundTasksPanel(tasks); });
    openProgress_ = std::make_unique<ProjectOpenProgress>(documents, backgroundTasks(), Scheduler::main());
    WorkspaceStepMenuRouter::shared().setWindowSystem(&windows_);
    WorkspaceStepMenuRouter::shared().isEditingText = [] { return TextEntry::isTextEntry(QApplication::focusWidget()); };
    // The step items follow the windows that can take them.
    WorkspaceStepMenuRouter::shared().changed = [] {
        for (WindowTabHost* host : WindowTabHost::hosts())
            if (AppMenus* menus = AppMenus::of(*host))
                menus->refresh();
    };

    WindowTabHost::setDecorator([this](WindowTabHost& host) {
        host.setMinimumSize(int(ProjectWindowSizing::minimumWidth), int(ProjectWindowSizing::minimumHeight));
        host.setWindowIcon(Symbols::appIcon());
        AppMenus::install(*this, host);
    });
    WindowTabHost::setCloseHandler([this](QWidget* page) { return closeWindow(page); });
    // The quit's key quits, as the menu's item does, also while a print's window-modal progress
    // panel is in front of its window and keeps the key from the menu bar.
    NativePDFPrinter::setPanelDecorator([this](QWidget& panel) {
        const AppCommandInfo& quit = AppCommands::info(AppCommand::quit);
        auto* action = new QAction(quit.title, &panel);
        action->setShortcut(quit.shortcut);
        connect(action, &QAction::triggered, &application_, [this] { application_.terminate(); });
        panel.addAction(action);
    });
    // "Sluit" closes the window in front also where no menu bar takes its key.
    keyWindowClose_ = std::make_unique<KeyWindowClose>(AppCommands::info(AppCommand::close).shortcut);
    // Every alert of the app gets a width in which its names stay whole.
    alertWidth_ = std::make_unique<AlertWidth>();

    connect(&Preferences::standard(), &Preferences::changed, this, [this](const QString& key) {
        if (key != ToolbarLabelStyles::key)
            return;
        toolbarLabelStyle_ = ToolbarLabelStyles::read(Preferences::standard());
        for (WindowTabHost* host : WindowTabHost::hosts())
            for (QWidget* page : host->pages())
                if (ProjectMainWindow* w = projectWindow(page))
                    w->content()->setToolbarLabelStyle(toolbarLabelStyle_);
    });
    connect(&documents, &DocumentController::documentRemoved, this, [this] { scheduleIdleCheck(false); });
    connect(&documents, &DocumentController::openPanelFinished, this, [this](bool choseSomething) {
        if (!choseSomething)
            scheduleIdleCheck(true);
    });
    connect(&application_, &QGuiApplication::lastWindowClosed, this, [this] { scheduleIdleCheck(false); });
    // The desktop session ends: the unsaved documents are reviewed as at a quit; a cancelled review
    // keeps the session from ending. When the session does end, the event loop quits.
    connect(&application_, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        ProjectSession& session = launchDelegate_->projects();
        DocumentController& documents = DocumentController::shared();
        if (manager.allowsInteraction()) {
            session.prepareToQuit();
            const bool goOn = documents.reviewUnsavedDocuments();
            session.cancelQuit();
            if (!goOn)
                manager.cancel();
            return;
        }
        // No room for questions: the changes go to recovery copies, the files stay as they are.
        documents.writeRecoveryCopies();
    });
    connect(&application_, &QCoreApplication::aboutToQuit, this, [this] {
        // Other copies of the app no longer see these files as open here.
        DocumentController::shared().releaseFileLocks();
        if (launchDelegate_->projects().isTerminating())
            return;
        launchDelegate_->applicationWillTerminate();
        Preferences::standard().sync();
    });
    connect(&application_, &ZervikonApplication::willTerminate, this, [this] {
        DocumentController::shared().releaseFileLocks();
        launchDelegate_->applicationWillTerminate();
        // The event loop ends now: the preferences are written before it does.
        Preferences::standard().sync();
        handOverWaitingLaunches();
    });
    connect(&application_, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        launchDelegate_->applicationDidBecomeActive();
        if (account().isAvailable())
            account().refreshSession(false);
    });

    launchDelegate_->applicationWillFinishLaunching();
    launchDelegate_->applicationDidFinishLaunching();
    if (account().isAvailable() && QGuiApplication::applicationState() == Qt::ApplicationActive)
        account().refreshSession(false);
    // Files given on the command line open like files opened from the file manager.
    for (const QString& file : files)
        documents.openDocument(file, true, [this, file](const DocumentController::OpenResult& r) {
            if (r.error && presenter_)
                presenter_->presentOpenError(file, *r.error);
        });
}

int AppController::run(const QStringList& files)
{
    launch(files);
    const int status = application_.exec();
    Preferences::standard().sync();
    return status;
}

void AppController::serve(SingleInstance& instance)
{
    instance_ = &instance;
    instance.acceptsRequests = [this] { return !launchDelegate_->projects().isTerminating(); };
    launchRequests_->isQuitting = [this] { return application_.isTerminating(); };
    connect(&instance, &SingleInstance::requestReceived, this,
            [this](const QStringList& files) { launchRequests_->add(files); });
    // Once quitting goes on, a later launch waits for this process to end and then runs itself.
    const QPointer<SingleInstance> guard(&instance);
    auto stop = [guard] {
        if (guard)
            guard->stopListening();
    };
    connect(&application_, &ZervikonApplication::willTerminate, &instance, stop);
    connect(&application_, &QCoreApplication::aboutToQuit, &instance, stop);
}

// The files that later launches handed over while the quit reviewed the unsaved documents open in
// a new run of the app. It runs as the instance at once: this process takes no more launches and
// has let go of its projects' locks and written its preferences.
namespace {

// Every descriptor but the standard three closes when a program is started from here: a new run
// inherits nothing this process was given or opened (a launcher's pipe).
void closeOnExecFromThree()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd < 3 || fd == own)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(dir);
}

} // namespace

void AppController::handOverWaitingLaunches()
{
    const QStringList files = launchRequests_->takeFiles();
    if (files.isEmpty())
        return;
    if (instance_)
        instance_->release();
    QProcess run;
    run.setProgram(newRun.program.isEmpty() ? QCoreApplication::applicationFilePath() : newRun.program);
    run.setArguments(files);
    if (newRun.environment)
        run.setProcessEnvironment(*newRun.environment);
    run.setStandardInputFile(QProcess::nullDevice());
    // QProcess (before Qt 6.6) passes on every descriptor without close-on-exec.
    closeOnExecFromThree();
    if (run.startDetached())
        return;
    QStringList named;
    for (const QString& file : files)
        named.append(QStringLiteral("“%1”").arg(file));
    std::fprintf(stderr, "zervikon: %s\n",
                 qPrintable(QStringLiteral("Zervikon kan niet opnieuw starten om %1 te openen.").arg(named.join(", "))));
}

ProjectMainWindow* AppController::projectWindow(QObject* window) { return qobject_cast<ProjectMainWindow*>(window); }

void AppController::makeWindows(Document& document)
{
    auto* project = qobject_cast<ProjectDocument*>(&document);
    if (!project)
        return;
    auto* window = new ProjectMainWindow(windowContext(*project));
    window->content()->setToolbarLabelStyle(toolbarLabelStyle_);
    connect(window->content(), &ContentView::toolbarLabelStyleChosen, this,
            [this](ToolbarLabelStyle style) { setToolbarLabelStyle(style); });
    const QPointer<ProjectMainWindow> guard(window);
    WorkspaceStepMenuRouter::shared().registerWindow(window, [guard](WorkStep step) {
        if (guard)
            guard->content()->selectStep(step);
    });
    document.addWindow(window);
}

void AppController::showWindows(Document& document)
{
    for (QObject* w : document.windows()) {
        auto* page = qobject_cast<ProjectMainWindow*>(w);
        if (!page)
            continue;
        WindowTabHost* host = WindowTabHost::hostOf(page);
        if (!host) {
            host = new WindowTabHost();
            const auto stored = page->document().value().windowPlacement()->frame();
            const QSizeF size = ProjectWindowSizing::initialSize(stored, screenVisibleFrames(), mainScreenVisibleFrame());
            host->resize(size.toSize());
            if (auto area = mainScreenVisibleFrame()) {
                // Cascade new windows a little so that they do not hide each other.
                QPoint origin = area->center().toPoint() - QPoint(host->width() / 2, host->height() / 2);
                for (WindowTabHost* other : WindowTabHost::hosts())
                    if (other != host && other->isVisible() && other->pos() == origin)
                        origin += QPoint(24, 24);
                host->move(origin.x() < area->left() ? int(area->left()) : origin.x(),
                           origin.y() < area->top() ? int(area->top()) : origin.y());
            }
            host->addTab(page);
        }
        host->setCurrentPage(page);
        host->show();
        host->raise();
        host->activateWindow();
    }
}

void AppController::closeWindows(Document& document)
{
    for (QObject* w : document.windows()) {
        auto* page = qobject_cast<ProjectMainWindow*>(w);
        if (!page)
            continue;
        page->prepareToClose();
        WorkspaceStepMenuRouter::shared().unregisterWindow(page);
        document.removeWindow(page);
        if (WindowTabHost* host = WindowTabHost::hostOf(page))
            host->removeTab(page);
        page->deleteLater();
    }
}

bool AppController::closeWindow(QWidget* page)
{
    const QPointer<QWidget> guard(page);
    const auto closeAfterPrint = [this, guard] {
        if (guard && closeWindow(guard))
            if (WindowTabHost* host = WindowTabHost::hostOf(guard))
                host->removeTab(guard);
    };
    if (!printQuestion_->mayLeave(RunningPrintQuestion::Leave::closeWindow, page, closeAfterPrint))
        return false;
    Document* document = DocumentController::shared().documentForWindow(page);
    if (!document)
        return true;
    if (document->windows().size() > 1) {
        if (auto* w = projectWindow(page))
            w->prepareToClose();
        document->removeWindow(page);
        if (WindowTabHost* host = WindowTabHost::hostOf(page))
            host->removeTab(page);
        page->deleteLater();
        return true;
    }
    return DocumentController::shared().closeDocument(*document);
}

bool AppController::closeWindowsForQuit()
{
    // The dialog in front first, then every other window, the project windows last: they close
    // only once nothing else can keep the quit from going on.
    const auto next = [] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
            return modal;
        QWidget* project = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop ||
                w->testAttribute(Qt::WA_DontShowOnScreen))
                continue;
            if (!qobject_cast<WindowTabHost*>(w))
                return w;
            if (!project)
                project = w;
        }
        return project;
    };
    QList<QPointer<QWidget>> closed;
    while (QWidget* window = next()) {
        // A window that closed and shows again keeps the quit from going on as one that refused.
        if (closed.contains(window))
            return false;
        const QPointer<QWidget> guard(window);
        window->close();
        if (guard && guard->isVisible())
            return false;
        closed.append(guard);
    }
    return true;
}

void AppController::openProjectTab()
{
    DocumentController& documents = DocumentController::shared();
    QObject* main = windows_.mainWindow();
    if (!main) {
        documents.newDocument();
        return;
    }
    ProjectMainWindow* mainProject = projectWindow(main);
    if (!mainProject || !mainProject->canOpenProjectTab())
        return;
    if (windows_.hasAttachedSheet(main) || windows_.hasModalWindow())
        return;
    Document* document = nullptr;
    try {
        document = documents.openUntitledDocument(false);
    } catch (const DocumentError& e) {
        if (presenter_)
            presenter_->presentError(e);
        return;
    }
    makeWindows(*document);
    WindowTabHost* host = WindowTabHost::hostOf(mainProject);
    const auto windows = document->windows();
    auto* first = windows.isEmpty() ? nullptr : projectWindow(windows.first());
    if (host && first)
        host->addTab(first);
    showWindows(*document);
    if (host && first) {
        if (WindowTabHost::hostOf(first) != host)
            host->addTab(first);
        host->setCurrentPage(first);
        host->raise();
        host->activateWindow();
    }
}

QWidget* AppController::showHelpWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == HelpWindow::windowID) {
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(HelpWindow::windowID);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Zervikon Help"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(HelpWindow::create(window));
    window->resize(850, 720);
    ScreenPlacement::centre(*window);
    window->show();
    return window;
}

void AppController::scheduleIdleCheck(bool openPanelDismissed)
{
    idleAfterPanel_ = idleAfterPanel_ || openPanelDismissed;
    if (idleCheckPending_)
        return;
    idleCheckPending_ = true;
    QPointer<AppController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const bool afterPanel = self->idleAfterPanel_;
        self->idleCheckPending_ = false;
        self->idleAfterPanel_ = false;
        self->idleCheck(afterPanel);
    });
}

// Without any window the program would linger out of reach: it offers the Open panel again, and
// quits when the user dismisses it.
void AppController::idleCheck(bool openPanelDismissed)
{
    DocumentController& documents = DocumentController::shared();
    ProjectSession& session = launchDelegate_->projects();
    // Files that a later launch handed over open soon: the app waits for them.
    if (documents.hasDocuments() || documents.hasPendingOpens() || launchRequests_->pendingCount() > 0 ||
        hasVisibleWindow() || session.isTerminating() || session.isRestoring() || application_.isTerminating())
        return;
    if (openPanelDismissed)
        application_.terminate();
    else
        session.showOpenPanelIfNeeded();
}

} // namespace zv
