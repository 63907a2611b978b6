#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <limits>

using namespace zv;
using namespace zv::test;
using Anchor = ProjectSessionWindowAnchor;

TEST(ProjectWindowFrames, FittingAStoredFrameToTheScreens)
{
    const QSizeF minimum(950, 620);
    const QRectF main(0, 0, 1440, 875);
    const QRectF second(1440, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRectF stored;
        QList<QRectF> screens;
        std::optional<QRectF> fallback;
        std::optional<QRectF> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"fits as it is", QRectF(100, 50, 1000, 700), {main}, main, QRectF(100, 50, 1000, 700)},
        {"on a screen that is gone: cut to the fallback and moved in", QRectF(3000, 200, 1600, 900), {main}, main,
         QRectF(0, 0, 1440, 875)},
        {"larger part on the second screen", QRectF(1300, 100, 1200, 800), {main, second}, main, QRectF(1440, 100, 1200, 800)},
        {"wider than the screen", QRectF(-50, 10, 2000, 700), {main}, main, QRectF(0, 10, 1440, 700)},
        {"smaller than the minimum", QRectF(200, 100, 400, 300), {main}, main, QRectF(200, 100, 950, 620)},
        {"equal overlap: the first screen", QRectF(1340, 100, 200, 100), {main, second}, std::nullopt,
         QRectF(490, 100, 950, 620)},
        {"no screen overlaps and no fallback: the first screen", QRectF(5000, 5000, 1000, 700), {second, main},
         std::nullopt, QRectF(2360, 380, 1000, 700)},
        {"not finite", QRectF(inf, 0, 1000, 700), {main}, main, std::nullopt},
        {"no area", QRectF(0, 0, 0, 700), {main}, main, std::nullopt},
        {"no screen at all", QRectF(0, 0, 1000, 700), {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Anchor::visibleFrame(c.stored, c.screens, c.fallback, minimum), c.expected) << c.name;
}

TEST(ProjectWindowFrames, InitialSize)
{
    using namespace ProjectWindowSizing;
    const QRectF screen(0, 0, 1440, 875);
    EXPECT_EQ(initialSize(std::nullopt, {screen}, screen), QSizeF(1296, 788));
    const QRectF small(0, 0, 1054, 688);
    EXPECT_EQ(idealSize(std::nullopt, {small}, small), QSizeF(949, 619));
    EXPECT_EQ(initialSize(std::nullopt, {small}, small), QSizeF(950, 620));
    EXPECT_EQ(initialSize(std::nullopt, {}, std::nullopt), QSizeF(1152, 720));
    EXPECT_EQ(initialSize(QRectF(10, 10, 1000, 700), {screen}, screen), QSizeF(1000, 700));
    EXPECT_EQ(initialSize(QRectF(0, 0, 3000, 2000), {screen}, screen), QSizeF(1440, 875));
}

namespace {

// One window whose frame, state and screens the test sets.
class FakeAnchorWindows final : public AnchorWindows {
public:
    QObject window;
    bool inWindow = true;
    QRectF current{50, 50, 1200, 800};
    bool fullScreen = false, miniaturized = false, visible = true, liveResize = false, keyOrMain = true;
    int tabs = 1;
    QList<QRectF> screens{QRectF(0, 0, 1440, 875)};
    int frameSets = 0;

    QObject* currentWindow() const override { return inWindow ? const_cast<QObject*>(&window) : nullptr; }
    QRectF frame(QObject*) const override { return current; }
    void setFrame(QObject*, const QRectF& f) override
    {
        current = f;
        ++frameSets;
    }
    bool isFullScreen(QObject*) const override { return fullScreen; }
    bool isMiniaturized(QObject*) const override { return miniaturized; }
    int tabCount(QObject*) const override { return tabs; }
    bool isVisible(QObject*) const override { return visible; }
    bool isInLiveResize(QObject*) const override { return liveResize; }
    bool isKeyOrMain(QObject*) const override { return keyOrMain; }
    QList<QRectF> screenVisibleFrames() const override { return screens; }
    std::optional<QRectF> screenVisibleFrame(QObject*) const override { return screens.first(); }
    QSizeF minimumSize(QObject*) const override { return QSizeF(950, 620); }
};

class Companion : public ::testing::Test {
protected:
    Companion()
        : session(prefs.preferences, &docs.controller, &windows, &clock),
          document(MarkingDocument())
    {
        document.setFilePath(QString("/tmp/klas.zervik"));
    }
    std::unique_ptr<Anchor> anchor()
    {
        return std::make_unique<Anchor>(session, document.filePath(), document.value().windowPlacement(), &document,
                                        ProjectExportOptions(), frames);
    }
    ScopedPreferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    ProjectSession session;
    ProjectDocument document;
    FakeAnchorWindows frames;
};

} // namespace

TEST_F(Companion, AWindowWithoutStoredFrameGivesItsFrameToThePlacement)
{
    auto a = anchor();
    a->movedToWindow();
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(50, 50, 1200, 800));
    EXPECT_EQ(frames.frameSets, 0);
    // A move records and schedules one local save.
    frames.current = QRectF(60, 70, 1200, 800);
    a->windowFrameChanged();
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(60, 70, 1200, 800));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prefs.preferences.contains("ProjectLocalWorkspaceState.v1"));
}

TEST_F(Companion, AStoredFrameIsRestoredFittedAndConfirmedAtTheFirstDrawing)
{
    document.value().windowPlacement()->setFrame(QRectF(1300, 600, 1000, 700));
    auto a = anchor();
    a->movedToWindow();
    const QRectF fitted(440, 175, 1000, 700);
    EXPECT_EQ(frames.current, fitted);
    frames.current = QRectF(0, 0, 1296, 788); // the window framework resized it meanwhile
    a->windowFrameChanged();                   // not recorded while the restored frame is pending
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(1300, 600, 1000, 700));
    a->willDraw();
    EXPECT_EQ(frames.current, fitted);
    EXPECT_EQ(a->lastObservedFrame(), fitted);
}

TEST_F(Companion, UnsettledWindowsAreNeitherRestoredNorRecorded)
{
    document.value().windowPlacement()->setFrame(QRectF(100, 100, 1000, 700));
    frames.tabs = 2;
    auto a = anchor();
    a->movedToWindow();
    EXPECT_EQ(frames.frameSets, 0);
    frames.current = QRectF(5, 5, 1100, 700);
    a->windowFrameChanged();
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(100, 100, 1000, 700));

    frames.tabs = 1;
    a->fullScreenChanged(Anchor::FullScreenPhase::willEnter);
    frames.current = QRectF(0, 0, 1440, 875);
    a->windowFrameChanged();
    a->fullScreenChanged(Anchor::FullScreenPhase::didEnter);
    frames.fullScreen = true;
    a->windowFrameChanged();
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(100, 100, 1000, 700));
    a->fullScreenChanged(Anchor::FullScreenPhase::willExit);
    frames.fullScreen = false;
    frames.current = QRectF(100, 100, 1000, 700);
    a->fullScreenChanged(Anchor::FullScreenPhase::didExit);
    frames.current = QRectF(120, 100, 1000, 700);
    frames.liveResize = true;
    a->windowFrameChanged();
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(100, 100, 1000, 700));
    frames.liveResize = false; // the end of the live resize records the final frame
    a->windowFrameChanged();
    EXPECT_EQ(document.value().windowPlacement()->frame(), QRectF(120, 100, 1000, 700));
}

TEST_F(Companion, RegistersWithTheExportSettingsAndReportsTheClose)
{
    auto a = anchor();
    windows.key = &frames.window;
    a->movedToWindow();
    clock.runDue();
    ASSERT_TRUE(session.exportSettings().selection());
    EXPECT_EQ(session.exportSettings().selection()->title, "klas");
    a->windowWillClose(&frames.window);
    clock.runDue();
    EXPECT_FALSE(session.exportSettings().selection());
}
