// Screenshots of the shared controls on a virtual X server: the score menu as in-window list and
// as pop-up menu, and the sidebar search field, in light and dark palettes.
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/NativeActionMenu.h"
#include "Zervikon/Chrome/SidebarSearchField.h"

#include "tests/support/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ControlsScreenshotTest {

// Sample items shared by the in-window list and the pop-up menu, so both show the same cases:
// shortcuts, symbols, a disabled item with a help text, a group break and a checked item. The list
// is built anew on each call, and the actions do nothing, so a stray activation has no effect.
QList<ActionMenuItem> scoreItems()
{
    const auto item = [](const char* title) {
        ActionMenuItem i;
        i.title = QString::fromUtf8(title);
        i.perform = [] {};
        return i;
    };
    QList<ActionMenuItem> items{item("Bevestig beoordeling"), item("Niet gemaakt"), item("Reset correctie"),
                                item("Herhaal laatste opmerking"), item("Additief zervikon"), item("Deductief zervikon")};
    items[0].keyEquivalent = "Return";
    items[1].keyEquivalent = "N";
    items[2].keyEquivalent = "C";
    items[3].keyEquivalent = "D";
    items[3].enabled = false;
    items[3].help = QString("Er is nog geen opmerking om te herhalen.");
    items[3].symbol = QString("text.bubble");
    items[0].symbol = QString("checkmark.circle");
    // The break falls before index 4, which gives a first group of four items and a second of two.
    items[4].startsNewGroup = true;
    items[5].state = ActionMenuItemState::on;
    return items;
}

// Takes three images per appearance. The suffix goes into the file names, so the light and the
// dark run do not overwrite each other.
void shoot(bool dark, const QString& suffix)
{
    const QColor magenta(228, 4, 119);
    QWidget window;
    // Only the dark run sets a palette; the light run keeps the one the application already has.
    if (dark)
        window.setPalette(darkPalette());
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* field = new SidebarSearchField("Zoek opgave of leerling", magenta, &window);
    layout->addWidget(field);
    // This field gets no text, so one image holds a filled and an empty field together.
    auto* empty = new SidebarSearchField("Zoek leerling", magenta, &window);
    layout->addWidget(empty);
    auto* list = new ActionMenuPopover(scoreItems(), magenta, &window);
    layout->addWidget(list, 0, Qt::AlignLeft);
    layout->addStretch(1);
    window.resize(320, 340);
    window.show();
    window.activateWindow();
    QTest::qWait(200);
    field->requestFocus();
    QTest::keyClicks(field, "Chlo");
    field->selectAll();
    // The focus leaves the field before the list is stepped, so the first image shows the field
    // without its ring.
    list->setFocus();
    list->step(+1);
    list->step(+1);
    QTest::qWait(100);
    // The field draws its ring while it has the focus: one shot with the field focused, one list.
    const QImage listShot = window.grab().toImage();
    field->requestFocus();
    QTest::qWait(100);
    const QImage fieldShot = window.grab().toImage();
    EXPECT_TRUE(listShot.save(screenshotFolder() + "/controls-list-" + suffix + ".png"));
    EXPECT_TRUE(fieldShot.save(screenshotFolder() + "/controls-field-" + suffix + ".png"));

    // Declared after the window and so destroyed before it: the menu is deleted once, even if it
    // is a child of the window.
    std::unique_ptr<QMenu> menu(NativeActionMenu::makeMenu(scoreItems(), &window, magenta));
    // popup() returns at once, where exec() would block in the menu's own loop and the grab below
    // would never be reached.
    menu->popup(window.mapToGlobal(QPoint(20, 20)));
    QTest::qWait(200);
    menu->setActiveAction(menu->actions().value(1));
    QTest::qWait(100);
    EXPECT_TRUE(menu->grab().toImage().save(screenshotFolder() + "/controls-menu-" + suffix + ".png"));
    menu->close();
}

} // namespace ControlsScreenshotTest

TEST(XvfbScreenshot, SharedControlsLightAndDark)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ControlsScreenshotTest::shoot(false, "light");
    ControlsScreenshotTest::shoot(true, "dark");
}
