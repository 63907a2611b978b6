#pragma once
// Opens a project window's recognition menu with the chevron of a step's recognition row and clicks
// the item titled `title`, as the teacher does; false when the menu or an enabled item is not there.
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"

#include <QTest>
#include <QToolButton>

namespace zv::test {

inline bool chooseRecognitionItem(ContentView* content, SidebarRecognitionRow* row, const QString& title)
{
    if (!row)
        return false;
    QTest::mouseClick(row->optionsButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return content->actionMenuOverlay() && content->actionMenuOverlay()->isVisible(); }, 3000))
        return false;
    ActionMenuPopover* menu = content->actionMenuOverlay()->popover();
    for (int i = 0; menu && i < menu->items().size(); ++i)
        if (menu->items()[i].title == title && menu->items()[i].enabled && menu->row(i)) {
            QTest::mouseClick(menu->row(i), Qt::LeftButton, {}, menu->row(i)->rect().center());
            return true;
        }
    return false;
}

} // namespace zv::test
