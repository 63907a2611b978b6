#pragma once
// The sidebar beside the workspace: 230 to 420 points wide, the workspace at least 711 points as
// long as the sidebar can shrink, a 5-point divider between them.
#include <optional>

namespace zv::WorkspaceSidebarLayout {

inline constexpr double defaultWidth = 310;
inline constexpr double minimumWidth = 230;
inline constexpr double maximumWidth = 420;
inline constexpr double dividerWidth = 5;
inline constexpr double minimumWorkspaceWidth = 711;
inline constexpr double accessibilityStep = 10;

// The widest the sidebar may be in a split `offered` points wide; never below 230.
double upperLimit(double offered);
// The width in force for the teacher's chosen width (none: the default).
double width(double offered, std::optional<double> preferred);
double workspaceWidth(double offered, std::optional<double> preferred, bool showsSidebar);
// What a drag or the accessibility action writes: a clamped width, or nothing when it equals the
// width in force.
std::optional<double> resize(double offered, std::optional<double> preferred, double requested);
// The width a drag asks for: the sidebar lies right of the divider, so dragging left widens it.
inline double dragWidth(double startWidth, double startX, double x) { return startWidth + startX - x; }

} // namespace zv::WorkspaceSidebarLayout
