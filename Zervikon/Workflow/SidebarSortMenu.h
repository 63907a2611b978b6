#pragma once
// The sort menu of the assign and link sidebars: the student order both steps share, then the
// step's filter on open links, which only a step with open links can switch on.
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QList>
#include <functional>

namespace zv::SidebarSortMenu {

// A step with work left: a total above 0 and fewer done.
bool incomplete(qint64 completed, qint64 total);

// The filter as the list uses it: the flag while the step is incomplete, else off.
bool effectiveIssuesOnly(bool flag, qint64 completed, qint64 total);

// "Setvolgorde" (assign) or "Excel-volgorde" (link), "Voornaam", "Achternaam", then the step's
// filter item in a new group.
QList<ActionMenuItem> items(WorkStep step, StudentSort sort, bool flag, qint64 completed, qint64 total,
                            std::function<void(StudentSort)> choose, std::function<void()> toggle);

} // namespace zv::SidebarSortMenu
