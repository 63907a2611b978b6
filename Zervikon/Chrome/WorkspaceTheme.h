#pragma once
// What every work step shares: layout constants, the record of side-by-side document views, the
// colour formulas of the toolbar and title bar, and the appearance read from a palette.
#include "Zervikon/Model/WorkStep.h"

#include <QColor>
#include <QString>
#include <array>

class QPalette;

namespace zv {

namespace WorkspaceLayoutMetrics {
inline constexpr double headerHeight = 56;
inline constexpr double defaultSidebarWidth = 310;
inline constexpr double sidebarActionHeight = 40;
inline constexpr double sidebarActionInset = 8;
} // namespace WorkspaceLayoutMetrics

// Which steps show two documents side by side.
struct WorkspacePDFSplitState {
    bool linkingShowsReference = false;
    bool linking = false;
    bool marking = false;
    bool discussion = false;

    bool isAvailable(WorkStep step) const;
    bool isSplit(WorkStep step) const;
    friend bool operator==(const WorkspacePDFSplitState&, const WorkspacePDFSplitState&) = default;
};

// The step's name in the step tabs and on the loading screen, and its symbol there.
QString workStepTitle(WorkStep step);
QString workStepSymbol(WorkStep step);

// The full-width action button in the step colour: its width for a sidebar width.
double primaryActionWidth(double sidebarWidth = WorkspaceLayoutMetrics::defaultSidebarWidth);

namespace WorkspaceColors {

// `from` mixed `fraction` of the way towards `to` in a perceptual colour space (Oklab).
QColor mix(const QColor& from, const QColor& to, double fraction);
// The colour unchanged in light appearance; mixed 14 % towards black in dark appearance.
QColor theme(const QColor& color, bool dark);
// The title-bar and toolbar background of a step colour; `window` is the window background.
QColor background(const QColor& color, bool saturated, bool active, bool dark, const QColor& window);

// How much of the link, grade, analyse and discuss colours a toolbar tint holds; the assign
// colour takes the rest.
struct TintBlends {
    double linking = 0;
    double marking = 0;
    double analysis = 0;
    double discussion = 0;
    static TintBlends of(WorkStep step);
    // Linear interpolation between two blends.
    static TintBlends between(const TintBlends& from, const TintBlends& to, double progress);
    friend bool operator==(const TintBlends&, const TintBlends&) = default;
};
// The toolbar background for blends between the five step backgrounds.
QColor toolbarTint(const TintBlends& blends, bool saturated, bool active, bool dark, const QColor& window);

} // namespace WorkspaceColors

// Dark appearance: the palette's window colour is dark.
bool isDarkAppearance(const QPalette& palette);
bool isDarkAppearance(const QColor& windowColor);

// The ease-out curve of the workspace's animations (cubic); progress is clamped to 0 ... 1.
double easeOut(double progress);
// A cubic timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1): the curve's height where its
// horizontal position is `progress` (clamped to 0 ... 1).
double cubicBezier(double x1, double y1, double x2, double y2, double progress);

} // namespace zv
