/*
 * Drives the two menu widgets with real Qt events: the popover list by keys, pointer and direct
 * activation, the native menu through its actions. Items from one shared builder log their titles
 * when they run, so the tests can tell what ran and when. Unless the popover keeps open on
 * selection, a choice runs from the event loop after the menu has closed. Tests therefore check
 * the log both before and after settle().
 */
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/NativeActionMenu.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;

namespace ActionMenuWidgetsTest {

// Records the keys that the list passes on.
struct KeyRecorder : QWidget {
    // Qt offers a key to the parent when the focused widget ignores it, so an entry here means the
    // list did not consume that key.
    QList<int> keys;
    void keyPressEvent(QKeyEvent* e) override { keys.append(e->key()); }
};

// The callbacks keep the raw pointer, so the log must outlive the items and whatever menu holds
// them. The title is copied into the callback because the local item is gone by the time it runs.
QList<ActionMenuItem> scoreMenu(QStringList* ran)
{
    const auto item = [ran](const char* title, bool enabled = true, bool group = false) {
        ActionMenuItem i;
        i.title = QString::fromUtf8(title);
        i.enabled = enabled;
        i.startsNewGroup = group;
        i.perform = [ran, t = i.title] { ran->append(t); };
        return i;
    };
    QList<ActionMenuItem> items{item("Bevestig"), item("Niet gemaakt", false), item("Herstel", true, true),
                                item("Herhaal opmerking")};
    items[0].keyEquivalent = "Return";
    items[1].help = QString("Deze opgave is al beoordeeld.");
    return items;
}

// Delivers pending show, focus and queued calls; repeated passes also reach work that was posted
// during an earlier pass.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace ActionMenuWidgetsTest

using namespace ActionMenuWidgetsTest;

TEST(ActionMenuPopover, HeightFollowsTheFormulaAndScrollsOnlyBelowIt)
{
    QStringList ran;
    const QList<ActionMenuItem> items = scoreMenu(&ran);
    ASSERT_EQ(ActionMenuPopover::naturalHeight(items), 117);
    {
        ActionMenuPopover list(items, QColor(228, 4, 119));
        list.show();
        settle();
        EXPECT_EQ(list.height(), 117);
        // The default width of 218 is the 208 of a row plus a margin of 5 on both sides.
        EXPECT_EQ(list.width(), 218);
        EXPECT_FALSE(list.scrolls());
        // Rows of 24 points, one point apart; the divider takes 8.
        EXPECT_EQ(list.row(0)->geometry(), QRect(5, 5, 208, 24));
        EXPECT_EQ(list.row(1)->y(), 30);
        EXPECT_EQ(list.row(2)->y(), 30 + 25 + 8);
        // Row 3 starts at 63 + 25 = 88. QRect::bottom() is 88 + 24 - 1 = 111, so the 1 restores
        // the true edge and the 5 is the lower margin: 117.
        EXPECT_EQ(list.row(3)->geometry().bottom() + 1 + 5, 117);
    }
    {
        // This list is not shown, so its height and scrolling must already be settled by the
        // constructor.
        ActionMenuPopover list(items, QColor(228, 4, 119), {.maximumHeight = 117});
        EXPECT_FALSE(list.scrolls());
        EXPECT_EQ(list.height(), 117);
    }
    {
        ActionMenuPopover list(items, QColor(228, 4, 119), {.maximumHeight = 116});
        EXPECT_TRUE(list.scrolls());
        EXPECT_EQ(list.height(), 116);
    }
    {
        QList<ActionMenuItem> wide = items;
        wide[3].title = QString("Herhaal de laatste opmerking bij deze opgave voor alle leerlingen van de klas");
        ActionMenuPopover list(wide, QColor(228, 4, 119), {.minimumWidth = 116});
        EXPECT_GT(list.width(), 218);
        // With the lower minimum the same titles need less than 218, so the default width does not
        // come from the text.
        ActionMenuPopover narrow(items, QColor(228, 4, 119), {.minimumWidth = 116});
        EXPECT_GE(narrow.width(), 116);
        EXPECT_LT(narrow.width(), 218);
    }
}

TEST(ActionMenuPopover, ArrowKeysReturnAndEscape)
{
    QStringList ran;
    int closed = 0;
    KeyRecorder parent;
    auto* layout = new QVBoxLayout(&parent);
    // The parent owns the list. The log and counter are declared before the parent and so outlive
    // the callbacks that refer to them.
    auto* list = new ActionMenuPopover(scoreMenu(&ran), QColor(228, 4, 119), {.closeMenu = [&] { ++closed; }}, &parent);
    layout->addWidget(list);
    parent.show();
    // A widget gets keyboard focus only in an active window; the list must then take the focus
    // without being asked.
    parent.activateWindow();
    settle();
    EXPECT_TRUE(list->hasFocus());

    QTest::keyClick(list, Qt::Key_Return); // nothing highlighted: the key goes on
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_Return});
    QTest::keyClick(list, Qt::Key_Up);
    // Up with no highlight starts at the last enabled row.
    EXPECT_EQ(list->highlighted(), 3);
    QTest::keyClick(list, Qt::Key_Down); // wraps to the first
    EXPECT_EQ(list->highlighted(), 0);
    QTest::keyClick(list, Qt::Key_Down); // over the disabled row
    EXPECT_EQ(list->highlighted(), 2);
    // Still just the first Return: the arrows were consumed by the list.
    EXPECT_EQ(parent.keys.size(), 1);

    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ran.isEmpty()); // the list closes first, the item runs afterwards
    settle();
    EXPECT_EQ(ran, QStringList{"Herstel"});

    // Escape closes without running an item. The list still receives the key because closeMenu
    // merely counts here and hides nothing.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(parent.keys.size(), 1);
}

TEST(ActionMenuPopover, WithoutEnabledRowsTheArrowsChangeNothingButAreConsumed)
{
    QStringList ran;
    QList<ActionMenuItem> items = scoreMenu(&ran);
    for (ActionMenuItem& i : items)
        i.enabled = false;
    KeyRecorder parent;
    auto* list = new ActionMenuPopover(items, QColor(228, 4, 119), &parent);
    parent.show();
    settle();
    // Were these keys ignored, Qt would pass them to the parent and its record would not stay
    // empty.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_FALSE(list->highlighted());
    EXPECT_TRUE(parent.keys.isEmpty());
}

TEST(ActionMenuPopover, KeepsOpenOnSelectionRunsAtOnce)
{
    QStringList ran;
    int closed = 0;
    ActionMenuPopover list(scoreMenu(&ran), QColor(228, 4, 119), {.closeMenu = [&] { ++closed; }, .keepsOpenOnSelection = true});
    list.move(700, 500); // away from the pointer
    list.show();
    settle();
    // Showing a widget under the pointer can send an enter event that highlights a row; clearing
    // it makes Down start from none and land on row 0.
    list.setHighlighted(std::nullopt);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    // No settle() comes first, so this proves that the item ran inside the key press.
    EXPECT_EQ(ran, QStringList{"Bevestig"});
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(list.highlighted(), 0);
    list.activate(1); // disabled
    // Gives a wrongly queued run the chance to appear before the log is compared.
    settle();
    EXPECT_EQ(ran, QStringList{"Bevestig"});
}

TEST(ActionMenuPopover, PointerHighlightsEnabledRowsAndDisabledRowsGiveTheirReason)
{
    QStringList ran;
    QList<ActionMenuItem> items = scoreMenu(&ran);
    items[2].state = ActionMenuItemState::mixed;
    ActionMenuPopover list(items, QColor(228, 4, 119));
    list.show();
    settle();
    // A mixed state shows no check mark but holds the column for every row.
    EXPECT_TRUE(list.hasCheckColumn());
    EXPECT_FALSE(list.hasSymbolColumn());

    const auto enter = [](QWidget* row) {
        QEnterEvent e(QPointF(4, 4), QPointF(4, 4), row->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(row, &e);
    };
    const auto leave = [](QWidget* row) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(row, &e);
    };
    enter(list.row(0));
    EXPECT_EQ(list.highlighted(), 0);
    enter(list.row(2)); // the next row's enter may come before the last row's leave
    // A leave may clear the highlight only if it still belongs to the row being left; otherwise
    // this late leave of row 0 would wipe out row 2.
    leave(list.row(0));
    EXPECT_EQ(list.highlighted(), 2);
    leave(list.row(2));
    EXPECT_FALSE(list.highlighted());
    enter(list.row(1));
    EXPECT_FALSE(list.highlighted());

    EXPECT_FALSE(list.row(1)->isEnabled());
    // The item's help text becomes the reason, for the eye and for accessibility alike; the
    // enabled row 0 has none.
    EXPECT_EQ(disabledReason(list.row(1)), QString("Deze opgave is al beoordeeld."));
    EXPECT_EQ(list.row(1)->accessibleDescription(), QString("Deze opgave is al beoordeeld."));
    EXPECT_FALSE(disabledReason(list.row(0)));

    QTest::mouseClick(list.row(3), Qt::LeftButton);
    EXPECT_TRUE(ran.isEmpty());
    settle();
    EXPECT_EQ(ran, QStringList{"Herhaal opmerking"});
}

TEST(NativeActionMenu, MenuOfTheItems)
{
    QStringList ran;
    QList<ActionMenuItem> items = scoreMenu(&ran);
    items[0].startsNewGroup = true;
    items[0].state = ActionMenuItemState::on;
    items[2].symbol = QString("no.such.symbol");
    items[3].symbol = QString("doc");
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(NativeActionMenu::makeMenu(items));
    const QList<QAction*> actions = menu->actions();
    // Four items plus a separator before items 0 and 2 make six actions, so item 1 is action 2,
    // item 2 is action 4 and item 3 is action 5.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "Bevestig");
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[2]->toolTip(), "Deze opgave is al beoordeeld.");
    EXPECT_FALSE(actions[2]->isCheckable());
    EXPECT_TRUE(actions[3]->isSeparator());
    // An unknown symbol leaves the icon empty, but the item keeps its text.
    EXPECT_TRUE(actions[4]->icon().isNull());
    EXPECT_EQ(actions[4]->text(), "Herstel");
    EXPECT_FALSE(actions[5]->icon().isNull());

    std::unique_ptr<QMenu> empty(NativeActionMenu::makeMenu({}));
    EXPECT_TRUE(empty->actions().isEmpty());
}

TEST(NativeActionMenu, ChosenItemRunsOnceAfterTheMenuClosed)
{
    QStringList ran;
    QWidget window;
    auto* button = new QPushButton("Score", &window);
    button->setGeometry(300, 40, 28, 22);
    window.resize(400, 200);
    window.show();
    settle();

    NativeActionMenu menu;
    menu.items = scoreMenu(&ran);
    int openings = 0;
    QPoint at;
    int width = 0;
    // Stands in for showing the menu, which would block the test. It is called within open(), so
    // everything in it happens while the menu counts as open.
    menu.runMenu = [&](QMenu& m, const QPoint& topLeft) {
        ++openings;
        at = topLeft;
        width = m.sizeHint().width();
        EXPECT_TRUE(menu.isTracking());
        menu.open(button); // a second click while the menu is open opens nothing
        const QList<QAction*> actions = m.actions();
        actions[2]->trigger(); // disabled: ignored
        actions[0]->trigger();
        actions[0]->trigger();
        // A different item after the first choice is dropped too: only the first one runs.
        actions[4]->trigger();
        EXPECT_TRUE(ran.isEmpty());
    };
    menu.open(button);
    EXPECT_EQ(openings, 1);
    EXPECT_FALSE(menu.isTracking());
    // open() has returned and tracking has ended, yet the callback still waits for the event loop.
    EXPECT_TRUE(ran.isEmpty());
    settle();
    EXPECT_EQ(ran, QStringList{"Bevestig"});
    // The right edges of menu and button meet, 3 below the button, in global coordinates.
    EXPECT_EQ(at, button->mapToGlobal(QPoint(28 - width, 22 + 3)));

    button->setEnabled(false);
    menu.open(button);
    EXPECT_EQ(openings, 1);
}
