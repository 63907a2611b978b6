/*
 * Times one project open from request to painted window, in a freshly built application with
 * temporary preferences, a temporary recovery folder and fake dialogs. The request starts the
 * clock, and a local event loop runs until the open callback hands back the document. Meanwhile a
 * timer polls for the task panel. The window is then painted and both times are taken before the
 * document is closed, so closing stays out of the figures.
 */
#include "bench/OpenToWindow.h"

#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "tests/support/Fakes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace zv::bench {

namespace {

double cpuMs()
{
    // RUSAGE_SELF sums all threads of the process, so work done off the UI thread counts too. User
    // and system time are added: 1 s 250000 µs becomes 1250 ms.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

OpenToWindowTimes openToWindow(int& argc, char** argv, const QString& path)
{
    // Qt reads this variable while the application object is constructed, so it has to be set
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZervikonApplication application(argc, argv);
    test::ScopedPreferences prefs;
    test::FakePresenter presenter;
    test::FakeAlerts alerts;
    QTemporaryDir recovery;
    DocumentController::shared().setRecoveryFolder(recovery.path());
    AppController app(application, &presenter, &alerts);
    app.launch();
    application.processEvents();

    OpenToWindowTimes times;
    Document* opened = nullptr;
    bool done = false;
    QElapsedTimer clock;
    const double cpuBefore = cpuMs();
    clock.start();
    QEventLoop loop;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) {
        opened = r.document;
        done = true;
        loop.quit();
    });
    // The task panel is looked at every 10 ms while the file is read.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // The -1 start value doubles as "not seen yet", so only the first sighting is stored, up
        // to about one 10 ms tick late.
        if (times.progressMs < 0 && BackgroundTasks::shared().panel() && BackgroundTasks::shared().panel()->isVisible())
            times.progressMs = clock.nsecsElapsed() / 1e6;
    });
    watch.start(10);
    // If the callback has already run, its quit() found no running loop, and exec() would then
    // wait for a quit that has passed.
    if (!done)
        loop.exec();
    watch.stop();
    if (opened && !opened->windows().isEmpty()) {
        auto* page = qobject_cast<ProjectMainWindow*>(opened->windows().first());
        if (WindowTabHost* host = page ? WindowTabHost::hostOf(page) : nullptr) {
            // Usable: laid out and painted once with the project's content.
            application.processEvents();
            // repaint() paints before it returns, which puts the painting inside the measured
            // time.
            host->repaint();
        }
    }
    times.windowMs = clock.nsecsElapsed() / 1e6;
    times.cpuMs = cpuMs() - cpuBefore;
    if (opened)
        DocumentController::shared().closeDocument(*opened);
    application.processEvents();
    return times;
}

} // namespace zv::bench
