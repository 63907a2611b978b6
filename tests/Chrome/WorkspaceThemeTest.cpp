/*
 * Pins the colours, split state and small layout values that belong to each work step. Background
 * colours depend on two state flags, the dark mode and the window colour, and the toolbar tint has
 * to agree with them both at a step and part way between two steps. Most colour checks compare
 * against the same mixing function the backgrounds are expected to use, so a change to that
 * function moves both sides together.
 */
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QPalette>
#include <gtest/gtest.h>

using namespace zv;

namespace WorkspaceThemeTest {

// The default tolerance is one step of an 8-bit channel, which absorbs rounding. Alpha is not
// compared.
bool near(const QColor& a, const QColor& b, double tolerance = 1.0 / 255)
{
    return std::abs(a.redF() - b.redF()) <= tolerance && std::abs(a.greenF() - b.greenF()) <= tolerance &&
           std::abs(a.blueF() - b.blueF()) <= tolerance;
}

TEST(WorkStepTheme, RawValuesAndColours)
{
    EXPECT_EQ(enumFromRaw<WorkStep>(QStringLiteral("discussion")), WorkStep::discussion);
    // Raw values match by exact case, and grading is refused because the step is stored as
    // marking.
    for (const char* bad : {"Discussion", "", "grading", "MARKING"})
        EXPECT_FALSE(enumFromRaw<WorkStep>(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(rawValueString(WorkStep::marking), QStringLiteral("marking"));
    EXPECT_TRUE(near(accentInk(WorkStep::marking), QColor(228, 4, 119)));
    EXPECT_EQ(accentInk(WorkStep::marking), CollegeColors::magentaInk());
    EXPECT_EQ(accent(WorkStep::assignment), QColor(50, 196, 220));
    EXPECT_EQ(accent(WorkStep::discussion), CollegeColors::logoDarkBlue());
}

TEST(WorkStepTheme, SplitStateAndPrimaryWidth)
{
    WorkspacePDFSplitState s{true, true, false, false};
    EXPECT_FALSE(s.isAvailable(WorkStep::linking));
    EXPECT_FALSE(s.isSplit(WorkStep::linking));
    // Only the reference flag changes here. The stored split was suppressed while the reference
    // was shown and comes back by itself.
    s.linkingShowsReference = false;
    EXPECT_TRUE(s.isSplit(WorkStep::linking));
    // Even with every split flag set, assignment and analysis have no split to offer.
    const WorkspacePDFSplitState all{false, true, true, true};
    for (WorkStep step : {WorkStep::assignment, WorkStep::analysis}) {
        EXPECT_FALSE(all.isAvailable(step));
        EXPECT_FALSE(all.isSplit(step));
    }
    EXPECT_DOUBLE_EQ(primaryActionWidth(), 294);
    EXPECT_DOUBLE_EQ(primaryActionWidth(40), 40);
}

TEST(WorkspaceColors, BackgroundTable)
{
    // The neutral greys below are fixed values and not the window colour: 236 / 255 is about 0.93
    // against 0.94, and 30 / 255 about 0.12 against 0.15. Both gaps are larger than the tolerance.
    const QColor window(236, 236, 236), darkWindow(30, 30, 30);
    const QColor c = CollegeColors::magenta();
    // Neither saturated nor active: a neutral grey whatever the colour.
    EXPECT_TRUE(near(WorkspaceColors::background(c, false, false, false, window), QColor::fromRgbF(0.94f, 0.94f, 0.94f)));
    EXPECT_TRUE(near(WorkspaceColors::background(CollegeColors::blue(), false, false, true, darkWindow),
                     QColor::fromRgbF(0.15f, 0.15f, 0.15f)));
    // With both flags set the colour is used undiluted. With one flag it is mixed into the window,
    // at 0.12 or 0.28 depending on which one.
    EXPECT_EQ(WorkspaceColors::background(c, true, true, false, window), c);
    EXPECT_EQ(WorkspaceColors::background(c, true, true, true, darkWindow), WorkspaceColors::theme(c, true));
    EXPECT_EQ(WorkspaceColors::background(c, false, true, false, window), WorkspaceColors::mix(window, c, 0.12));
    EXPECT_EQ(WorkspaceColors::background(c, true, false, false, window), WorkspaceColors::mix(window, c, 0.28));
    // Dark mode mixes in the darkened colour and uses 0.24 where light mode uses 0.28, so neither
    // the share nor the colour can be reused across modes.
    EXPECT_EQ(WorkspaceColors::background(c, true, false, true, darkWindow),
              WorkspaceColors::mix(darkWindow, WorkspaceColors::theme(c, true), 0.24));
    EXPECT_EQ(WorkspaceColors::theme(c, false), c);
    // Dark mixing darkens but keeps the hue.
    const QColor darkened = WorkspaceColors::theme(c, true);
    EXPECT_LT(darkened.lightnessF(), c.lightnessF());
    // Hue runs from 0 to 1 here, so 0.03 allows a shift of about 11 degrees.
    EXPECT_NEAR(darkened.hueF(), c.hueF(), 0.03);
}

TEST(WorkspaceColors, MixEndsAndMiddle)
{
    const QColor a(Qt::white), b(Qt::black);
    // The ends are compared exactly, without tolerance, so mixing at 0 and 1 may not lose anything
    // to a conversion between colour spaces.
    EXPECT_EQ(WorkspaceColors::mix(a, b, 0), a);
    EXPECT_EQ(WorkspaceColors::mix(a, b, 1), b);
    const QColor mid = WorkspaceColors::mix(a, b, 0.5);
    EXPECT_NEAR(mid.redF(), mid.blueF(), 0.01);
    // Perceptual: half way is lighter than the sRGB average of white and black would suggest in Lab
    // terms, but darker than white.
    EXPECT_GT(mid.redF(), 0.3);
    EXPECT_LT(mid.redF(), 0.7);
}

TEST(WorkspaceColors, ToolbarTintBlendsDirectlyBetweenSteps)
{
    const QColor window(236, 236, 236);
    auto bg = [&](WorkStep s) { return WorkspaceColors::background(accent(s), true, true, false, window); };
    using B = WorkspaceColors::TintBlends;
    // A blend made of one step must give exactly that step's background, otherwise the toolbar
    // would jump when a transition ends.
    for (WorkStep s : allWorkSteps)
        EXPECT_TRUE(near(WorkspaceColors::toolbarTint(B::of(s), true, true, false, window), bg(s))) << int(s);
    // Assign to discuss passes no other step colour.
    const B half = B::between(B::of(WorkStep::assignment), B::of(WorkStep::discussion), 0.5);
    EXPECT_TRUE(near(WorkspaceColors::toolbarTint(half, true, true, false, window),
                     WorkspaceColors::mix(bg(WorkStep::assignment), bg(WorkStep::discussion), 0.5)));
    // Link to analyse at p: link mixed towards analyse by p.
    const B p = B::between(B::of(WorkStep::linking), B::of(WorkStep::analysis), 0.3);
    EXPECT_TRUE(near(WorkspaceColors::toolbarTint(p, true, true, false, window),
                     WorkspaceColors::mix(bg(WorkStep::linking), bg(WorkStep::analysis), 0.3), 2.0 / 255));
    // Discuss to link at p: link mixed towards discuss by 1 - p.
    const B q = B::between(B::of(WorkStep::discussion), B::of(WorkStep::linking), 0.25);
    // At 0.25 of the way the tint is still three quarters discussion. The tolerance is doubled
    // because more than one rounding may add up.
    EXPECT_TRUE(near(WorkspaceColors::toolbarTint(q, true, true, false, window),
                     WorkspaceColors::mix(bg(WorkStep::linking), bg(WorkStep::discussion), 0.75), 2.0 / 255));
}

TEST(WorkspaceAppearance, DarkFromPaletteLightness)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(42, 42, 42));
    EXPECT_FALSE(isDarkAppearance(light));
    EXPECT_TRUE(isDarkAppearance(dark));
    // The threshold is half the lightness, on either side of it.
    EXPECT_TRUE(isDarkAppearance(QColor::fromHslF(0, 0, 0.49)));
    EXPECT_FALSE(isDarkAppearance(QColor::fromHslF(0, 0, 0.51)));
    // The active window's colour counts: a light inactive colour of a dark palette stays dark.
    QPalette inactiveLight = dark;
    inactiveLight.setColor(QPalette::Inactive, QPalette::Window, QColor(239, 239, 239));
    // A colour lookup without a group now returns the light 239, so the check passes only if the
    // active group is asked for by name.
    inactiveLight.setCurrentColorGroup(QPalette::Inactive);
    EXPECT_TRUE(isDarkAppearance(inactiveLight));
    EXPECT_DOUBLE_EQ(easeOut(0), 0);
    EXPECT_DOUBLE_EQ(easeOut(1), 1);
    // Progress past the end is held at 1, so a late animation frame cannot overshoot.
    EXPECT_DOUBLE_EQ(easeOut(7), 1);
    EXPECT_GT(easeOut(0.5), 0.5);
}

} // namespace WorkspaceThemeTest
