/*
 * Checks the geometry and selection rules of the action menu as plain values, without creating a
 * widget. The layout tests pass item lists to free functions for height, scrolling, columns, arrow
 * steps and position. The choice test follows one opening from beginTracking through choose to
 * endTracking, which hands back the callback to run.
 */
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <gtest/gtest.h>

using namespace zv;

namespace ActionMenuItemTest {

ActionMenuItem item(const char* title, bool enabled = true, bool group = false)
{
    ActionMenuItem i;
    i.title = QString::fromUtf8(title);
    i.enabled = enabled;
    i.startsNewGroup = group;
    return i;
}

} // namespace ActionMenuItemTest

using namespace ActionMenuItemTest;
namespace L = ActionMenuLayout;

TEST(ActionMenuLayout, HeightColumnsAndScrolling)
{
    const QList<ActionMenuItem> four{item("Sorteer op naam"), item("Sorteer op cijfer"), item("Omgekeerd", true, true),
                                     item("Herstel")};
    // Four rows of 25, one group gap of 8 and a constant 9 give 100 + 8 + 9 = 117; an empty list
    // keeps just the 9.
    EXPECT_EQ(L::height(four), 117);
    EXPECT_EQ(L::height({}), 9);
    // The group gap counts even when the first row starts the group.
    EXPECT_EQ(L::height({item("a", true, true)}), 25 + 8 + 9);
    EXPECT_FALSE(L::scrolls(four, std::nullopt));
    EXPECT_FALSE(L::scrolls(four, 117));
    // Scrolling starts strictly below the natural height: a limit of 117 still fits, 116 does not.
    EXPECT_TRUE(L::scrolls(four, 116));

    EXPECT_FALSE(L::hasCheckColumn(four));
    EXPECT_FALSE(L::hasSymbolColumn(four));
    QList<ActionMenuItem> mixed = four;
    mixed[2].state = ActionMenuItemState::mixed;
    mixed[3].symbol = QString("doc");
    EXPECT_TRUE(L::hasCheckColumn(mixed));
    EXPECT_TRUE(L::hasSymbolColumn(mixed));
}

TEST(ActionMenuLayout, ArrowKeysStepOverEnabledRowsAndWrap)
{
    // Rows 0 and 3 are disabled.
    const QList<ActionMenuItem> items{item("0", false), item("1"), item("2"), item("3", false)};
    const std::optional<int> none;
    const struct {
        std::optional<int> from;
        int step;
        std::optional<int> to;
    } cases[] = {
        {none, +1, 1}, {none, -1, 2}, {1, +1, 2}, {2, +1, 1}, {1, -1, 2}, {2, -1, 1},
        // A highlight on a row that is no longer enabled counts as none.
        {3, +1, 1}, {0, -1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::step(items, c.from, c.step), c.to) << c.from.value_or(-1) << " by " << c.step;
    const QList<ActionMenuItem> allDisabled{item("a", false), item("b", false)};
    EXPECT_EQ(L::step(allDisabled, none, +1), none);
    // With no enabled row to land on, the starting value comes back unchanged, even if that row is
    // disabled itself.
    EXPECT_EQ(L::step(allDisabled, 1, -1), 1);
    EXPECT_EQ(L::step({}, none, +1), none);

    EXPECT_FALSE(L::canActivate(items, none));
    EXPECT_TRUE(L::canActivate(items, 1));
    // Index 4 is one past the last row and must be refused, not read.
    EXPECT_FALSE(L::canActivate(items, 4));
}

TEST(ActionMenuLayout, MenuOpensUnderTheTrailingEdgeOfItsButton)
{
    const QRect button(0, 0, 28, 22); // right() is 27
    // The menu's right edge meets the button's: x = 28 - 200 = -172, and y = 22 + 3 = 25. With the
    // flag set, the left edges meet instead.
    EXPECT_EQ(L::menuTopLeft(button, 200, false), QPoint(28 - 200, 25));
    EXPECT_EQ(L::menuTopLeft(button, 200, true), QPoint(0, 25));
    EXPECT_EQ(L::menuTopLeft(QRect(10, 5, 40, 20), 30, false), QPoint(20, 28));
}

TEST(ActionMenuChoice, TheFirstChoiceOfAnOpeningRunsOnceAfterTheMenuClosed)
{
    int first = 0, second = 0;
    ActionMenuItem a = item("a"), b = item("b"), off = item("off", false);
    a.perform = [&] { ++first; };
    b.perform = [&] { ++second; };
    off.perform = [&] { ++second; };

    ActionMenuChoice choice;
    choice.beginTracking();
    // A refused disabled item must not count as the first choice, or the next line's item would be
    // lost.
    EXPECT_FALSE(choice.choose(off));
    EXPECT_FALSE(choice.choose(a)); // nothing runs while the menu is open
    EXPECT_FALSE(choice.choose(a)); // the same choice reported twice
    EXPECT_FALSE(choice.choose(b));
    EXPECT_EQ(first + second, 0);
    const auto run = choice.endTracking();
    ASSERT_TRUE(run);
    run();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(choice.endTracking());

    // An empty opening runs nothing; a choice after the menu closed runs on its own.
    choice.beginTracking();
    EXPECT_FALSE(choice.endTracking());
    const auto late = choice.choose(b);
    ASSERT_TRUE(late);
    late();
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(choice.choose(off));
}
