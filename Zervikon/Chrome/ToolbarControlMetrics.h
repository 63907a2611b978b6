#pragma once
// The shared look of the toolbar controls as numbers: surface, glyph and caption sizes, the stable
// width of a control whose caption changes, the geometry of the mode pickers, the inks, and the
// width a step's toolbar needs.
#include "Zervikon/Chrome/ToolbarLabelStyle.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

namespace ToolbarControlMetrics {
inline constexpr double surfaceHeight = 36;
inline constexpr double glyphSize = 18;
inline constexpr double captionSpacing = 3;
inline constexpr double captionHeight = 12;
inline constexpr double captionFontSize = 10;
} // namespace ToolbarControlMetrics

// The width of a text in the 10-point caption font.
using CaptionMeasure = std::function<double(const QString&)>;

inline bool showsTitles(ToolbarLabelStyle style) { return style == ToolbarLabelStyle::titleAndIcon; }

// The height of a toolbar control row: 51 with captions, 36 without.
double toolbarRowHeight(ToolbarLabelStyle style);
// The height of one control: its surface and, with captions, the caption under it.
double toolbarControlHeight(bool showsCaptions);
// A control as wide as the widest caption it can show (so the toolbar does not shift).
double stableToolbarControlWidth(const QStringList& captions, ToolbarLabelStyle style, const CaptionMeasure& measure);
// How far the glyph sits above the circle's centre.
double glyphLift(const QString& symbol);

// Glyph and caption inks of a toolbar control.
enum class ToolbarInk { white, primary, secondary };
struct ToolbarInks {
    ToolbarInk surface;
    ToolbarInk caption;
    friend bool operator==(const ToolbarInks&, const ToolbarInks&) = default;
};
ToolbarInks toolbarInks(bool enabled, bool saturated, bool windowActive);

// The hover circle's fill opacity (white) and its border.
double hoverCircleFillOpacity(bool selected, bool dark);
inline constexpr double hoverCircleBorderOpacity = 0.1;

// The toolbar mode picker's geometry.
struct ModePickerGeometry {
    double controlWidth = 0;
    double segmentWidth = 0;
    double surfaceWidth = 0;
    double buttonSize = 0;
    // The width the picker takes in its row.
    double frameWidth() const;
};
inline constexpr double modePickerSelectionInset = 4;
ModePickerGeometry modePickerGeometry(const QStringList& labels, bool isTabBar, std::optional<double> width,
                                      bool inContentHeader, ToolbarLabelStyle style, const CaptionMeasure& measure);
// The selected circle's fill: the tint, darkened by 26 % black when vivid.
QColor modePickerSelectionFill(const QColor& tint, bool vivid);

// The workspace toolbar of a step as widths: what every step's controls need, so the toolbar of a
// window of a given width shows them all.
namespace WorkspaceToolbarLayout {
inline constexpr double controlSpacing = 6;
inline constexpr double itemSpacing = 12;
inline constexpr double margin = 10;
inline constexpr double stepTabsWidth = 400;
inline constexpr double actionsTrailingPadding = 4;

// The controls of a step's action row, by transition identifier.
QStringList actionIdentifiers(WorkStep step);
// The captions each common control can show.
QList<QStringList> commonControlCaptions();
double actionRowWidth(WorkStep step, ToolbarLabelStyle style, const CaptionMeasure& measure);
double commonControlsWidth(ToolbarLabelStyle style, const CaptionMeasure& measure);
// Everything in one line: the task button, the step tabs, the step's actions and the common
// controls, with the spacing and margins between them.
double requiredWidth(WorkStep step, ToolbarLabelStyle style, const CaptionMeasure& measure);
} // namespace WorkspaceToolbarLayout

// The options of the pickers the window's toolbar shows.
struct ToolbarModeOption {
    QString label;
    QString symbol;
};
QList<ToolbarModeOption> workStepTabOptions();
QList<ToolbarModeOption> gradingOrderOptions();
QList<ToolbarModeOption> analysisModeOptions();

} // namespace zv
