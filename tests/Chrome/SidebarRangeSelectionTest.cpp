/*
 * Pins how a row selection reacts to plain, shift and command clicks, with single letters standing
 * in for sidebar rows. Every click gets the currently listed rows and an optional fallback anchor,
 * and works on the selected set and anchor left by the click before, so the order of clicks inside
 * a test matters.
 */
#include "Zervikon/Chrome/SidebarRangeSelection.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {
using Range = SidebarRangeSelection<QString>;
const QList<QString> rows{"A", "B", "C", "D", "E"};
QSet<QString> set(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out.insert(QString::fromLatin1(n));
    return out;
}
} // namespace

TEST(SidebarRangeSelection, ShiftRangesFromTheAnchor)
{
    Range r;
    r.click("B", rows, false, false, std::nullopt);
    r.click("D", rows, false, true, std::nullopt);
    EXPECT_EQ(r, (Range{set({"B", "C", "D"}), QStringLiteral("B"), true}));
    r.click("A", rows, false, true, std::nullopt);
    EXPECT_EQ(r.selected, set({"A", "B"})) << "measured from the anchor and replacing the range";
    // With both modifiers the range B to E is added to A and B instead of replacing them, and the
    // anchor stays at B.
    r.click("E", rows, true, true, std::nullopt);
    EXPECT_EQ(r, (Range{set({"A", "B", "C", "D", "E"}), QStringLiteral("B"), true}));
    r.click("C", rows, false, false, std::nullopt);
    EXPECT_EQ(r, (Range{set({"C"}), QStringLiteral("C"), false}));
}

TEST(SidebarRangeSelection, CommandToggles)
{
    Range r{set({"B", "C"}), QStringLiteral("B"), true};
    // C leaves the set yet becomes the anchor, so a later shift click would measure from a row
    // that is not selected.
    r.click("C", rows, true, false, std::nullopt);
    EXPECT_EQ(r, (Range{set({"B"}), QStringLiteral("C"), true}));

    Range withFallback;
    withFallback.click("C", rows, true, false, QStringLiteral("A"));
    EXPECT_EQ(withFallback.selected, set({"A", "C"}));
    Range hiddenFallback;
    // Z is not in the rows, so it is not taken along as A was above.
    hiddenFallback.click("C", rows, true, false, QStringLiteral("Z"));
    EXPECT_EQ(hiddenFallback.selected, set({"C"}));
}

TEST(SidebarRangeSelection, FallbackAnchorAndHiddenRows)
{
    Range r;
    r.click("D", rows, false, true, QStringLiteral("B"));
    EXPECT_EQ(r, (Range{set({"B", "C", "D"}), QStringLiteral("B"), true}));
    Range alone;
    alone.click("D", rows, false, true, QStringLiteral("Z"));
    EXPECT_EQ(alone, (Range{set({"D"}), QStringLiteral("D"), true}));

    const Range before = r;
    r.click("Z", rows, false, false, std::nullopt);
    EXPECT_EQ(r, before) << "a row that is not listed changes nothing";

    const QList<QString> withoutC{"A", "B", "D", "E"};
    // C was selected but is missing from this list, so the toggle of E also prunes it.
    r.click("E", withoutC, true, false, std::nullopt);
    EXPECT_EQ(r.selected, set({"B", "D", "E"})) << "hidden rows drop out";
}
