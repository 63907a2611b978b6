// The window's effects on the class 4B in a 1600 x 1000 project window: the cost of one frame of
// each effect (the progress bar with its bubbles, the completion banner with confetti, the cover
// of a step change, the scan canvas gliding to a new focus) against the plain window's paint in
// the same run, and what an idle window keeps running once the effects have finished.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/MarkingProgressBar.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "bench/Timing.h"
#include "tests/support/ClassProject.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>

using namespace zv;
using namespace zv::bench;

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One frame as the window draws it: the clock's frame, then the repaint of what it marked.
double windowFrameMs(AnimationClock& clock)
{
    QElapsedTimer t;
    t.start();
    clock.frame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return msSince(t);
}

// The share of one core the process used while the event loop ran for `ms`.
double cpuShare(int ms)
{
    const double before = cpuMs();
    QElapsedTimer t;
    t.start();
    pump(ms);
    return (cpuMs() - before) / double(t.elapsed());
}

// Paints `widget` (with what lies beneath it in the window when `within` is set) into an image.
double paintMs(QWidget* widget, int runs, QWidget* within = nullptr, const QRegion& region = {})
{
    QWidget* target = within ? within : widget;
    QImage image(target->size() * target->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(target->devicePixelRatioF());
    return median(runs, [&](int) {
        image.fill(Qt::transparent);
        target->render(&image, QPoint(), region.isEmpty() ? QRegion(target->rect()) : region);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZervikonApplication application(argc, argv);
    test::ScopedPreferences prefs;
    test::FakePresenter presenter;
    test::FakeAlerts alerts;
    QTemporaryDir dir;
    QTemporaryDir recovery;
    DocumentController::shared().setRecoveryFolder(recovery.path());
    AppController app(application, &presenter, &alerts);
    app.launch();

    // The class half graded: the grading step runs.
    Project project = test::classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    if (project.students.isEmpty()) {
        std::fprintf(stderr, "motion: the class data cannot be read\n");
        return 1;
    }
    for (qsizetype i = project.students.size() / 2; i < project.students.size(); ++i)
        project.students[i].scores.clear();
    MarkingDocument file;
    file.project = project;
    const QString path = dir.filePath("Wiskunde 4B.zervik");
    file.writeToFile(path);

    Document* opened = nullptr;
    bool answered = false;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) {
        opened = r.document;
        answered = true;
        if (r.error)
            std::fprintf(stderr, "motion: %s\n", qPrintable(r.error->description()));
    });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && (!answered || (opened && opened->windows().isEmpty())))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    auto* window = opened ? qobject_cast<ProjectMainWindow*>(opened->windows().first()) : nullptr;
    WindowTabHost* host = window ? WindowTabHost::hostOf(window) : nullptr;
    if (!host) {
        std::fprintf(stderr, "motion: the project window did not open (%s)\n", opened ? "no window" : "no document");
        return 1;
    }
    host->resize(1600, 1000);
    host->show();
    QApplication::setActiveWindow(host);
    ContentView* content = window->content();
    ProjectWindowController& controller = content->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    pump(1500);
    AnimationClock& clock = content->animationClock();
    MarkingProgressBar* bar = content->progressBar();
    constexpr int runs = 60;

    // The plain window: everything painted once, effects left out (reduce motion stills the bar).
    prefs.preferences.setValue(QStringLiteral("ReduceMotion"), true);
    pump(50);
    const double plain = paintMs(host, 15);
    prefs.preferences.setValue(QStringLiteral("ReduceMotion"), false);
    pump(200);

    // 1. The progress bar mid-run: band, bubbles and label, one paint of the bar.
    const double barFrame = paintMs(bar, runs * 4);
    const QRegion barRegion(QRect(bar->mapTo(host, QPoint(0, 0)), bar->size()));
    const double barWindowFrame = paintMs(host, runs, host, barRegion);

    // 2. The completion banner 0.9 s in: card and confetti over the whole window.
    controller.update([](WindowState& s) {
        s.completionEffect = WorkspaceCompletionEvent{WorkStep::marking, QDateTime::currentDateTime().addMSecs(-900)};
    });
    pump(30);
    MarkingCompletionCard* banner = content->completionBanner();
    const int pieces = banner->piecesInAir();
    const double bannerFrame = paintMs(banner, runs);
    // What a frame repaints of the window: the card and every piece, where it was and where it is.
    QRegion dirty(QRect(banner->mapTo(host, banner->cardRect().topLeft()), banner->cardRect().size()));
    MarkingCompletionEffect::ConfettiPiece piece;
    for (int i = 0; i < MarkingCompletionEffect::confettiPieces; ++i)
        for (double t : {banner->age(), banner->age() - 1.0 / 60})
            if (MarkingCompletionEffect::confettiPiece(i, t, banner->width(), banner->height(), piece)) {
                const int r = int(piece.scale) + 2;
                dirty += QRect(banner->mapTo(host, piece.centre.toPoint()) - QPoint(r, r), QSize(2 * r + 1, 2 * r + 1));
            }
    const double bannerWindowFrame = paintMs(host, runs / 2, host, dirty);
    QList<double> bannerFrames;
    while (banner->asksForFrames() && bannerFrames.size() < 400) {
        bannerFrames.append(windowFrameMs(clock));
        pump(16);
    }
    std::sort(bannerFrames.begin(), bannerFrames.end());
    const double bannerRealFrame = bannerFrames.isEmpty() ? -1 : bannerFrames[bannerFrames.size() / 2];
    pump(3500); // the banner ends and the window clears its event

    // 3. The cover of a step change mid-fade, with the loading screen.
    controller.transition().prepare(WorkStep::analysis, false, false);
    pump(90);
    WorkspaceFadeOverlay* cover = content->tabFade()->overlay();
    const double coverOpacity = cover->opacity();
    const double coverFrame = paintMs(cover, runs);
    const double coverWindowFrame = paintMs(host, 15);
    controller.transition().cancel(false);
    controller.transition().prepare(WorkStep::analysis, false, false);
    QList<double> coverFrames;
    while (cover->isAnimating() && coverFrames.size() < 100) {
        coverFrames.append(windowFrameMs(clock));
        pump(16);
    }
    std::sort(coverFrames.begin(), coverFrames.end());
    const double coverRealFrame = coverFrames.isEmpty() ? -1 : coverFrames[coverFrames.size() / 2];
    controller.transition().cancel(false);
    pump(100);

    // 4. The scan canvas gliding to the page width: one frame of the glide with its repaint.
    auto* canvas = content->findChild<ScanScrollView*>();
    double glideFrame = -1, glideStep = -1;
    int glideFrames = 0;
    if (canvas && !canvas->stack().pages.isEmpty()) {
        QList<double> frames, steps;
        for (int round = 0; round < 6; ++round) {
            canvas->setMagnification(canvas->magnification() * (round % 2 ? 0.8 : 1.25));
            pump(300);
            canvas->fitPaper(canvas->stack().pages.front(), PDFPageFitRequest::Mode::width);
            while (canvas->isFocusAnimating()) {
                QElapsedTimer t;
                t.start();
                clock.frame();
                steps.append(msSince(t));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                frames.append(msSince(t));
                pump(16);
            }
        }
        std::sort(frames.begin(), frames.end());
        std::sort(steps.begin(), steps.end());
        glideFrames = int(frames.size());
        if (!frames.isEmpty()) {
            glideFrame = frames[frames.size() / 2];
            glideStep = steps[steps.size() / 2];
        }
    }

    // 5. Idle: every effect finished. Active, only the bar's band sweeps; inactive, nothing runs.
    pump(1000);
    const bool activeTicks = clock.isTicking();
    const int activeClients = clock.animatingCount();
    const double activeShare = cpuShare(3000);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    pump(200);
    const bool idleTicks = clock.isTicking();
    const double idleShare = cpuShare(3000);
    const quint64 framesBefore = clock.framesDelivered();
    pump(500);
    const quint64 idleFrames = clock.framesDelivered() - framesBefore;

    std::printf("motion effects, class 4B (%lld pupils), window %dx%d, platform %s\n",
                qlonglong(project.students.size()), host->width(), host->height(), qPrintable(QGuiApplication::platformName()));
    std::printf("%-44s %10s\n", "paint", "ms");
    std::printf("%-44s %10.3f\n", "plain window, whole (baseline)", plain);
    std::printf("%-44s %10.3f\n", "progress bar frame (bar)", barFrame);
    std::printf("%-44s %10.3f\n", "progress bar frame (window region)", barWindowFrame);
    std::printf("%-44s %10.3f  (%d pieces in the air)\n", "completion banner frame (banner)", bannerFrame, pieces);
    std::printf("%-44s %10.3f  (%d rects)\n", "completion banner frame (window region)", bannerWindowFrame, dirty.rectCount());
    std::printf("%-44s %10.3f  (median of %lld)\n", "completion banner frame (window, as drawn)", bannerRealFrame,
                qlonglong(bannerFrames.size()));
    std::printf("%-44s %10.3f  (opacity %.2f)\n", "step cover frame (cover)", coverFrame, coverOpacity);
    std::printf("%-44s %10.3f  (median of %lld)\n", "step cover frame (window, as drawn)", coverRealFrame,
                qlonglong(coverFrames.size()));
    std::printf("%-44s %10.3f\n", "step cover frame (whole window beneath)", coverWindowFrame);
    std::printf("%-44s %10.3f  (%d frames)\n", "focus glide frame (the step: zoom and scroll)", glideStep, glideFrames);
    std::printf("%-44s %10.3f\n", "focus glide frame (window, as drawn)", glideFrame);
    std::printf("idle, active window: timer %s, %d animating (the band), CPU %.1f %% of a core\n",
                activeTicks ? "running" : "stopped", activeClients, activeShare * 100);
    std::printf("idle, inactive window: timer %s, %llu frames in 0.5 s, CPU %.1f %% of a core\n",
                idleTicks ? "running" : "stopped", qulonglong(idleFrames), idleShare * 100);
    std::printf("target progress_bar_frame: %.3f <= 2 ms\n", barFrame);
    std::printf("target completion_banner_frame: %.3f <= 2 ms\n", bannerFrame);
    std::printf("target step_cover_frame: %.3f <= 2 ms\n", coverFrame);
    std::printf("target focus_glide_frame: %.3f <= 2 ms\n", glideStep);
    std::printf("target idle_timers: %d <= 0 timers\n", idleTicks ? 1 : 0);

    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QCoreApplication::processEvents();
    return 0;
}
