// Width formulas and small rules of the chrome: toolbar controls, mode pickers, the sidebar split,
// the sidebar's row order, themed menu columns and the class heading.
#include "Zervikon/Chrome/SidebarClassHeadingRules.h"
#include "Zervikon/Chrome/SidebarRowOrder.h"
#include "Zervikon/Chrome/ThemedMenuLayout.h"
#include "Zervikon/Chrome/ToolbarControlMetrics.h"
#include "Zervikon/Chrome/WorkspaceSidebarLayout.h"

#include <gtest/gtest.h>

using namespace zv;

namespace ChromeLayoutTest {

// Every character 6.5 points wide: wider than the 10-point caption font's average.
double wideMeasure(const QString& text) { return 6.5 * text.size(); }

TEST(ToolbarControlMetrics, StableWidthAndRowHeight)
{
    const auto titles = ToolbarLabelStyle::titleAndIcon;
    EXPECT_DOUBLE_EQ(stableToolbarControlWidth({}, titles, wideMeasure), 36);
    EXPECT_DOUBLE_EQ(stableToolbarControlWidth({}, ToolbarLabelStyle::iconOnly, wideMeasure), 36);
    // With icons only the titles are not counted: 24 characters would measure 156, yet the width
    // stays 36.
    EXPECT_DOUBLE_EQ(stableToolbarControlWidth({"Schakel slim omkeren uit"}, ToolbarLabelStyle::iconOnly, wideMeasure), 36);
    EXPECT_DOUBLE_EQ(stableToolbarControlWidth({"Info"}, titles, wideMeasure), 36); // 26 < 32
    // "Toon zijbalk" 78, "Verberg zijbalk" 97.5 -> 98 + 4, in both states.
    EXPECT_DOUBLE_EQ(stableToolbarControlWidth({"Verberg zijbalk", "Toon zijbalk"}, titles, wideMeasure), 102);
    EXPECT_DOUBLE_EQ(toolbarRowHeight(titles), 51);
    EXPECT_DOUBLE_EQ(toolbarRowHeight(ToolbarLabelStyle::iconOnly), 36);
    EXPECT_DOUBLE_EQ(toolbarControlHeight(false), 36);
    EXPECT_DOUBLE_EQ(glyphLift("square.and.arrow.down"), 2.25);
    EXPECT_DOUBLE_EQ(glyphLift("square.and.arrow.up"), 1.5);
    EXPECT_DOUBLE_EQ(glyphLift("info.circle"), 0);
}

TEST(ToolbarControlMetrics, InksAndHoverCircle)
{
    // White needs all three flags. If the first is false both inks are secondary; if another one
    // is false the pair is primary and secondary.
    EXPECT_EQ(toolbarInks(true, true, true), (ToolbarInks{ToolbarInk::white, ToolbarInk::white}));
    EXPECT_EQ(toolbarInks(true, true, false), (ToolbarInks{ToolbarInk::primary, ToolbarInk::secondary}));
    EXPECT_EQ(toolbarInks(true, false, true), (ToolbarInks{ToolbarInk::primary, ToolbarInk::secondary}));
    EXPECT_EQ(toolbarInks(false, true, true), (ToolbarInks{ToolbarInk::secondary, ToolbarInk::secondary}));
    EXPECT_DOUBLE_EQ(hoverCircleFillOpacity(true, false), 0.14);
    EXPECT_DOUBLE_EQ(hoverCircleFillOpacity(false, false), 0.55);
    // Either flag alone gives the faint 0.14; the strong 0.55 appears when both are false.
    EXPECT_DOUBLE_EQ(hoverCircleFillOpacity(false, true), 0.14);
}

TEST(ModePickerGeometry, WorkedExamplesAndEdges)
{
    auto fixed = [](double w) { return [w](const QString&) { return w; }; };
    const auto icons = ToolbarLabelStyle::iconOnly, titles = ToolbarLabelStyle::titleAndIcon;
    auto g = modePickerGeometry({"a", "b", "c"}, false, std::nullopt, false, icons, fixed(0));
    EXPECT_DOUBLE_EQ(g.controlWidth, 96);
    EXPECT_DOUBLE_EQ(g.segmentWidth, 32);
    // The surface is one segment less than the control, plus 36: 2 x 32 + 36 = 100.
    EXPECT_DOUBLE_EQ(g.surfaceWidth, 100);
    g = modePickerGeometry({"a", "b", "c"}, false, std::nullopt, false, titles, fixed(50.3));
    // A caption of 50.3 rounds up to 51 and gets 12 extra, so a segment is 63 and the control 3 x
    // 63 = 189. The surface is 2 x 63 + 36 = 162, and the frame takes the wider of the two.
    EXPECT_DOUBLE_EQ(g.controlWidth, 189);
    EXPECT_DOUBLE_EQ(g.surfaceWidth, 162);
    EXPECT_DOUBLE_EQ(g.frameWidth(), 189);
    // No options, one option, a given width, captions in a content header.
    g = modePickerGeometry({}, false, std::nullopt, false, icons, fixed(0));
    // Without options the control has no width, but the surface keeps its minimum of 36.
    EXPECT_DOUBLE_EQ(g.controlWidth, 0);
    EXPECT_DOUBLE_EQ(g.surfaceWidth, 36);
    g = modePickerGeometry({"a"}, false, std::nullopt, false, titles, fixed(80));
    EXPECT_DOUBLE_EQ(g.surfaceWidth, 36);
    g = modePickerGeometry({"a", "b"}, false, 30.0, false, icons, fixed(0));
    // A given width is divided evenly, even below the usual 32 per segment: 30 / 2 = 15, with a
    // surface of 15 + 36 = 51.
    EXPECT_DOUBLE_EQ(g.segmentWidth, 15);
    EXPECT_DOUBLE_EQ(g.surfaceWidth, 51);
    g = modePickerGeometry({"a", "b"}, false, std::nullopt, true, titles, fixed(80));
    // Here the captions of 80 are not counted: two segments of 32, as with icons only.
    EXPECT_DOUBLE_EQ(g.controlWidth, 64);
    g = modePickerGeometry({"a", "b", "c", "d", "e"}, true, 400.0, false, titles, fixed(80));
    // With the first flag set the surface fills the whole given width; the other formula would
    // give 4 x 80 + 36 = 356.
    EXPECT_DOUBLE_EQ(g.surfaceWidth, 400);
    EXPECT_DOUBLE_EQ(g.buttonSize, 28);
}

TEST(WorkspaceToolbarLayout, EveryStepFitsA1366PointScreen)
{
    // The window fills a 1366 x 768 laptop screen; its toolbar must show every control in every
    // step, with icons only and with titles, even with a caption font wider than the real one.
    for (WorkStep step : allWorkSteps)
        for (auto style : {ToolbarLabelStyle::iconOnly, ToolbarLabelStyle::titleAndIcon}) {
            const double need = WorkspaceToolbarLayout::requiredWidth(step, style, wideMeasure);
            EXPECT_LE(need, 1366) << int(step) << " " << int(style);
            // A step must need more than its tabs, so a sum that left out the step's own controls
            // would not pass unnoticed.
            EXPECT_GT(need, WorkspaceToolbarLayout::stepTabsWidth);
        }
    // With icons only the toolbar fits the window's minimum width as well.
    for (WorkStep step : allWorkSteps)
        EXPECT_LE(WorkspaceToolbarLayout::requiredWidth(step, ToolbarLabelStyle::iconOnly, wideMeasure), 950);
    // Comparing the lists also fixes the order of the identifiers.
    EXPECT_EQ(WorkspaceToolbarLayout::actionIdentifiers(WorkStep::analysis), (QStringList{"analysis-mode", "export"}));
}

TEST(WorkspaceSidebarLayout, LimitsTable)
{
    using namespace WorkspaceSidebarLayout;
    struct Case {
        double offered;
        std::optional<double> preferred;
        double sidebar;
    };
    // Without a preference the width is 310 where there is room, as at 1400. At 950 the upper
    // limit cuts it to 234, and at 900 the floor of 230 decides. Preferences are held to the same
    // bounds: 500 becomes 420 and 100 becomes 230.
    const Case cases[] = {{950, std::nullopt, 234}, {1400, std::nullopt, 310}, {1400, 500, 420},
                          {900, std::nullopt, 230}, {1400, 100, 230},           {1366, 260, 260}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(width(c.offered, c.preferred), c.sidebar) << c.offered;
    EXPECT_DOUBLE_EQ(upperLimit(950), 234);
    // The sidebar and 5 points between the two are taken off: 950 - 234 - 5 = 711. Without a
    // sidebar the workspace gets the full width.
    EXPECT_DOUBLE_EQ(workspaceWidth(950, std::nullopt, true), 711);
    EXPECT_DOUBLE_EQ(workspaceWidth(900, std::nullopt, true), 665);
    EXPECT_DOUBLE_EQ(workspaceWidth(900, std::nullopt, false), 900);
    // A drag writes only clamped widths that change something.
    EXPECT_EQ(resize(1400, std::nullopt, 600), 420.0);
    EXPECT_EQ(resize(1400, std::nullopt, 10), 230.0);
    // 310 is already the width in use without a preference, so nothing is written and the
    // preference stays unset.
    EXPECT_EQ(resize(1400, std::nullopt, 310), std::nullopt);
    // 800 is clamped to 420 before the comparison, so pulling on past the limit changes nothing.
    EXPECT_EQ(resize(1400, 420.0, 800), std::nullopt);
    // Moving from 500 to 480 widens the sidebar by 20: 310 + 500 - 480 = 330.
    EXPECT_DOUBLE_EQ(dragWidth(310, 500, 480), 330);
}

TEST(SidebarRowOrder, NextVisibleRow)
{
    const QList<int> ordered{1, 2, 3, 4, 5};
    const QSet<int> visible{2, 4, 5};
    struct Case {
        std::optional<int> after;
        bool forward;
        std::optional<int> expected;
    };
    // A hidden row still marks a place in the order: from 3 the search finds 4 forwards and 2
    // backwards. An unknown row such as 9 counts as no row, so forwards it starts at the first
    // visible one. The search does not wrap: past 5, or before 2, there is no result.
    const Case cases[] = {{2, true, 4},  {5, true, std::nullopt}, {2, false, std::nullopt}, {3, true, 4},
                          {3, false, 2}, {std::nullopt, true, 2}, {std::nullopt, false, 5}, {9, true, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(nextVisibleSidebarRow(c.after, ordered, visible, c.forward), c.expected)
            << c.after.value_or(-1) << c.forward;
    EXPECT_EQ(nextVisibleSidebarRow<int>(1, ordered, {}, true), std::nullopt);
}

TEST(ThemedMenuLayout, ColumnsAndShortcuts)
{
    using namespace ThemedMenuLayout;
    auto measure = [](const QString& s) { return 7.0 * s.size(); };
    Columns c = columns({{"Open"}, {"Sluit"}}, false, measure);
    EXPECT_DOUBLE_EQ(c.stateWidth, 0);
    EXPECT_DOUBLE_EQ(titleLeading(c), 12);
    EXPECT_DOUBLE_EQ(c.width, 100); // never below 100
    // One item with a state and an image is enough to reserve both columns for the whole menu, so
    // that all titles stay aligned.
    c = columns({{"Open", {}, true, true}, {"Sluit"}}, false, measure);
    EXPECT_DOUBLE_EQ(c.stateWidth, 21);
    EXPECT_DOUBLE_EQ(c.imageWidth, 20);
    c = columns({{QString(200, 'x'), QKeySequence(Qt::CTRL | Qt::Key_E)}}, false, measure);
    // The title alone measures 200 x 7 = 1400, so the width stops at its maximum of 540.
    EXPECT_DOUBLE_EQ(c.width, 540);
    const std::pair<QKeySequence, const char*> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "Ctrl+Shift+E"},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return), "Ctrl+Alt+↩"},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,"},
        {QKeySequence(Qt::Key_C), "C"},
        {QKeySequence(Qt::Key_Escape), "⎋"},
        {QKeySequence(), ""},
    };
    // Both sides are compared as UTF-8 text, which lets the key symbols stand in plain literals.
    // An empty shortcut gives an empty text.
    for (const auto& [shortcut, text] : shortcuts)
        EXPECT_EQ(shortcutText(shortcut).toStdString(), text);
}

TEST(SidebarClassHeadingRules, CommittedNames)
{
    using namespace SidebarClassHeadingRules;
    EXPECT_EQ(committedName("  4B  "), QString("4B"));
    // A name that is blank after trimming counts as no name, not as an empty string.
    EXPECT_EQ(committedName(" \n "), std::nullopt);
    // Clearing an existing name is a change, while blank input where there was no name is not.
    // Trimming comes before the comparison, so added spaces alone do not rename.
    EXPECT_TRUE(isRename(QString("4B"), "   "));
    EXPECT_FALSE(isRename(std::nullopt, "   "));
    EXPECT_FALSE(isRename(QString("4B"), " 4B "));
    EXPECT_EQ(placeholder(Kind::examTitle), "Toetsaanduiding");
    EXPECT_EQ(height(Kind::className), 22);
    EXPECT_EQ(height(Kind::examTitle), 19);
}

} // namespace ChromeLayoutTest
