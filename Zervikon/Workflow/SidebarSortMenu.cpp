/*
 * Builds the sort menu as plain data from the step, the current order and the progress counts.
 * Both the filter item and effectiveIssuesOnly depend on incomplete, so the menu shows the filter
 * as on exactly when effectiveIssuesOnly says so.
 */
#include "Zervikon/Workflow/SidebarSortMenu.h"

namespace zv::SidebarSortMenu {

bool incomplete(qint64 completed, qint64 total)
{
    // 3 of 5 is incomplete; 5 of 5 and 0 of 0 are not.
    return total > 0 && completed < total;
}

bool effectiveIssuesOnly(bool flag, qint64 completed, qint64 total)
{
    // The flag itself stays untouched, so a filter left on takes effect again once the step has
    // open work.
    return flag && incomplete(completed, total);
}

QList<ActionMenuItem> items(WorkStep step, StudentSort sort, bool flag, qint64 completed, qint64 total,
                            std::function<void(StudentSort)> choose, std::function<void()> toggle)
{
    const bool link = step == WorkStep::linking;
    const struct {
        StudentSort sort;
        QString title;
    } choices[] = {{StudentSort::workbook, link ? QStringLiteral("Excel-volgorde") : QStringLiteral("Setvolgorde")},
                   {StudentSort::givenName, QStringLiteral("Voornaam")},
                   {StudentSort::surname, QStringLiteral("Achternaam")}};
    QList<ActionMenuItem> result;
    for (const auto& c : choices) {
        ActionMenuItem i;
        i.title = c.title;
        i.state = sort == c.sort ? ActionMenuItemState::on : ActionMenuItemState::off;
        // The callback and the order are captured by value, because the table of choices is gone
        // by the time an item runs.
        i.perform = [choose, order = c.sort] {
            if (choose)
                choose(order);
        };
        result.append(i);
    }
    // With nothing open the item is disabled, explains why, and shows as off even if the flag is
    // set.
    const bool open = incomplete(completed, total);
    ActionMenuItem issues;
    issues.title = link ? QStringLiteral("Alleen oranje en rode opgaven") : QStringLiteral("Alleen oranje en rode sets");
    issues.startsNewGroup = true;
    issues.enabled = open;
    if (!open)
        issues.help = QStringLiteral("Er zijn geen openstaande koppelingen.");
    issues.state = effectiveIssuesOnly(flag, completed, total) ? ActionMenuItemState::on : ActionMenuItemState::off;
    issues.perform = [toggle] {
        if (toggle)
            toggle();
    };
    result.append(issues);
    return result;
}

} // namespace zv::SidebarSortMenu
