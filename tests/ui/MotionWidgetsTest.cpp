// The window's effects stepped on a manual clock: the animation clock's timer, the progress bar
// (fill, label, boost, splash), the completion banner (fade, confetti, reduce motion) and the
// gliding focus of the scan canvas.
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/MarkingProgressBar.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace MotionWidgetsTest {

// Shows the window and makes it the active one, since the clock checks below need both. The wait
// gives up after 500 ms and its result is dropped, so a test that depends on activation has to
// check it itself, as the first one does with `windowAllowsFrames()`.
void showActiveWindow(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    (void)QTest::qWaitForWindowActive(&w, 500);
}

// Counts the frames it is given and keeps the time of the last one, in seconds on the scheduler's
// clock.
struct Client final : AnimationClock::Client {
    int frames = 0;
    double last = -1;
    void animationFrame(double now) override
    {
        ++frames;
        last = now;
    }
};

TEST(AnimationClock, TicksOnlyWhileSomethingAnimatesInAShownActiveWindow)
{
    ManualScheduler time;
    QWidget window;
    auto* host = new QWidget(&window);
    // The clock hangs on a child widget, yet it follows the state of the window around it:
    // showing, minimising and hiding `window` below start and stop its ticking.
    AnimationClock clock(host, time);
    EXPECT_EQ(&AnimationClock::of(host), &clock);
    Client a, b;
    clock.start(&a);
    EXPECT_FALSE(clock.isTicking()); // the window is not shown
    showActiveWindow(window);
    ASSERT_TRUE(clock.windowAllowsFrames());
    EXPECT_TRUE(clock.isTicking());
    EXPECT_GE(clock.frameInterval(), 17); // at most 60 frames a second
    // Starting a client twice registers it once. With `b` the count is 2, not 3, and the single
    // `stop(&a)` further down is enough to end its frames.
    clock.start(&a);
    clock.start(&b);
    EXPECT_EQ(clock.animatingCount(), 2);
    time.advance(1500ms);
    // The frame is delivered by hand. No event loop turns between here and the frame counts below,
    // so the real timer can't add to them.
    clock.frame();
    EXPECT_EQ(a.frames, 1);
    EXPECT_DOUBLE_EQ(a.last, 1.5);
    clock.stop(&a);
    clock.frame();
    EXPECT_EQ(a.frames, 1);
    EXPECT_EQ(b.frames, 2);
    window.showMinimized();
    // Minimising may reach the widget as a later window system event, so the loop gets a moment to
    // run. Hiding, below, takes effect within the call and needs no wait.
    QTest::qWait(20);
    EXPECT_FALSE(clock.isTicking());
    window.showNormal();
    showActiveWindow(window);
    EXPECT_TRUE(clock.isTicking());
    window.hide();
    EXPECT_FALSE(clock.isTicking());
    window.show();
    clock.stop(&b);
    EXPECT_FALSE(clock.isTicking()); // nothing animates: no timer left running
    // The real timer delivers frames while a client animates.
    showActiveWindow(window);
    clock.start(&a);
    // Real time passes here while the manual scheduler stands still. `a` enters with one frame, so
    // a count above 2 takes at least two frames from the timer.
    QTest::qWait(120);
    EXPECT_GT(a.frames, 2);
    clock.stop(&a);
}

// A bar in a shown, active window on a manual clock. `time` and `window` are declared before
// `clock` because members are initialised in that order and the clock is built from both.
struct BarHost {
    ManualScheduler time;
    ScopedPreferences prefs;
    QWidget window;
    AnimationClock clock{&window, time};
    MarkingProgressBar* bar;
    BarHost()
    {
        auto* l = new QVBoxLayout(&window);
        // No side margins, so the bar is as wide as the window. The label check relies on those
        // 400 points.
        l->setContentsMargins(0, 30, 0, 0);
        bar = new MarkingProgressBar(prefs.preferences, &window, &clock);
        l->addWidget(bar);
        window.resize(400, 60);
        showActiveWindow(window);
    }
    // Moves the time on first and then delivers one frame by hand, so that the bar steps to the
    // new time and not to the one before it.
    void at(std::chrono::milliseconds t)
    {
        time.advance(t);
        clock.frame();
    }
};

TEST(MarkingProgressBar, FillLabelAndTheSpring)
{
    BarHost h;
    // A total of zero is valid input: the percentage is 0 instead of the result of a division by
    // zero, and the bar still animates.
    h.bar->set(0, 0, accent(WorkStep::marking), "Totale zervikvoortgang");
    EXPECT_EQ(h.bar->height(), 15);
    EXPECT_DOUBLE_EQ(h.bar->displayedPercentage(), 0);
    EXPECT_FALSE(h.bar->labelBounds()); // nothing to fill, no label
    EXPECT_TRUE(h.bar->asksForFrames()); // the band sweeps
    EXPECT_EQ(h.bar->accessibleName(), "Totale zervikvoortgang");

    h.bar->set(29, 100, accent(WorkStep::marking), "Totale zervikvoortgang");
    EXPECT_DOUBLE_EQ(h.bar->fraction(), 0); // the spring starts where the fill was
    // 200 ms falls within the spring's run, so the fill must be between its old and new value. By
    // 2.2 s it has to equal the target exactly, not just come near it.
    h.at(200ms);
    EXPECT_GT(h.bar->fraction(), 0.1);
    EXPECT_LT(h.bar->fraction(), 0.29);
    h.at(2000ms);
    EXPECT_DOUBLE_EQ(h.bar->fraction(), 0.29);
    EXPECT_EQ(h.bar->percentText(), QLocale().toString(29) + QLocale().percent());
    const auto label = h.bar->labelBounds();
    ASSERT_TRUE(label);
    // The label is centred in the filled part, not in the bar: 29% of 400 is 116 points, which
    // puts its centre at 58.
    EXPECT_NEAR(label->center().x(), 400 * 0.29 / 2, 0.5);

    // A fill narrower than the label plus 8 points hides it.
    h.bar->set(2, 100, accent(WorkStep::marking), "Totale zervikvoortgang");
    // 2% of 400 is a fill of 8 points, which the margin alone uses up whatever the width of the
    // text.
    h.at(2000ms);
    EXPECT_FALSE(h.bar->labelBounds());
    // 199 of 200 is 0.995, which rounding would show as 100%. The displayed value is cut down to
    // the whole percent, 0.99, so an unfinished count doesn't read as complete.
    h.bar->set(199, 200, accent(WorkStep::marking), "Totale zervikvoortgang");
    h.at(2000ms);
    EXPECT_DOUBLE_EQ(h.bar->displayedPercentage(), 0.99);
    EXPECT_FALSE(h.bar->timing().completionStart);
    h.bar->set(200, 200, accent(WorkStep::marking), "Totale zervikvoortgang");
    EXPECT_TRUE(h.bar->timing().completionStart); // the completion clock starts with the count
    h.at(2000ms);
    EXPECT_DOUBLE_EQ(h.bar->displayedPercentage(), 1);

    // A click boosts the band; the accessibility action does the same.
    QTest::mouseClick(h.bar, Qt::LeftButton);
    ASSERT_TRUE(h.bar->timing().boostStart);
    EXPECT_DOUBLE_EQ(*h.bar->timing().boostStart, h.clock.now());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.bar);
    ASSERT_TRUE(a && a->actionInterface());
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    EXPECT_EQ(a->actionInterface()->actionNames(), QStringList{MarkingProgressBar::boostActionName});
    EXPECT_EQ(a->text(QAccessible::Value), h.bar->percentText());
    // Time moves on without a frame, so the second boost gets a start 0.5 s later than the
    // click's. Equality with `now()` then proves that the action itself set it.
    h.time.advance(500ms);
    a->actionInterface()->doAction(MarkingProgressBar::boostActionName);
    EXPECT_DOUBLE_EQ(*h.bar->timing().boostStart, h.clock.now());

    h.window.hide();
    EXPECT_FALSE(h.bar->asksForFrames());
}

// The date passed to `set` identifies the completion. The splash waits until the fill has reached
// the end, and the same date again neither restarts nor repeats it.
TEST(MarkingProgressBar, SplashPlaysOncePerCompletion)
{
    BarHost h;
    const QDateTime done = QDateTime::currentDateTime();
    h.bar->set(3, 4, accent(WorkStep::linking), "Totale koppelvoortgang");
    h.bar->set(4, 4, accent(WorkStep::linking), "Totale koppelvoortgang", done);
    EXPECT_FALSE(h.bar->isSplashing()); // the fill has not reached the end yet
    h.at(2000ms);
    EXPECT_TRUE(h.bar->isSplashing());
    auto* splash = h.window.findChild<QWidget*>("progress-splash");
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->height(), 15 + 20);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_TransparentForMouseEvents));
    h.at(500ms);
    // Repeated 0.5 s into the splash. The check after another 400 ms stands at 0.9 s, past the
    // 0.84 s length; had this call restarted it, only 0.4 s would have gone by and it would still
    // be playing.
    h.bar->set(4, 4, accent(WorkStep::linking), "Totale koppelvoortgang", done);
    EXPECT_TRUE(h.bar->isSplashing());
    h.at(400ms);
    h.clock.frame();
    EXPECT_FALSE(h.bar->isSplashing()); // 0.84 s
    // The same completion again plays nothing; a new one plays anew.
    h.bar->set(4, 4, accent(WorkStep::linking), "Totale koppelvoortgang", done);
    EXPECT_FALSE(h.bar->isSplashing());
    // The fill is already at the end, so the splash for a new date starts within the call, without
    // a frame.
    h.bar->set(4, 4, accent(WorkStep::linking), "Totale koppelvoortgang", done.addSecs(5));
    EXPECT_TRUE(h.bar->isSplashing());
    h.at(300ms);
    // A newer date during a running splash starts it over. Without that, the check 700 ms later
    // would be at 1.0 s of the earlier splash, which would have ended.
    h.bar->set(4, 4, accent(WorkStep::linking), "Totale koppelvoortgang", done.addSecs(6));
    h.at(700ms);
    EXPECT_TRUE(h.bar->isSplashing()); // restarted 0.7 s ago
    h.bar->set(4, 4, accent(WorkStep::linking), "Totale koppelvoortgang");
    EXPECT_FALSE(h.bar->isSplashing()); // the event cleared
}

TEST(MarkingProgressBar, ReduceMotionShowsEndStates)
{
    BarHost h;
    // Set before the first count arrives, so that no spring or splash is under way when the end
    // states are checked.
    h.prefs.preferences.setValue(Motion::reduceMotionKey, true);
    h.bar->set(1, 4, accent(WorkStep::assignment), "Totale toewijzingsvoortgang");
    h.bar->set(4, 4, accent(WorkStep::assignment), "Totale toewijzingsvoortgang", QDateTime::currentDateTime());
    EXPECT_DOUBLE_EQ(h.bar->fraction(), 1); // no animated counts
    EXPECT_DOUBLE_EQ(h.bar->bandCentre(), 0.405);
    EXPECT_FALSE(h.bar->isSplashing());
    EXPECT_FALSE(h.bar->asksForFrames());
    EXPECT_FALSE(h.clock.isTicking());
    // With reduced motion a boost is ignored and leaves no start time. The accessible action
    // disappears as well, so assistive tools aren't offered something without effect.
    h.bar->boost();
    EXPECT_FALSE(h.bar->timing().boostStart);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.bar);
    ASSERT_TRUE(a && a->actionInterface());
    EXPECT_TRUE(a->actionInterface()->actionNames().isEmpty());
    // The bar responds to the preference itself: it asks for frames again without a new `set`.
    h.prefs.preferences.setValue(Motion::reduceMotionKey, false);
    EXPECT_TRUE(h.bar->asksForFrames());
}

// A completion card over a 900 by 600 window, on a manual clock. The window is the card's parent
// and deletes it.
struct BannerHost {
    ManualScheduler time;
    QWidget window;
    AnimationClock clock{&window, time};
    MarkingCompletionCard* card = new MarkingCompletionCard(&window, &clock);
    BannerHost()
    {
        window.resize(900, 600);
        showActiveWindow(window);
    }
};

TEST(MarkingCompletionCard, FadesThrowsConfettiAndStops)
{
    using MarkingCompletionEffect::Kind;
    BannerHost h;
    const QDateTime started = QDateTime::currentDateTime();
    // The third argument lets grading throw confetti and the fourth is reduce motion, as the later
    // calls with the opposite values show.
    h.card->present(Kind::grading, started, true, false);
    EXPECT_EQ(h.card->geometry(), h.window.rect());
    EXPECT_TRUE(h.card->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(h.card->title(), "Alles nagekeken");
    // The subtitle follows from the kind and a seed made of the start time in milliseconds, so one
    // banner keeps its wording however often it is presented.
    EXPECT_EQ(h.card->subtitle(), MarkingCompletionEffect::subtitle(Kind::grading, MarkingCompletionEffect::seed(started.toMSecsSinceEpoch())));
    EXPECT_TRUE(h.card->showsConfetti());
    EXPECT_TRUE(h.card->asksForFrames());
    EXPECT_NEAR(h.card->currentOpacity(), 0, 0.05);
    // No frame is delivered here: opacity and confetti are worked out from the clock's current
    // time when asked for, not stored by the last frame.
    h.time.advance(100ms);
    // The fade counts from the banner's start time, which a busy machine leaves a few
    // milliseconds behind the test's clock.
    EXPECT_NEAR(h.card->currentOpacity(), 0.6, 0.1);
    EXPECT_GT(h.card->piecesInAir(), 0);
    const QRect card = h.card->cardRect();
    EXPECT_NEAR(card.center().x(), 450, 2);
    EXPECT_NEAR(card.center().y(), 300, 2);
    // The same banner again keeps its clock.
    const double before = h.card->currentOpacity();
    h.card->present(Kind::grading, started, true, false);
    EXPECT_NEAR(h.card->currentOpacity(), before, 0.02);
    // 2.6 s after the start the card has faded out but confetti is still falling, so frames must
    // go on. At 3.0 s both are done, and the clock stops without `dismiss` being called.
    h.time.advance(2500ms);
    h.clock.frame();
    EXPECT_DOUBLE_EQ(h.card->currentOpacity(), 0);
    EXPECT_TRUE(h.card->asksForFrames()); // the last confetti is still in the air
    h.time.advance(400ms);
    h.clock.frame();
    EXPECT_EQ(h.card->piecesInAir(), 0);
    EXPECT_FALSE(h.card->asksForFrames());
    EXPECT_FALSE(h.clock.isTicking());
    h.card->dismiss();
    EXPECT_FALSE(h.card->isVisible());

    // Linking and assignment never throw confetti; nor does grading when analysis is counted apart.
    h.card->present(Kind::linking, QDateTime::currentDateTime(), true, false);
    EXPECT_FALSE(h.card->showsConfetti());
    // The start lies one second ahead, which would make the age -1 s if it were not held at zero.
    h.card->present(Kind::grading, QDateTime::currentDateTime().addSecs(1), false, false);
    EXPECT_FALSE(h.card->showsConfetti());
    // A start in the future counts as now.
    EXPECT_NEAR(h.card->age(), 0, 1e-9);
}

TEST(MarkingCompletionCard, ReduceMotionStandsOpaqueWithoutConfetti)
{
    BannerHost h;
    h.card->present(MarkingCompletionEffect::Kind::discussion, QDateTime::currentDateTime(), true, true);
    EXPECT_DOUBLE_EQ(h.card->currentOpacity(), 1);
    EXPECT_FALSE(h.card->showsConfetti());
    EXPECT_FALSE(h.card->asksForFrames());
    // Well past the 2.6 s at which the animated banner has vanished: with reduced motion the card
    // doesn't fade out by itself.
    h.time.advance(5000ms);
    EXPECT_DOUBLE_EQ(h.card->currentOpacity(), 1);
}

// ---- the scan canvas's focus

struct CanvasHost {
    ManualScheduler time;
    ScopedPreferences prefs;
    // Declared before `canvas`, which keeps a bare pointer to it, so the cache is destroyed later
    // than its user.
    ScanPageSizeCache cache;
    QUuid scan = QUuid::createUuid();
    ScanCanvas canvas;
    QWidget window;
    AnimationClock clock{&window, time};
    ScanScrollView* view = new ScanScrollView(std::nullopt, std::nullopt, &window);

    CanvasHost()
    {
        canvas.sources = {{scan, test::blankPdf(4)}};
        for (int i = 0; i < 4; ++i)
            canvas.pages.append(PageRef{scan, i});
        canvas.pageSizeCache = &cache;
        canvas.index = canvas.pages.front();
        canvas.navigationID = QUuid::createUuid();
        canvas.activeQuestion = QString("1");
        view->setAnimationClock(&clock);
        view->resize(800, 600);
        window.resize(800, 600);
        showActiveWindow(window);
        apply();
        // Page sizes are measured while the event loop runs. The loop waits for the first page for
        // up to 50 turns of 5 ms, so that the tests start from a laid out canvas.
        for (int i = 0; i < 50 && cache.isMeasuring(canvas.pages.front()); ++i)
            QTest::qWait(5);
        QTest::qWait(5);
    }
    void apply()
    {
        view->update(canvas);
        QTest::qWait(1);
    }
    // Changes the page together with a fresh id, which sets a new navigation apart from the same
    // canvas applied again.
    void navigate(int page)
    {
        canvas.index = canvas.pages.at(page);
        canvas.navigationID = QUuid::createUuid();
        apply();
    }
};

TEST(ScanScrollView, NavigationGlidesOnTheWindowsClockAndAGestureStopsIt)
{
    CanvasHost h;
    ASSERT_FALSE(h.view->stack().frames.isEmpty());
    EXPECT_FALSE(h.view->isFocusAnimating()); // the first positioning never glides
    const int start = h.view->verticalScrollBar()->value();
    h.navigate(2);
    ASSERT_TRUE(h.view->isFocusAnimating());
    // Read while the glide runs, and kept for the comparison after it has ended. The pair holds
    // the magnification first and the view's centre second.
    const auto target = h.view->focusAnimationTarget();
    ASSERT_TRUE(target);
    EXPECT_GT(target->second.y(), h.view->viewCentre().y());
    h.time.advance(60ms);
    h.clock.frame();
    const int mid = h.view->verticalScrollBar()->value();
    EXPECT_GT(mid, start);
    // 360 ms after the start the glide is over: the view stands at its target and the clock has
    // nothing left to tick for.
    h.time.advance(300ms);
    h.clock.frame();
    EXPECT_FALSE(h.view->isFocusAnimating());
    EXPECT_FALSE(h.clock.isTicking());
    EXPECT_NEAR(h.view->viewCentre().y(), target->second.y(), 2);

    // Interrupted by the wheel: it stays where it was.
    h.navigate(0);
    ASSERT_TRUE(h.view->isFocusAnimating());
    h.time.advance(80ms);
    h.clock.frame();
    const int interrupted = h.view->verticalScrollBar()->value();
    // Both deltas are zero, so the event itself scrolls nothing. An unchanged scroll value
    // afterwards shows that the glide was stopped where it was, neither finished nor undone.
    QWheelEvent wheel(QPointF(400, 300), h.view->mapToGlobal(QPointF(400, 300)), QPoint(), QPoint(0, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(h.view->viewport(), &wheel);
    EXPECT_FALSE(h.view->isFocusAnimating());
    h.time.advance(300ms);
    h.clock.frame();
    EXPECT_EQ(h.view->verticalScrollBar()->value(), interrupted);

    // Reduce motion: the change applies at once.
    h.prefs.preferences.setValue(Motion::reduceMotionKey, true);
    h.navigate(3);
    EXPECT_FALSE(h.view->isFocusAnimating());
}

TEST(ScanScrollView, SmartMagnifyZoomsInAroundThePointerAndBack)
{
    CanvasHost h;
    const qreal fit = h.view->magnification();
    // The point is given in the window's coordinates, so the viewport's (400, 300) is mapped
    // first.
    const QPointF at = h.view->viewport()->mapTo(&h.window, QPoint(400, 300));
    h.view->smartMagnify(at);
    ASSERT_TRUE(h.view->isFocusAnimating());
    // The first call aims at twice the starting magnification, or at the maximum if that is lower.
    // The second call, made while zoomed in, returns to the starting value.
    EXPECT_NEAR(h.view->focusAnimationTarget()->first, std::min(2 * fit, h.view->magnificationLimits().maximum), 1e-9);
    h.time.advance(300ms);
    h.clock.frame();
    EXPECT_GT(h.view->magnification(), fit * 1.5);
    h.view->smartMagnify(at);
    h.time.advance(300ms);
    h.clock.frame();
    EXPECT_NEAR(h.view->magnification(), fit, 1e-6);
}

} // namespace MotionWidgetsTest
