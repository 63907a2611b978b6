/*
 * Drives a ScoreMenuButton in a shown window and checks its defaults, its disabled behaviour and
 * the menu it opens. The fixture gives the button one enabled and one disabled item and replaces
 * the step that runs the menu with a function that counts the opening, records the tint and
 * triggers the first action at once. Hovering and clicking are synthetic events sent to the
 * button. An item's handler runs only after the menu has closed, so a test must let the event loop
 * turn before it reads which handlers ran.
 */
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace ScoreMenuButtonTestFile {

struct ButtonFixture {
    QWidget window;
    ScoreMenuButton* button;
    QStringList ran;
    int openings = 0;
    QColor openedTint;

    explicit ButtonFixture(ScoreMenuButton* made = nullptr)
    {
        // The window becomes the parent and deletes the button with itself, so this pointer owns
        // nothing and a button passed in must be on the heap.
        button = made ? made : new ScoreMenuButton();
        button->setParent(&window);
        button->move(200, 20);
        NativeActionMenu::Item align, remove;
        align.title = "Alle scores op deze pagina hierop uitlijnen";
        align.perform = [this] { ran << "align"; };
        remove.title = "Score verwijderen";
        remove.enabled = false;
        remove.perform = [this] { ran << "remove"; };
        button->setItems({align, remove});
        button->menu().runMenu = [this](QMenu& menu, const QPoint&) {
            ++openings;
            // A menu without a tint is recorded as an invalid QColor, so a missing colour shows up
            // in the comparison instead of throwing.
            openedTint = button->menu().tint.value_or(QColor());
            menu.actions().front()->trigger();
        };
        window.resize(300, 100);
        window.show();
        QTest::qWait(1);
    }
    void hover(bool inside)
    {
        if (inside) {
            // The button sits at (200, 20), so its centre (17, 17) is (217, 37) in the window.
            QEnterEvent enter(QPointF(17, 17), QPointF(217, 37), QPointF(217, 37));
            QApplication::sendEvent(button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
    }
};

} // namespace ScoreMenuButtonTestFile

using namespace ScoreMenuButtonTestFile;

TEST(ScoreMenuButton, DefaultsAndTheDisabledState)
{
    ButtonFixture f;
    ScoreMenuButton& b = *f.button;
    EXPECT_EQ(b.size(), QSize(34, 34));
    EXPECT_EQ(b.accessibleName(), "Scoreacties");
    EXPECT_EQ(b.toolTip(), "Scoreacties");
    EXPECT_EQ(b.symbol(), "ellipsis");
    EXPECT_TRUE(b.hasSymbolImage());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&b);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Scoreacties");

    f.hover(true);
    EXPECT_TRUE(b.showsHoverCircle());
    f.hover(false);
    EXPECT_FALSE(b.showsHoverCircle());

    // Disabled: the reason as tooltip, no hover circle, a click opens nothing.
    b.setEnabled(false);
    EXPECT_EQ(b.toolTip(), "Selecteer eerst een pagina.");
    f.hover(true);
    // Hovering is still tracked while disabled; only the circle is suppressed.
    EXPECT_TRUE(b.isHovered());
    EXPECT_FALSE(b.showsHoverCircle());
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(f.openings, 0);
    b.setUnavailableReason("Kies eerst een vraag.");
    EXPECT_EQ(b.toolTip(), "Kies eerst een vraag.");
    b.setEnabled(true);
    EXPECT_EQ(b.toolTip(), "Scoreacties");

    // A symbol the app does not have shows no image.
    ButtonFixture unknown(new ScoreMenuButton({}, "Acties", "no.such.symbol", "Niet nu."));
    EXPECT_FALSE(unknown.button->hasSymbolImage());
    EXPECT_EQ(unknown.button->accessibleName(), "Acties");
}

TEST(ScoreMenuButton, AClickOpensTheItemsInTheColourOfTheCurrentStep)
{
    ButtonFixture f;
    // The theme goes on the window, not the button, so the button has to find the step's colour
    // through its surroundings.
    applyWorkspaceTheme(&f.window, WorkStep::marking);
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(f.openings, 1);
    EXPECT_EQ(f.openedTint, controlTint(WorkStep::marking));
    QTest::qWait(1);
    EXPECT_EQ(f.ran, QStringList{"align"}); // after the menu closed

    // A corner outside the circle is no hit.
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(f.openings, 1);

    // The step changes while the button shows: the next menu takes the new colour.
    applyWorkspaceTheme(&f.window, WorkStep::linking);
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(f.openings, 2);
    EXPECT_EQ(f.openedTint, controlTint(WorkStep::linking));
    // The item runs once the menu has closed: before the fixture goes.
    QTest::qWait(1);
    EXPECT_EQ(f.ran, (QStringList{"align", "align"}));
}

} // namespace zv
