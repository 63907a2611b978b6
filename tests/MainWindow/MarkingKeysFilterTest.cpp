/*
 * Sends real Qt key and mouse events to small windows and checks which keys the filter takes,
 * which it swallows and which travel on to the focused widget. Each test window has its own filter
 * whose handler records delivered keys, and a page that records what gets past. Comparing both
 * lists tells a key that was used from one that was passed on or dropped. A window has to be
 * activated before its filter delivers anything.
 */
#include "Zervikon/MainWindow/MarkingKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zv;

namespace MarkingKeysFilterTest {

// The page of a project window: records the keys that reach it.
struct Page : QWidget {
    explicit Page(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;
    void keyPressEvent(QKeyEvent* e) override
    {
        // Clicking a key with a modifier in QTest also sends the press of the modifier itself,
        // which would otherwise appear in the list.
        if (e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control)
            keys.append(e->key());
    }
};

// The top widget is declared first because members are initialised in order and the others take it
// as parent, which also makes it delete the child widgets.
struct Window {
    QWidget top;
    Page* page = new Page(&top);
    QLineEdit* field = new QLineEdit(&top);
    QWidget* canvas = new QWidget(&top); // takes no focus
    QList<MarkingKey> delivered;
    // The handler's answer: true means the key was used and stops there, false lets it continue to
    // the page.
    bool uses = true;
    MarkingKeys* keys = new MarkingKeys(&top, [this](MarkingKey k) {
        delivered.append(k);
        return uses;
    });

    Window()
    {
        top.resize(400, 300);
        page->setGeometry(0, 0, 200, 200);
        field->setGeometry(210, 10, 150, 24);
        canvas->setGeometry(210, 50, 150, 150);
    }
    void activate()
    {
        top.show();
        top.activateWindow();
        // Sets the active window explicitly and then handles pending events, so that focus and
        // activation are settled before a test sends keys.
        QApplication::setActiveWindow(&top);
        QApplication::processEvents();
    }
};

// Builds the event by hand for two reasons: the repeat flag can be set, and the event reaches the
// given widget directly, even when its window is not active.
void send(QWidget* to, int key, const QString& text, bool repeat = false, Qt::KeyboardModifiers mods = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text, repeat);
    QApplication::sendEvent(to, &press);
}

} // namespace MarkingKeysFilterTest

using namespace MarkingKeysFilterTest;

TEST(MarkingKeysFilter, DeliversKeysOfTheActiveWindowAndLeavesTextFieldsTheirs)
{
    Window w;
    w.activate();
    ASSERT_EQ(QApplication::activeWindow(), &w.top);
    w.page->setFocus();

    QTest::keyClick(w.page, Qt::Key_N);
    QTest::keyClick(w.page, Qt::Key_Right);
    QTest::keyClick(w.page, Qt::Key_N, Qt::ShiftModifier); // goes to the page unchanged
    QTest::keyClick(w.page, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(w.delivered, (QList<MarkingKey>{MarkingKey::notAttempted, MarkingKey::right}));
    // N here is the press with Shift and C the one with Control. The plain N and the right arrow
    // were used by the handler and are missing from the page's list.
    EXPECT_EQ(w.page->keys, (QList<int>{Qt::Key_N, Qt::Key_C}));

    // A handler that uses nothing lets the key go on to the page.
    w.uses = false;
    QTest::keyClick(w.page, Qt::Key_D);
    EXPECT_EQ(w.delivered.last(), MarkingKey::duplicateComment);
    EXPECT_EQ(w.page->keys.last(), int(Qt::Key_D));
    w.uses = true;

    // Held keys: arrows repeat, a held letter gives one command and its repeats reach nothing.
    w.delivered.clear();
    w.page->keys.clear();
    send(w.page, Qt::Key_Right, {}, true);
    send(w.page, Qt::Key_N, "n", true);
    send(w.page, Qt::Key_Plus, "+", true, Qt::ShiftModifier);
    EXPECT_EQ(w.delivered, QList<MarkingKey>{MarkingKey::right});
    // The repeated plus still reaches the page, whereas the repeated N appears in neither list and
    // the repeated arrow was delivered.
    EXPECT_EQ(w.page->keys, QList<int>{Qt::Key_Plus});

    // Typing in a field.
    w.delivered.clear();
    w.field->setFocus();
    QTest::keyClicks(w.field, "nc");
    // An arrow is a command key on the page, but in a field it has to stay with the text cursor.
    QTest::keyClick(w.field, Qt::Key_Left);
    EXPECT_TRUE(w.delivered.isEmpty());
    EXPECT_EQ(w.field->text(), "nc");
}

TEST(MarkingKeysFilter, NothingWhileAMenuOrDialogIsOpenOrForAnotherWindow)
{
    Window w, other;
    other.top.move(500, 0);
    other.activate();
    // Activated last, so this is the active window when the keys are sent.
    w.activate();
    w.page->setFocus();

    // The key of the active window reaches only its own filter.
    QTest::keyClick(w.page, Qt::Key_N);
    EXPECT_EQ(w.delivered.size(), 1);
    EXPECT_TRUE(other.delivered.isEmpty());
    // Sent straight to the page of the inactive window, so its own filter sees the key and has to
    // refuse it.
    send(other.page, Qt::Key_N, "n");
    EXPECT_TRUE(other.delivered.isEmpty());

    QMenu menu(&w.top);
    menu.addAction("Sorteer op naam");
    // Unlike exec, popup returns at once, so the test can go on sending keys while the menu is
    // open.
    menu.popup(w.top.mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    ASSERT_TRUE(QApplication::activePopupWidget());
    send(w.page, Qt::Key_N, "n");
    EXPECT_EQ(w.delivered.size(), 1);
    menu.close();
    QApplication::processEvents();

    // This dialog blocks just the window it belongs to. The alert below has no parent and is modal
    // for the whole application, so both kinds are covered.
    QDialog sheet(&w.top);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    QApplication::processEvents();
    send(w.page, Qt::Key_N, "n");
    EXPECT_EQ(w.delivered.size(), 1);
    sheet.close();

    QDialog alert;
    alert.setModal(true);
    alert.show();
    QApplication::processEvents();
    send(w.page, Qt::Key_N, "n");
    EXPECT_EQ(w.delivered.size(), 1);
    alert.close();
    w.activate();
    w.page->setFocus();
    // The count rises to 2 once everything is closed, which shows that the filter was held back by
    // the open menu and dialogs and had not stopped working.
    send(w.page, Qt::Key_N, "n");
    EXPECT_EQ(w.delivered.size(), 2);

    // After invalidate nothing is delivered.
    w.keys->invalidate();
    send(w.page, Qt::Key_N, "n");
    EXPECT_EQ(w.delivered.size(), 2);
}

TEST(MarkingKeysFilter, AClickOutsideTextFieldsEndsTheEditing)
{
    Window w;
    auto* second = new QLineEdit(&w.top);
    second->setGeometry(210, 250, 150, 24);
    w.activate();
    w.field->setFocus();
    ASSERT_TRUE(w.field->hasFocus());

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->hasFocus());
    // The canvas takes no focus, so Qt by itself would leave the focus in the field; ending the
    // edit has to come from the filter.
    QTest::mouseClick(w.canvas, Qt::LeftButton);
    EXPECT_FALSE(second->hasFocus());
    // Having no focus widget at all is accepted too; what matters is that the focus did not jump
    // to the other field.
    EXPECT_FALSE(QApplication::focusWidget() && QApplication::focusWidget()->inherits("QLineEdit"));
}
