// Screenshots of the window's effects on the class 4B in light and dark appearance: the progress
// track mid-run with its bubbles, the completion banner with confetti (standing, and fading out),
// and the cover of a step change with its loading screen (fading in, and covering). xcb only.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/MarkingProgressBar.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace zv;
using namespace zv::test;

namespace {

// Of the loading screen's glyph pixels in `area` (where the covered window differs strongly from
// the window before the cover), the share that the frame at opacity `o` does not draw as the blend
// of the two: a heading drawn at full strength over a half-faded cover fails on every glyph.
double strayGlyphShare(const QImage& before, const QImage& fading, const QImage& covered, const QRect& area, double o,
                       int slack)
{
    int glyphs = 0, stray = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int b = qGray(before.pixel(x, y)), c = qGray(covered.pixel(x, y));
            if (std::abs(c - b) < 100)
                continue;
            ++glyphs;
            const double expected = o * c + (1 - o) * b;
            if (std::abs(qGray(fading.pixel(x, y)) - expected) > slack)
                ++stray;
        }
    return glyphs ? double(stray) / glyphs : 1.0;
}

} // namespace

TEST(XvfbScreenshot, MotionEffectsInTheProjectWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    Project project = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    if (project.students.isEmpty())
        GTEST_SKIP() << "the shared class data is missing";
    // Two thirds graded: the grading step is under way.
    for (qsizetype i = project.students.size() * 2 / 3; i < project.students.size(); ++i)
        project.students[i].scores.clear();
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    MarkingDocument file;
    file.project = project;
    const QString path = dir.filePath("Wiskunde 4B.zervik");
    file.writeToFile(path);
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 20000);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    host->resize(1280, 800);
    host->show();
    QApplication::setActiveWindow(host);
    (void)QTest::qWaitForWindowActive(host, 2000);
    ContentView* content = window->content();
    ProjectWindowController& controller = content->controller();
    const QPalette original = QApplication::palette();
    const QString folder = screenshotFolder();

    for (const bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        controller.selectWorkStepNow(WorkStep::marking);
        QTest::qWait(1200);
        ASSERT_FALSE(controller.isBlocked());

        // The progress track mid-run: fill, label, band and bubbles.
        MarkingProgressBar* bar = content->progressBar();
        EXPECT_GT(bar->displayedPercentage(), 0.3);
        EXPECT_LT(bar->displayedPercentage(), 1);
        EXPECT_TRUE(bar->labelBounds());
        const QImage whole = host->grab().toImage();
        EXPECT_TRUE(whole.save(QStringLiteral("%1/motion-window-grading-%2.png").arg(folder, look)));
        const QRect track = bar->parentWidget()->geometry().translated(bar->parentWidget()->parentWidget()->mapTo(host, QPoint(0, 0)));
        const QImage strip = whole.copy(track.adjusted(0, -24, 0, 0));
        EXPECT_TRUE(strip.scaled(strip.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .save(QStringLiteral("%1/motion-progress-track-%2.png").arg(folder, look)));

        // The completion banner with confetti: standing at 0.9 s, fading out at 2.45 s.
        for (const int age : {900, 2450}) {
            controller.update([age](WindowState& s) {
                s.completionEffect = WorkspaceCompletionEvent{WorkStep::marking, QDateTime::currentDateTime().addMSecs(-age)};
            });
            QTest::qWait(20);
            MarkingCompletionCard* banner = content->completionBanner();
            ASSERT_TRUE(banner->isVisible());
            EXPECT_TRUE(banner->showsConfetti());
            EXPECT_GT(banner->piecesInAir(), 0);
            EXPECT_TRUE(host->grab().toImage().save(QStringLiteral("%1/motion-completion-%2-%3.png").arg(folder).arg(age).arg(look)));
        }
        controller.update([](WindowState& s) { s.completionEffect.reset(); });
        QTest::qWait(50);

        // The cover of a change to the analysis step: fading in, then covering while the pane loads.
        // Fading, the loading screen is as faint as the cover: each pixel of the frame is the blend
        // of the window before and the covered window.
        const QImage before = host->grab().toImage();
        controller.transition().prepare(WorkStep::analysis, false, false);
        QTest::qWait(70);
        WorkspaceFadeOverlay* cover = content->tabFade()->overlay();
        const double fadingFrom = cover->opacity();
        const QImage fading = host->grab().toImage();
        const double fadingTo = cover->opacity();
        EXPECT_GT(fadingFrom, 0);
        EXPECT_LT(fadingTo, 0.95);
        EXPECT_TRUE(fading.save(QStringLiteral("%1/motion-cover-fading-%2.png").arg(folder, look)));
        QTest::qWait(400);
        EXPECT_DOUBLE_EQ(cover->opacity(), 1);
        EXPECT_EQ(cover->loading()->title(), "Analyseren");
        EXPECT_TRUE(cover->showsLoading());
        const QImage covered = host->grab().toImage();
        EXPECT_TRUE(covered.save(QStringLiteral("%1/motion-cover-%2.png").arg(folder, look)));
        const QRect heading(cover->mapTo(host, cover->loading()->childrenRect().topLeft()),
                            cover->loading()->childrenRect().size());
        ASSERT_FALSE(heading.isEmpty());
        const int slack = 16 + int(std::ceil((fadingTo - fadingFrom) * 255));
        EXPECT_LT(strayGlyphShare(before, fading, covered, heading, (fadingFrom + fadingTo) / 2, slack), 0.05)
            << qPrintable(look) << ", opacity " << fadingFrom << "-" << fadingTo;
        controller.transition().cancel(false);
        QTest::qWait(50);
    }
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}
