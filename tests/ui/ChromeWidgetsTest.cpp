// The chrome's widgets: every toolbar control visible on a 1366-point wide window, picking steps,
// the segmented picker's reselect and the themed menus.
#include "Zervikon/Chrome/ThemedMenuRows.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/ui/ChromeHarness.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace ChromeWidgetsTest {

// The counterpart of a half-finished project: scans, both documents, a score for the first pupil
// and 2 out of 2 in the pair passed on.
WorkspaceReadiness ready()
{
    Project p = classProject();
    p.scans.append(scanWithPages(4));
    // The contents are no real PDFs; these fields are merely not empty.
    p.exercise = QByteArray("x");
    p.solution = QByteArray("y");
    p.students[0].scores.insert("1", 1);
    return WorkspaceReadiness::of(p, {2, 2});
}

TEST(ChromeToolbar, EveryControlVisibleAt1366)
{
    ScopedPreferences prefs;
    for (auto style : {ToolbarLabelStyle::iconOnly, ToolbarLabelStyle::titleAndIcon}) {
        for (WorkStep step : allWorkSteps) {
            // Time stands still unless a test advances it, so no animation runs on during the
            // measurements. The selection uses this clock and is therefore declared after it.
            ManualScheduler clock;
            WorkspaceSelection selection(clock);
            selection.cancel(step);
            ChromeHarness harness(selection, prefs.preferences, ready());
            harness.setTitlesShown(style == ToolbarLabelStyle::titleAndIcon);
            harness.resize(1366, 768);
            harness.show();
            // Lets the pending layout and show events run; the geometry read below would otherwise
            // be out of date.
            QCoreApplication::processEvents();
            const QRect bar = harness.toolbar->rect();
            QList<QWidget*> controls = harness.toolbar->visibleActionControls();
            // An assertion rather than an expectation: with a control missing, the checks in the
            // loop below would say little.
            ASSERT_EQ(controls.size(), WorkspaceToolbarLayout::actionIdentifiers(step).size()) << int(step);
            controls << harness.toolbar->commonControls() << harness.toolbar->stepTabs();
            QList<QRect> placed;
            for (QWidget* c : controls) {
                // Controls may sit in nested containers, so their rectangles are mapped to the
                // toolbar before being compared with it and with each other.
                const QRect r(c->mapTo(harness.toolbar, QPoint(0, 0)), c->size());
                EXPECT_TRUE(c->isVisibleTo(harness.toolbar)) << c->objectName().toStdString();
                EXPECT_TRUE(bar.contains(r)) << c->objectName().toStdString() << " in step " << int(step);
                // Narrower than its size hint means the control was squeezed to make the row fit.
                EXPECT_GE(r.width(), c->sizeHint().width()) << c->objectName().toStdString();
                // Compares with the controls placed before it, so each pair is checked once.
                // Neighbours that merely touch pass: columns 0–9 and 10–19 do not intersect.
                for (const QRect& other : placed)
                    EXPECT_FALSE(r.intersects(other)) << c->objectName().toStdString() << " overlaps in step " << int(step);
                placed << r;
            }
            // The checks above hold for a width that was forced; this one makes sure the toolbar
            // does not ask for more by itself.
            EXPECT_LE(harness.toolbar->sizeHint().width(), 1366);
        }
    }
}

TEST(ChromeToolbar, PickingAStepRetiresTheOldRowAndTintsTheToolbar)
{
    ScopedPreferences prefs;
    ManualScheduler clock;
    WorkspaceSelection selection(clock);
    // Used without the harness, so nobody answers stepPicked: the click merely emits it, and the
    // test passes the step on to the selection itself.
    WorkspaceToolbarView toolbar(selection, prefs.preferences);
    toolbar.resize(1366, 60);
    toolbar.show();
    QCoreApplication::processEvents();
    const QColor assign = toolbar.backgroundColor();
    EXPECT_EQ(assign, accent(WorkStep::assignment)); // saturated, active, light: the step colour
    QSignalSpy picked(&toolbar, &WorkspaceToolbarView::stepPicked);
    // Segment 3 is the fourth, analysis. Its rectangle is in the picker's coordinates, so the
    // picker's position is added to get a point in the step tabs.
    QTest::mouseClick(toolbar.stepTabs(), Qt::LeftButton, {},
                      toolbar.stepTabs()->findChild<RoundedModePicker*>()->segmentRect(3).center().toPoint() +
                          toolbar.stepTabs()->findChild<RoundedModePicker*>()->pos());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<WorkStep>(), WorkStep::analysis);

    selection.afterToolbarEvent(WorkStep::analysis, false, [](WorkStep) {});
    // The clock has not moved since the change, so the outgoing row is still there beside the
    // incoming one.
    EXPECT_EQ(toolbar.rows().rows().size(), 2);
    // Part way through the change the background is a blend, equal to neither step's colour.
    clock.advance(125ms);
    const QColor middle = toolbar.backgroundColor();
    EXPECT_NE(middle, assign);
    EXPECT_NE(middle, accent(WorkStep::analysis));
    // 325 ms in all: the change is over and the old row has been dropped.
    clock.advance(200ms);
    EXPECT_EQ(toolbar.rows().rows().size(), 1);
    EXPECT_EQ(toolbar.backgroundColor(), accent(WorkStep::analysis));
    QStringList names;
    for (QWidget* c : toolbar.visibleActionControls())
        names << c->objectName();
    EXPECT_EQ(names, (QStringList{"analysis-mode", "export"}));
}

TEST(ChromePickers, SegmentedReselectAndToolbarPickerWritesAgain)
{
    RoundedModePicker picker("Referentie", {{"Correctiemodel", {}}, {"Toets", {}}, {"Beide", {}}});
    picker.resize(picker.sizeHint());
    picker.setSelectedIndex(0);
    QSignalSpy picked(&picker, &RoundedModePicker::picked), reselected(&picker, &RoundedModePicker::reselected);
    // Segment 0 is already selected, so this click counts as a reselect and the next one, on
    // segment 2, as a pick.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(0).center().toPoint());
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(2).center().toPoint());
    EXPECT_EQ(reselected.count(), 1);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 2);

    // Narrower than equal segments allow (the reference tabs beside a 355-point scan): each label
    // keeps its width in the selected weight, the segments still tile the picker, and a click on
    // the short last label picks it.
    const QFontMetricsF bold([&] {
        QFont f = picker.font();
        f.setWeight(QFont::DemiBold);
        return f;
    }());
    // At two thirds of the preferred width, segments get unequal widths according to their labels.
    const int narrow = picker.sizeHint().width() * 2 / 3;
    picker.resize(narrow, picker.sizeHint().height());
    // The segments start 2 points from the left edge. Each must begin where the previous one
    // ended, and the last must end 2 points before the right edge.
    double right = 2;
    for (int i = 0; i < 3; ++i) {
        const QRectF r = picker.segmentRect(i);
        EXPECT_NEAR(r.left(), right, 0.01);
        right = r.right();
        // The label has to fit with 6 points to spare.
        EXPECT_GE(r.width() - 6, bold.horizontalAdvance(QStringList{"Correctiemodel", "Toets", "Beide"}[i])) << i;
    }
    EXPECT_NEAR(right, narrow - 2, 0.01);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(narrow - 10, picker.height() / 2));
    // Still a pick, not a reselect: the earlier click on segment 2 did not change the selected
    // index, which stays 0 until the owner sets it.
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(1).at(0).toInt(), 2);

    ToolbarModePicker order("Volgorde", gradingOrderOptions(), ToolbarModePicker::Placement::toolbar);
    order.resize(order.sizeHint());
    order.setSelectedIndex(0);
    EXPECT_EQ(order.width(), 36 + 64 - 32);
    QSignalSpy again(&order, &ToolbarModePicker::picked);
    // Unlike the segmented picker, this one reports a click on the option that is already selected
    // as an ordinary pick.
    QTest::mouseClick(&order, Qt::LeftButton, {}, order.buttonRect(0).center().toPoint());
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.at(0).at(0).toInt(), 0);
}

TEST(ChromeMenus, ThemedRowsComeAndGo)
{
    QMenu menu;
    menu.addAction("Open");
    ThemedMenuRows::apply(&menu, QColor(228, 4, 119));
    EXPECT_TRUE(ThemedMenuRows::isThemed(&menu));
    // Style and font settle when the menu is polished; the row height is measured after that.
    menu.ensurePolished();
    EXPECT_EQ(menu.actionGeometry(menu.actions().first()).height(), 24);
    // No colour takes the theme off again.
    ThemedMenuRows::apply(&menu, std::nullopt);
    EXPECT_FALSE(ThemedMenuRows::isThemed(&menu));
}

} // namespace ChromeWidgetsTest
