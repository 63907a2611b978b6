// The workspace's own widgets: the number field, the transition cover, the sidebar split and the
// splitter dividers, the sidebar heading and the selection reveal.
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Chrome/ActionMenuAnchor.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceSidebarSplit.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "tests/support/Fakes.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace ChromeWorkspaceWidgetsTest {

// Shows a window and tries to make it active, which focus and key handling depend on. The result
// of the wait is dropped: where activation does not come, this costs up to 500 ms and the test's
// own assertions decide.
void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    (void)QTest::qWaitForWindowActive(&w, 500);
}

// ---- the number field

struct NumberFieldHost {
    QWidget window;
    // Somewhere for the focus to go, so that the field can be left.
    QLineEdit* other = new QLineEdit(&window);
    WorkspaceNumberField* field;
    // Stands for the value the owner has stored; what the field writes ends up here.
    double bound = 1.5;
    QList<double> writes;

    explicit NumberFieldHost(DigitRange digits = {1, 2})
    {
        // Set before the field is made, so its first text already has a decimal comma.
        window.setLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));
        auto* l = new QVBoxLayout(&window);
        field = new WorkspaceNumberField(QStringLiteral("N-term"), {0, 2}, digits, &window);
        l->addWidget(field);
        l->addWidget(other);
        field->setValue(bound);
        // Plays the owner: stores each written value, logs it and hands it back. The setValue
        // above runs before this connection, so the starting value is not in the log.
        QObject::connect(field, &WorkspaceNumberField::valueWritten, [this](double v) {
            bound = v;
            writes << v;
            field->setValue(bound); // the owner hands the stored value back
        });
        showActive(window);
        field->setFocus();
        QCoreApplication::processEvents();
    }
    void retype(const QString& text)
    {
        // Emptied first and then typed key by key, so the field sees each stage: "1,75" passes
        // through "1", "1," and "1,7".
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

TEST(WorkspaceNumberField, TypingWritesValidTextAndLeavingReformats)
{
    NumberFieldHost h;
    // Digits {1, 2} ask for at least one and at most two decimals.
    EXPECT_EQ(h.field->text(), "1,5");
    EXPECT_EQ(h.field->placeholderText(), "N-term");
    ASSERT_TRUE(h.field->hasFocus());
    h.retype("1,75");
    EXPECT_DOUBLE_EQ(h.bound, 1.75);
    EXPECT_EQ(h.field->text(), "1,75"); // the typed text stays while editing
    h.retype("1,755");
    EXPECT_DOUBLE_EQ(h.bound, 1.75); // too many fraction digits: nothing written
    EXPECT_EQ(h.field->text(), "1,755");
    // Leaving reformats, on the next turn once nothing gives the focus back.
    h.other->setFocus();
    // Runs the reformat that was posted when the focus left. The text returns to the last valid
    // value, 1.75.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(h.field->text(), "1,75");

    // Out of range and the foreign separator: only the first keystroke is a valid number.
    for (const auto& [typed, value, shown] : {std::tuple{"2,5", 2.0, "2,0"}, std::tuple{"1.5", 1.0, "1,0"}}) {
        h.field->setFocus();
        h.writes.clear();
        h.retype(typed);
        // "2,5" passes through "2", which writes 2.0; the comma adds no write and 2.5 lies above
        // the limit of 2. With "1.5" the "1" is written and the point is not accepted. Leaving
        // then formats the stored value, giving "2,0" and "1,0".
        EXPECT_EQ(h.writes, QList<double>{value}) << typed;
        h.other->setFocus();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(h.field->text(), shown) << typed;
    }
}

TEST(WorkspaceNumberField, EscapeRestoresAndReturnCommitsInTheField)
{
    NumberFieldHost h;
    h.retype("0,25");
    EXPECT_DOUBLE_EQ(h.bound, 0.25);
    // Typing had already written 0.25 to the owner, so Escape has to write the value from before
    // the edit back, not just restore the text.
    QTest::keyClick(h.field, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(h.bound, 1.5);
    EXPECT_EQ(h.field->text(), "1,5");
    EXPECT_TRUE(h.field->hasFocus());
    // Escape undoes the typing but does not leave the field: the editing session goes on.
    EXPECT_TRUE(h.field->editing().isEditing());

    // The same value as before in another notation; Return brings it back to one decimal, the
    // minimum here.
    h.retype("1,50");
    QTest::keyClick(h.field, Qt::Key_Return);
    EXPECT_EQ(h.field->text(), "1,5");
    EXPECT_TRUE(h.field->hasFocus());

    // With a minimum of two decimals the same Return pads instead: "1,5" becomes "1,50".
    NumberFieldHost two({2, 2});
    two.retype("1,5");
    QTest::keyClick(two.field, Qt::Key_Return);
    EXPECT_EQ(two.field->text(), "1,50");
}

TEST(WorkspaceNumberField, OutsideChangesAndTheDisabledField)
{
    NumberFieldHost h;
    h.other->setFocus();
    // Without the focus the field shows a value from outside at once, with no posted event needed.
    h.field->setValue(0.5);
    EXPECT_EQ(h.field->text(), "0,5");
    h.field->setEnabled(false);
    // Disabled stops the user, not the owner: new values still show.
    h.field->setValue(2);
    EXPECT_EQ(h.field->text(), "2,0");
    h.field->setStep(WorkStep::analysis);
    EXPECT_EQ(h.field->tint(), accentInk(WorkStep::analysis));
    // The gap between the two widths is what a tight layout may take from the field.
    EXPECT_LT(h.field->minimumSizeHint().width(), h.field->sizeHint().width());
}

// ---- the transition cover

struct CoverHost {
    ManualScheduler clock;
    ScopedPreferences prefs;
    WorkspaceSelection selection{clock};
    WorkspaceTransition transition{clock};
    // Declared after the clock, the preferences, the selection and the transition, so the window
    // and its children are destroyed before the objects they use.
    QWidget window;
    QWidget* split = new QWidget(&window);
    WorkspaceTabFade* fade;
    // Stands for the panes of the window: it changes when the transition calls the mounting
    // callback.
    WorkStep mounted = WorkStep::assignment;

    CoverHost()
    {
        auto* l = new QVBoxLayout(&window);
        l->addWidget(split);
        fade = new WorkspaceTabFade(split, transition, selection, prefs.preferences);
        window.resize(800, 500);
        showActive(window);
    }
    void pick(WorkStep step, bool blocked = false)
    {
        // Reduced motion is read anew for each pick, so a test can switch the preference in
        // between.
        pickWorkspaceStep(transition, selection, step, mounted, blocked, Motion::reducesMotion(prefs.preferences),
                          [this](WorkStep s) { mounted = s; });
    }
};

TEST(WorkspaceFadeOverlay, CoversDuringAPickAndRevealsOnceThePanesAreReady)
{
    CoverHost h;
    WorkspaceFadeOverlay* cover = h.fade->overlay();
    // Creating the fade is enough to register its overlay as the surface the transition draws on.
    ASSERT_EQ(h.transition.surface(), cover);
    EXPECT_FALSE(cover->isVisible());
    h.pick(WorkStep::marking);
    EXPECT_TRUE(cover->isVisible());
    // The cover is a child of the split, so filling it means matching the split's own rectangle.
    EXPECT_EQ(cover->geometry(), h.split->rect());
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(cover->showsLoading());
    EXPECT_EQ(cover->loading()->title(), "Zervikon");
    // Half of the 250 ms fade-in.
    h.clock.advance(125ms);
    EXPECT_GT(cover->opacity(), 0.5); // ease-out: past the middle at half time
    EXPECT_LT(cover->opacity(), 1);
    h.clock.advance(125ms);
    EXPECT_DOUBLE_EQ(cover->opacity(), 1);
    // By the time the cover is opaque the new step has been mounted behind it, where the swap
    // cannot be seen.
    ASSERT_EQ(h.mounted, WorkStep::marking);

    const WorkspacePDFPanes panes{WorkspacePDFPane::scan};
    // Tells the fade which step is mounted and which panes it has to wait for. The object that
    // comes back is where those panes report that they are ready.
    auto readiness = h.fade->update(h.mounted, panes);
    ASSERT_TRUE(readiness);
    // Stands in for the scan pane, the one pane being waited for; its report is what lifts the
    // cover.
    WorkspacePDFPlaceholder placeholder(WorkspacePDFPane::scan, h.clock);
    placeholder.setReadiness(readiness);
    h.clock.runDue(); // the layout pass and the placeholder's report
    // The request ends as soon as the report is in, while the cover itself still has to fade: its
    // target is 0 and its opacity follows over 200 ms.
    EXPECT_FALSE(h.transition.request());
    EXPECT_DOUBLE_EQ(cover->targetOpacity(), 0);
    h.clock.advance(100ms);
    EXPECT_GT(cover->opacity(), 0);
    h.clock.advance(100ms);
    EXPECT_DOUBLE_EQ(cover->opacity(), 0);
    // A frame notices the end.
    for (int i = 0; i < 200 && cover->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(cover->isVisible());
}

// A window that is not the active one gets no animation frames: its cover still fades in and
// out on the window's clock and is gone at the end, instead of standing over the panes.
TEST(WorkspaceFadeOverlay, AFadeEndsOnTheClockWhileTheWindowGetsNoFrames)
{
    CoverHost h;
    WorkspaceFadeOverlay* cover = h.fade->overlay();
    // Showing a second window takes the activity away from the host's, and with it the animation
    // frames.
    QWidget other;
    other.resize(200, 100);
    showActive(other);
    // Without this precondition the test would prove nothing about a window that gets no frames.
    ASSERT_FALSE(AnimationClock::of(cover).windowAllowsFrames());
    h.pick(WorkStep::marking);
    h.clock.advance(WorkspaceTransition::fadeInDuration);
    EXPECT_DOUBLE_EQ(cover->opacity(), 1);
    EXPECT_TRUE(cover->isVisible());
    auto readiness = h.fade->update(h.mounted, WorkspacePDFPanes{WorkspacePDFPane::scan});
    ASSERT_TRUE(readiness);
    WorkspacePDFPlaceholder placeholder(WorkspacePDFPane::scan, h.clock);
    placeholder.setReadiness(readiness);
    h.clock.runDue();
    ASSERT_DOUBLE_EQ(cover->targetOpacity(), 0);
    h.clock.advance(WorkspaceTransition::fadeOutDuration);
    EXPECT_DOUBLE_EQ(cover->opacity(), 0);
    // Checked without running the event loop: advancing the clock alone has to hide the cover.
    EXPECT_FALSE(cover->isVisible());
}

TEST(WorkspaceFadeOverlay, BlockedStepsReduceMotionAndTheWindowGoing)
{
    CoverHost h;
    WorkspaceFadeOverlay* cover = h.fade->overlay();
    h.pick(WorkStep::analysis, true);
    EXPECT_FALSE(cover->showsLoading()); // the background alone
    EXPECT_EQ(cover->background(), h.window.palette().color(QPalette::Window));
    h.clock.advance(100ms);
    // Switching reduced motion on during a fade ends the request and drops the cover at once; the
    // clock does not move here.
    h.prefs.preferences.setValue(Motion::reduceMotionKey, true);
    EXPECT_FALSE(h.transition.request());
    EXPECT_DOUBLE_EQ(cover->opacity(), 0);
    h.pick(WorkStep::discussion);
    EXPECT_FALSE(h.transition.request()); // no cover under reduce motion
    EXPECT_DOUBLE_EQ(cover->opacity(), 0);

    h.prefs.preferences.setValue(Motion::reduceMotionKey, false);
    // Lets whatever was due on the clock run before the next pick.
    h.clock.runDue();
    h.pick(WorkStep::linking);
    ASSERT_TRUE(h.transition.request());
    // Deleted in the middle of a request: the transition must not keep the request or a pointer to
    // the overlay that went with the fade.
    delete h.fade;
    EXPECT_FALSE(h.transition.request());
    EXPECT_EQ(h.transition.surface(), nullptr);
}

// ---- the sidebar split

struct SplitHost {
    // Both panes come before the split because members are initialised in order and the split
    // takes them.
    QWidget* workspace = new QWidget;
    QWidget* sidebar = new QWidget;
    WorkspaceSidebarSplit split{workspace, sidebar};
    // An empty entry means the user went back to the default width.
    QList<std::optional<double>> written;
    SplitHost()
    {
        QObject::connect(&split, &WorkspaceSidebarSplit::preferredWidthWritten,
                         [this](std::optional<double> w) { written << w; });
    }
};

TEST(WorkspaceSidebarSplit, LaysOutTheLimits)
{
    struct Case {
        int offered;
        std::optional<double> preferred;
        int sidebar;
        int workspace;
    };
    // In each row sidebar, 5-point divider and workspace add up to the width offered: 234 + 5 +
    // 711 = 950. A preferred 500 is held at 420 and a preferred 100 raised to 230.
    for (const Case& c : {Case{950, {}, 234, 711}, Case{1400, {}, 310, 1085}, Case{1400, 500, 420, 975},
                          Case{900, {}, 230, 665}, Case{1400, 100, 230, 1165}}) {
        // A new host for each case, so no width carries over from the one before.
        SplitHost h;
        h.split.setPreferredWidth(c.preferred);
        h.split.resize(c.offered, 600);
        h.split.show();
        EXPECT_EQ(h.sidebar->width(), c.sidebar) << c.offered;
        EXPECT_EQ(h.workspace->width(), c.workspace) << c.offered;
        EXPECT_EQ(h.split.divider()->geometry(), QRect(c.workspace, 0, 5, 600)) << c.offered;
        EXPECT_EQ(h.sidebar->x(), c.workspace + 5);
        EXPECT_TRUE(h.written.isEmpty()); // layout never writes
    }
}

TEST(WorkspaceSidebarSplit, DragDoubleClickHideAndAccessibility)
{
    SplitHost h;
    h.split.resize(1400, 600);
    showActive(h.split);
    WorkspaceSidebarDivider* d = h.split.divider();
    const QPoint mid(2, 300);
    // The sidebar stands to the right, so dragging left widens it. It starts at 310: 40 points
    // give 350, and 400 points would give 710 but stop at 420. Neither the further move nor the
    // release repeats that value.
    QTest::mousePress(d, Qt::LeftButton, {}, mid);
    QTest::mouseMove(d, mid + QPoint(-40, 0));
    QTest::mouseMove(d, mid + QPoint(-400, 0)); // beyond the upper limit
    QTest::mouseMove(d, mid + QPoint(-500, 0)); // still the limit: nothing new written
    QTest::mouseRelease(d, Qt::LeftButton, {}, mid + QPoint(-500, 0));
    EXPECT_EQ(h.written, (QList<std::optional<double>>{350.0, 420.0}));
    EXPECT_EQ(h.sidebar->width(), 420);

    // A double-click clears the preference: an empty value is written and the default for 1400
    // points, 310, applies again.
    QTest::mouseDClick(h.split.divider(), Qt::LeftButton, {}, QPoint(2, 100));
    ASSERT_FALSE(h.written.isEmpty());
    EXPECT_EQ(h.written.last(), std::nullopt);
    EXPECT_EQ(h.sidebar->width(), 310);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.split.divider());
    ASSERT_TRUE(a && a->actionInterface());
    EXPECT_EQ(a->text(QAccessible::Name), "Zijbalkbreedte");
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // One accessibility step is 10 points: 310 becomes 320.
    EXPECT_EQ(h.sidebar->width(), 320);
    h.split.setPreferredWidth(310.4);
    // The spoken value is rounded to whole points, while the width itself keeps its fraction.
    EXPECT_EQ(a->text(QAccessible::Value), "310");

    QList<double> seen;
    // Connected after the drags, so it logs just what hiding does.
    QObject::connect(&h.split, &WorkspaceSidebarSplit::sidebarWidthChanged, [&](double w) { seen << w; });
    h.split.setShowsSidebar(false);
    EXPECT_EQ(h.workspace->width(), 1400);
    EXPECT_FALSE(h.split.divider()->isVisible());
    EXPECT_FALSE(h.sidebar->isVisible());
    EXPECT_DOUBLE_EQ(h.split.sidebarWidth(), 310.4); // the workspace still reads the width in force
    EXPECT_TRUE(seen.isEmpty());
    h.split.setShowsSidebar(true);
    EXPECT_TRUE(h.sidebar->isVisible());
}

// ---- splitter dividers

struct SplitterHost {
    // Declared first, so it is in place before the widgets are made and outlives them. settle()
    // runs the jobs that land on it.
    ScopedMainScheduler main;
    QWidget window;
    QSplitter* outer = new QSplitter(Qt::Horizontal);
    QSplitter* inner = new QSplitter(Qt::Vertical);
    WorkspaceSplitSizing* comparisonSizing;
    SplitDividerReset* reset;
    QList<double> comparison, reference;

    SplitterHost()
    {
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(outer);
        outer->addWidget(new QWidget);
        // The inner splitter sits in a plain pane, as a nested one does in a window, so finding
        // the right splitter means looking through the widget tree.
        auto* referencePane = new QWidget;
        auto* rl = new QVBoxLayout(referencePane);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->addWidget(inner);
        outer->addWidget(referencePane);
        inner->addWidget(new QWidget);
        inner->addWidget(new QWidget);
        outer->setHandleWidth(1);
        inner->setHandleWidth(1);
        // Given the pane rather than the splitter: it finds the outer splitter itself from there.
        comparisonSizing = new WorkspaceSplitSizing(0.3, true, referencePane);
        new WorkspaceSplitSizing(0.5, false, inner->widget(1));
        reset = new SplitDividerReset(outer);
        reset->setComparisonFraction([this](double f) { comparison << f; });
        // One point more than a round number in both directions for the 1-point dividers, so the
        // panes share exactly 800 by 400.
        window.resize(801, 401);
        showActive(window);
        settle();
    }
    // Qt events can queue scheduler jobs and those can cause new layout events, so the two take
    // turns for four rounds.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            main.scheduler.runDue();
        }
    }
};

TEST(WorkspaceSplitSizing, PlacesTheDividerAtTheFractionAndFollowsResizes)
{
    SplitterHost h;
    EXPECT_EQ(h.comparisonSizing->observedSplitter(), h.outer);
    EXPECT_EQ(h.outer->sizes().at(0), 240); // 0.3 of 800
    EXPECT_EQ(h.inner->sizes().at(0), 200);
    h.window.resize(1001, 401);
    h.settle();
    // The fraction is kept, not the position: 0.3 of the 1000 points left beside the divider.
    EXPECT_EQ(h.outer->sizes().at(0), 300);
    h.comparisonSizing->set(1.5, true); // beyond the range: the nearest allowed position
    h.settle();
    // A range rather than a number, because the furthest allowed position depends on the minimum
    // width of the other pane.
    EXPECT_GE(h.outer->sizes().at(0), 900);
    EXPECT_LE(h.outer->sizes().at(0), 1000);
}

TEST(SplitDividerReset, DoubleClickCentresAndADragIsStored)
{
    SplitterHost h;
    // QSplitter counts a hidden handle 0 before the first pane; the divider between the two panes
    // is number 1.
    QWidget* handle = h.outer->handle(1);
    // Above the stacked divider of the reference pane.
    const QPoint onDivider = handle->mapTo(&h.window, QPoint(handle->width() / 2, 50));
    // Within 3 points of a 1-point divider counts; further away does not.
    EXPECT_EQ(SplitDivider::at(QPointF(onDivider) + QPointF(3, 0), h.outer), h.outer);
    EXPECT_EQ(SplitDivider::at(QPointF(onDivider) + QPointF(5, 0), h.outer), nullptr);
    // The search starts at the outer splitter but goes down the tree, so a point on the nested
    // divider yields the inner one.
    EXPECT_EQ(SplitDivider::at(h.inner->handle(1)->mapTo(&h.window, h.inner->handle(1)->rect().center()), h.outer),
              h.inner);

    QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->rect().center());
    h.settle();
    // Half of 800; the fraction 0.5 is reported as well, so the owner can store it.
    EXPECT_EQ(h.outer->sizes().at(0), 400);
    ASSERT_FALSE(h.comparison.isEmpty());
    EXPECT_DOUBLE_EQ(h.comparison.last(), 0.5);

    // The stacked divider has no binding here: its double-click passes through untouched.
    QWidget* innerHandle = h.inner->handle(1);
    const int before = h.inner->sizes().at(0);
    QTest::mouseDClick(innerHandle, Qt::LeftButton, {}, innerHandle->rect().center());
    h.settle();
    EXPECT_EQ(h.inner->sizes().at(0), before);

    // Drops the 0.5 of the double-click, so that what follows counts new reports alone.
    h.comparison.clear();
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    h.settle();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
    h.settle();
    EXPECT_TRUE(h.comparison.isEmpty()); // a press without movement stores nothing

    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QTest::mouseMove(handle, handle->rect().center() + QPoint(-100, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center() + QPoint(-100, 0));
    h.settle();
    ASSERT_EQ(h.comparison.size(), 1);
    // Compared with where the divider really ended up, not with a fixed number. From 400, a drag
    // of 100 to the left gives about 300, a fraction near 0.375.
    EXPECT_NEAR(h.comparison.at(0), h.outer->sizes().at(0) / 800.0, 1e-9);
    EXPECT_LT(h.comparison.at(0), 0.5);
}

// ---- the sidebar heading

struct HeadingHost {
    // Takes the renames that a heading puts off when it is destroyed; a test delivers them with
    // runDue().
    ScopedMainScheduler main;
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    SidebarClassHeading* heading;
    // An empty entry means the name was removed.
    QList<std::optional<QString>> renames;
    int adds = 0;

    explicit HeadingHost(SidebarClassHeading::Kind kind = SidebarClassHeading::Kind::className)
    {
        auto* l = new QVBoxLayout(&window);
        heading = new SidebarClassHeading(kind, accentInk(WorkStep::assignment), &window);
        l->addWidget(heading);
        l->addWidget(other);
        heading->setOnRename([this](std::optional<QString> n) { renames << n; });
        heading->setOnAddStudent([this] { ++adds; });
        window.resize(300, 120);
        showActive(window);
    }
    // A double-click is what opens the heading for editing.
    void edit() { QTest::mouseDClick(heading, Qt::LeftButton, {}, heading->rect().center()); }
    void type(const QString& text)
    {
        // Replaces the present name; without this the text would be added to it.
        heading->selectAll();
        QTest::keyClicks(heading, text);
    }
};

TEST(SidebarClassHeading, RenamesInPlace)
{
    HeadingHost h;
    // No name has been set, so the placeholder for a class is shown as the text.
    EXPECT_EQ(h.heading->text(), "Klas");
    EXPECT_EQ(h.heading->height(), 22);
    QTest::mouseClick(h.heading, Qt::LeftButton, {}, h.heading->rect().center());
    EXPECT_FALSE(h.heading->isEditing()); // a single click does nothing
    EXPECT_FALSE(h.heading->hasFocus());
    h.edit();
    ASSERT_TRUE(h.heading->isEditing());
    EXPECT_EQ(h.heading->text(), ""); // the greyed placeholder shows
    h.type("  4B  ");
    QTest::keyClick(h.heading, Qt::Key_Return);
    EXPECT_EQ(h.renames, (QList<std::optional<QString>>{QStringLiteral("4B")})); // once, trimmed
    EXPECT_EQ(h.heading->text(), "4B");
    EXPECT_FALSE(h.heading->isEditing());

    // Hands the reported name back, as the owner would after storing it.
    h.heading->display(QStringLiteral("4B"));
    h.edit();
    h.type("5C");
    QTest::keyClick(h.heading, Qt::Key_Escape);
    EXPECT_EQ(h.heading->text(), "4B");
    // Still the one rename from before: Escape reports nothing.
    EXPECT_EQ(h.renames.size(), 1);

    // An update from the window never overwrites an edit in progress.
    h.edit();
    h.type("4 havo");
    h.heading->display(QStringLiteral("iets anders"));
    EXPECT_EQ(h.heading->text(), "4 havo");
    h.other->setFocus(); // leaving commits, on the next turn
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(h.renames.last(), QStringLiteral("4 havo"));

    h.heading->display(QStringLiteral("4 havo"));
    h.edit();
    // Nothing but spaces counts as empty once trimmed.
    h.type("   ");
    QTest::keyClick(h.heading, Qt::Key_Return);
    EXPECT_EQ(h.renames.last(), std::nullopt); // emptied: none, and the placeholder again
    EXPECT_EQ(h.heading->text(), "Klas");
    // A count, not the last entry: that one is empty already and would look the same if a second
    // report came in.
    const qsizetype count = h.renames.size();
    h.heading->display(std::nullopt);
    h.edit();
    h.type("  ");
    QTest::keyClick(h.heading, Qt::Key_Return);
    EXPECT_EQ(h.renames.size(), count); // only spaces over no name reports nothing
}

TEST(SidebarClassHeading, TearDownDefersTheRenameAndTheMenuAddsStudents)
{
    HeadingHost h(SidebarClassHeading::Kind::examTitle);
    EXPECT_EQ(h.heading->height(), 19);
    EXPECT_EQ(h.heading->text(), "Toetsaanduiding");
    EXPECT_EQ(h.heading->toolTip(), "Dubbelklik om de toetsaanduiding te wijzigen.");
    h.edit();
    h.type("Toets 3");
    // Destroyed in the middle of an edit. The rename is queued on the main scheduler rather than
    // reported from the destructor, so the list stays empty until runDue().
    delete h.heading;
    EXPECT_TRUE(h.renames.isEmpty());
    h.main.scheduler.runDue();
    EXPECT_EQ(h.renames, (QList<std::optional<QString>>{QStringLiteral("Toets 3")}));

    // A heading that goes with its window drops the rename instead of reaching a closed window.
    {
        auto* window = new QWidget;
        auto* heading = new SidebarClassHeading(SidebarClassHeading::Kind::className, accentInk(WorkStep::linking), window);
        bool renamed = false;
        heading->setOnRename([&](std::optional<QString>) { renamed = true; });
        showActive(*window);
        QTest::mouseDClick(heading, Qt::LeftButton, {}, heading->rect().center());
        QTest::keyClicks(heading, QStringLiteral("4C"));
        // The heading goes as a child of its window here, not by itself. runDue() would deliver a
        // queued rename, so the flag staying false shows there was none.
        delete window;
        h.main.scheduler.runDue();
        EXPECT_FALSE(renamed);
    }

    SidebarClassHeading heading(SidebarClassHeading::Kind::className, accentInk(WorkStep::marking));
    int adds = 0;
    heading.setOnAddStudent([&] { ++adds; });
    // Three states: never set gives no menu at all, false gives a disabled action with the reason
    // as its tooltip, true an enabled one.
    EXPECT_EQ(heading.makeContextMenu(), nullptr);
    heading.setCanAddStudent(false);
    auto menu = heading.makeContextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* add = menu->actions().at(0);
    EXPECT_EQ(add->text(), "Voeg leerling toe");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), "Wacht tot de herkenning klaar is om leerlingen toe te voegen.");
    heading.setCanAddStudent(true);
    // Built again after the change, so that the new menu reflects it.
    menu = heading.makeContextMenu();
    menu->actions().at(0)->trigger();
    EXPECT_EQ(adds, 1);
}

// ---- the selection reveal

struct RevealHost {
    ManualScheduler clock;
    ScopedPreferences prefs;
    QStringListModel model;
    QListView view;
    SidebarSelectionReveal* reveal;
    RevealHost()
    {
        QStringList rows;
        for (int i = 0; i < 100; ++i)
            rows << QStringLiteral("Leerling %1").arg(i);
        model.setStringList(rows);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        reveal = new SidebarSelectionReveal(&view, prefs.preferences, clock);
        // Room for a small part of the 100 rows, so most selections need scrolling.
        view.resize(200, 220);
        showActive(view);
    }
    int rowHeight() const { return view.visualRect(model.index(0)).height(); }
    // The reveal is put off to the clock, so it is run here. A row of -1 gives an invalid index,
    // which clears the selection.
    void select(int row)
    {
        view.setCurrentIndex(model.index(row));
        clock.runDue();
    }
    int value() const { return view.verticalScrollBar()->value(); }
};

TEST(SidebarSelectionReveal, CentresHeadersAndLeavesVisibleRowsAlone)
{
    RevealHost h;
    // With reduced motion the list jumps, so the position can be read straight after select().
    h.prefs.preferences.setValue(Motion::reduceMotionKey, true);
    h.view.verticalScrollBar()->setValue(0);
    h.select(2); // in view: the list stays
    EXPECT_EQ(h.value(), 0);

    h.select(50);
    const QRect r = h.view.visualRect(h.model.index(50));
    EXPECT_NEAR(r.center().y(), h.view.viewport()->height() / 2, 1);

    h.select(99); // near the end the target stops at the scroll range
    EXPECT_EQ(h.value(), h.view.verticalScrollBar()->maximum());

    // A page three rows below its header: the header goes to the top.
    h.reveal->setRowsFromHeader([](const QModelIndex& i) { return i.row() == 30 ? std::optional(3) : std::nullopt; });
    // Row 30 reports its header 3 rows higher, so row 27 has to end up at the top of the viewport.
    h.select(30);
    EXPECT_EQ(h.view.visualRect(h.model.index(27)).top(), 0);
}

TEST(SidebarSelectionReveal, AnimatesAndStopsWhenTheTeacherScrolls)
{
    RevealHost h;
    h.select(60);
    ASSERT_TRUE(h.reveal->isRunning());
    // The scroll value the animation is heading for, taken before it arrives.
    const int target = h.reveal->target(h.model.index(60));
    EXPECT_GT(target, 0);
    h.clock.advance(125ms);
    // The manual clock decides how far the animation is; the real wait gives it a frame in which
    // to move the scroll bar.
    QTest::qWait(30);
    EXPECT_GT(h.value(), 0);
    EXPECT_LT(h.value(), target);
    h.clock.advance(125ms);
    QTest::qWait(30);
    EXPECT_EQ(h.value(), target);
    EXPECT_FALSE(h.reveal->isRunning());

    h.select(5);
    h.clock.advance(50ms);
    QTest::qWait(30);
    // A value the animation did not set itself, which is how it notices the user's hand and stops.
    h.view.verticalScrollBar()->setValue(h.value() + 7); // the teacher scrolls
    const int left = h.value();
    // 50 + 200 ms would have completed the animation; the list stays where the user left it.
    h.clock.advance(200ms);
    QTest::qWait(30);
    EXPECT_EQ(h.value(), left);
    EXPECT_FALSE(h.reveal->isRunning());

    h.select(-1); // no selection: nothing scrolls
    EXPECT_FALSE(h.reveal->isRunning());
}

// ---- the action-menu anchor

TEST(ActionMenuAnchor, PositionUnderTheControlFromTheTopRightCorner)
{
    ActionMenuAnchor::Location location;
    EXPECT_FALSE(location.position()); // no control yet
    QWidget window;
    window.resize(600, 400);
    auto* button = new QWidget(&window);
    button->setGeometry(500, 10, 36, 36);
    auto* above = new QWidget(&window);
    above->setGeometry(590, -50, 20, 20); // above the content, reaching beyond its right edge
    location.setView(button);
    EXPECT_FALSE(location.position()); // the window is not shown
    window.show();
    // Measured from the top right corner to the control's bottom right: 10 + 36 = 46 down, and 600
    // - (500 + 36) = 64 in from the right.
    EXPECT_EQ(location.position(), (ActionMenuAnchor::Position{46, 64}));
    location.setView(above);
    // The bottom edge lies at -50 + 20 = -30 and is raised to 0. The distance from the right, 600
    // - 610 = -10, is kept as it is.
    EXPECT_EQ(location.position(), (ActionMenuAnchor::Position{0, -10}));
    delete above;
    // The location notices that its control has been deleted and gives no position, rather than
    // using the old pointer.
    EXPECT_FALSE(location.position());
}

TEST(WorkspaceTheme, StepAndTintReachTheTreeBelow)
{
    QWidget outside;
    EXPECT_EQ(workspaceStep(&outside), WorkStep::assignment); // blue outside any themed tree
    QWidget window;
    auto* pane = new QWidget(&window);
    auto* field = new QLineEdit(pane);
    applyWorkspaceTheme(&window, WorkStep::analysis);
    // The field has no step of its own; it is found by going up through its parents.
    EXPECT_EQ(workspaceStep(field), WorkStep::analysis);
    EXPECT_EQ(field->palette().color(QPalette::Highlight), accent(WorkStep::analysis));
    applyWorkspaceTheme(pane, WorkStep::marking); // a sheet of its own work
    // The nearest themed ancestor wins, so the pane's step hides the window's for everything
    // inside it, and the window keeps its own.
    EXPECT_EQ(workspaceStep(field), WorkStep::marking);
    EXPECT_EQ(workspaceStep(&window), WorkStep::analysis);
}

} // namespace ChromeWorkspaceWidgetsTest
