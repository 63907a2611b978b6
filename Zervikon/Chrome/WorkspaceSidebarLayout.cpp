/*
 * Computes the split's widths from the offered width and the chosen one, without keeping any
 * state.
 */
#include "Zervikon/Chrome/WorkspaceSidebarLayout.h"

#include <algorithm>
#include <cmath>

namespace zv::WorkspaceSidebarLayout {

double upperLimit(double offered)
{
    // An offer of 1000 leaves 1000 - 711 - 5 = 284. Below 946 the minimum of 230 wins and the
    // workspace shrinks instead.
    return std::min(std::max(minimumWidth, offered - minimumWorkspaceWidth - dividerWidth), maximumWidth);
}

double width(double offered, std::optional<double> preferred)
{
    double p = preferred.value_or(defaultWidth);
    if (!std::isfinite(p))
        p = defaultWidth;
    return std::min(upperLimit(offered), std::max(minimumWidth, p));
}

double workspaceWidth(double offered, std::optional<double> preferred, bool showsSidebar)
{
    return std::max(0.0, offered - (showsSidebar ? dividerWidth + width(offered, preferred) : 0));
}

std::optional<double> resize(double offered, std::optional<double> preferred, double requested)
{
    if (!std::isfinite(requested))
        return std::nullopt;
    const double x = std::min(std::max(requested, minimumWidth), upperLimit(offered));
    // Compared after clamping, so dragging on past a limit writes nothing.
    if (x == width(offered, preferred))
        return std::nullopt;
    return x;
}

} // namespace zv::WorkspaceSidebarLayout
