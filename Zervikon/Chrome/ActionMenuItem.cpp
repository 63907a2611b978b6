/*
 * Derives the geometry and keyboard steps of a menu from its items alone, and holds back a choice
 * until the menu has closed. For the latter, beginTracking comes first, choose stores the first
 * enabled choice, and endTracking hands it over for the caller to run.
 */
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <algorithm>

namespace zv {

namespace ActionMenuLayout {

bool hasCheckColumn(const QList<ActionMenuItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const ActionMenuItem& i) { return i.state != ActionMenuItemState::off; });
}

bool hasSymbolColumn(const QList<ActionMenuItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const ActionMenuItem& i) { return i.symbol.has_value(); });
}

int height(const QList<ActionMenuItem>& items)
{
    const auto groups = std::count_if(items.begin(), items.end(), [](const ActionMenuItem& i) { return i.startsNewGroup; });
    // Each row and divider brings one gap, but none follows the last, hence the final subtraction:
    // three rows with one divider give 75 + 8 + 10 - 1 = 92.
    return (rowHeight + spacing) * int(items.size()) + (dividerHeight + spacing) * int(groups) + 2 * padding - spacing;
}

bool scrolls(const QList<ActionMenuItem>& items, std::optional<int> maximumHeight)
{
    return maximumHeight && *maximumHeight < height(items);
}

std::optional<int> step(const QList<ActionMenuItem>& items, std::optional<int> highlighted, int step)
{
    QList<int> enabled;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].enabled)
            enabled.append(i);
    if (enabled.isEmpty())
        return highlighted;
    const int n = int(enabled.size());
    const int at = highlighted ? int(enabled.indexOf(*highlighted)) : -1;
    if (at < 0)
        return step < 0 ? enabled.last() : enabled.first();
    // Adding n wraps upwards: with three enabled rows, -1 from the first gives 2, the last.
    return enabled[((n + at + step) % n + n) % n];
}

bool canActivate(const QList<ActionMenuItem>& items, std::optional<int> highlighted)
{
    return highlighted && *highlighted >= 0 && *highlighted < items.size();
}

QPoint menuTopLeft(const QRect& buttonBounds, int menuWidth, bool rightToLeft)
{
    // QRect::right() is one less than the left plus the width, hence the + 1.
    const int x = rightToLeft ? buttonBounds.left() : buttonBounds.right() + 1 - menuWidth;
    return QPoint(x, buttonBounds.bottom() + 1 + menuOffset);
}

} // namespace ActionMenuLayout

void ActionMenuChoice::beginTracking()
{
    tracking_ = true;
    selected_ = nullptr;
}

std::function<void()> ActionMenuChoice::choose(const ActionMenuItem& item)
{
    if (!item.enabled)
        return nullptr;
    if (!tracking_)
        return item.perform;
    // An item without a callback stores an empty one, so it still counts as the first choice and
    // blocks later ones.
    if (!selected_)
        selected_ = item.perform ? item.perform : [] {};
    return nullptr;
}

std::function<void()> ActionMenuChoice::endTracking()
{
    tracking_ = false;
    return std::exchange(selected_, nullptr);
}

} // namespace zv
