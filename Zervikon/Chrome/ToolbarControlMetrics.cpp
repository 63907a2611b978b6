/*
 * Works out toolbar sizes, inks and picker options from plain inputs, without touching a widget.
 * Text widths come in through the caller's CaptionMeasure, so the results hold for the font it
 * measures with. stableToolbarControlWidth sizes the buttons and modePickerGeometry the pickers;
 * the layout functions at the end add those widths up per step into the least width a window's
 * toolbar needs. The functions keep no state between calls, so they can be called in any order.
 */
#include "Zervikon/Chrome/ToolbarControlMetrics.h"

#include <algorithm>
#include <cmath>

namespace zv {

using namespace ToolbarControlMetrics;

// 51 is the surface of 36, the gap of 3 and the caption of 12, the same sum toolbarControlHeight
// makes from the constants; a change to one of those has to be carried over here by hand.
double toolbarRowHeight(ToolbarLabelStyle style) { return showsTitles(style) ? 51 : 36; }

double toolbarControlHeight(bool showsCaptions)
{
    return showsCaptions ? surfaceHeight + captionSpacing + captionHeight : surfaceHeight;
}

double stableToolbarControlWidth(const QStringList& captions, ToolbarLabelStyle style, const CaptionMeasure& measure)
{
    if (!showsTitles(style) || captions.isEmpty())
        return surfaceHeight;
    double widest = 0;
    for (const QString& c : captions)
        widest = std::max(widest, measure(c));
    // Rounding up and adding 4 leaves air beside the widest caption, and the floor keeps room for
    // the circle: 47.3 gives 48 + 4 = 52, while 20.5 gives 25 and so 36.
    return std::max(std::ceil(widest) + 4, surfaceHeight);
}

double glyphLift(const QString& symbol)
{
    if (symbol == QLatin1String("square.and.arrow.down"))
        return 2.25;
    if (symbol == QLatin1String("square.and.arrow.up"))
        return 1.5;
    return 0;
}

ToolbarInks toolbarInks(bool enabled, bool saturated, bool windowActive)
{
    // Tested first, so a disabled control is dimmed on a saturated toolbar as well.
    if (!enabled)
        return {ToolbarInk::secondary, ToolbarInk::secondary};
    // In an inactive window a saturated toolbar falls through to the ordinary inks.
    if (saturated && windowActive)
        return {ToolbarInk::white, ToolbarInk::white};
    return {ToolbarInk::primary, ToolbarInk::secondary};
}

// The condition groups as (selected || dark), so a selected circle gets the faint fill on a light
// toolbar too and its tint stays visible underneath.
double hoverCircleFillOpacity(bool selected, bool dark) { return selected || dark ? 0.14 : 0.55; }

// Either width can be the larger: three cells of 32 give a control of 96 in a surface of 100,
// three cells of 71 a control of 213 around a surface of 178.
double ModePickerGeometry::frameWidth() const { return std::max(controlWidth, surfaceWidth); }

ModePickerGeometry modePickerGeometry(const QStringList& labels, bool isTabBar, std::optional<double> width,
                                      bool inContentHeader, ToolbarLabelStyle style, const CaptionMeasure& measure)
{
    const bool captions = !inContentHeader && showsTitles(style);
    ModePickerGeometry g;
    if (width) {
        g.controlWidth = *width;
    } else {
        // Without captions a cell is 36 - 4 = 32 wide. With a widest caption of 58.2 it grows to
        // 59 + 12 = 71, the same for each segment.
        double cell = surfaceHeight - modePickerSelectionInset;
        if (captions) {
            double widest = 0;
            for (const QString& l : labels)
                widest = std::max(widest, measure(l));
            const double minimum = labels.isEmpty() ? 12 : std::ceil(widest) + 12;
            cell = std::max(cell, minimum);
        }
        g.controlWidth = cell * labels.size();
    }
    // The divisor is at least 1, so an empty list gives a segment width of 0 instead of a division
    // by zero.
    g.segmentWidth = g.controlWidth / std::max<qsizetype>(labels.size(), 1);
    // Outside a tab bar the capsule reaches 18 beyond the centres of the first and last cell, so
    // its round ends are concentric with the outer circles.
    g.surfaceWidth = isTabBar ? g.controlWidth : surfaceHeight + g.controlWidth - g.segmentWidth;
    g.buttonSize = surfaceHeight - 2 * modePickerSelectionInset;
    return g;
}

QColor modePickerSelectionFill(const QColor& tint, bool vivid)
{
    return vivid ? WorkspaceColors::mix(tint, QColor(Qt::black), 0.26) : tint;
}

// Keeps the order of allWorkSteps, so an index picked from these options is a position in that
// list.
QList<ToolbarModeOption> workStepTabOptions()
{
    QList<ToolbarModeOption> out;
    for (WorkStep s : allWorkSteps)
        out.append({workStepTitle(s), workStepSymbol(s)});
    return out;
}

QList<ToolbarModeOption> gradingOrderOptions()
{
    return {{QStringLiteral("Horizontaal"), QStringLiteral("arrow.left.and.right")},
            {QStringLiteral("Verticaal"), QStringLiteral("arrow.up.and.down")}};
}

QList<ToolbarModeOption> analysisModeOptions()
{
    return {{QStringLiteral("Statistieken"), QStringLiteral("chart.bar.xaxis")},
            {QStringLiteral("Document"), QStringLiteral("doc.text")},
            {QStringLiteral("Overdruk"), QStringLiteral("printer")}};
}

namespace WorkspaceToolbarLayout {

QStringList actionIdentifiers(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return {QStringLiteral("import")};
    case WorkStep::linking: return {QStringLiteral("pdf-layout")};
    case WorkStep::marking: return {QStringLiteral("order"), QStringLiteral("pdf-layout")};
    case WorkStep::analysis: return {QStringLiteral("analysis-mode"), QStringLiteral("export")};
    case WorkStep::discussion: return {QStringLiteral("pdf-layout")};
    }
    return {};
}

QList<QStringList> commonControlCaptions()
{
    return {{QStringLiteral("Slim omkeren"), QStringLiteral("Schakel slim omkeren uit")},
            {QStringLiteral("Info")},
            {QStringLiteral("Verberg zijbalk"), QStringLiteral("Toon zijbalk")}};
}

namespace {
QStringList labels(const QList<ToolbarModeOption>& options)
{
    QStringList out;
    for (const auto& o : options)
        out.append(o.label);
    return out;
}

// An identifier not tested here gets the width of the PDF layout button, so a new action needs its
// own branch to be measured correctly.
double controlWidth(const QString& id, ToolbarLabelStyle style, const CaptionMeasure& measure)
{
    if (id == QLatin1String("order"))
        return modePickerGeometry(labels(gradingOrderOptions()), false, std::nullopt, false, style, measure).frameWidth();
    if (id == QLatin1String("analysis-mode"))
        return modePickerGeometry(labels(analysisModeOptions()), false, std::nullopt, false, style, measure).frameWidth();
    if (id == QLatin1String("import"))
        return stableToolbarControlWidth({QStringLiteral("Importeer")}, style, measure);
    if (id == QLatin1String("export"))
        return stableToolbarControlWidth({QStringLiteral("Exporteren")}, style, measure);
    // The PDF layout button shows one of its three titles.
    return stableToolbarControlWidth(
        {QStringLiteral("Splits weergave"), QStringLiteral("Enkele weergave"), QStringLiteral("Alleen leerlingwerk")}, style,
        measure);
}
} // namespace

double actionRowWidth(WorkStep step, ToolbarLabelStyle style, const CaptionMeasure& measure)
{
    const QStringList ids = actionIdentifiers(step);
    double w = 0;
    for (const QString& id : ids)
        w += controlWidth(id, style, measure);
    // Gaps lie between controls, one fewer than there are controls and never negative. For marking
    // without titles this is 68 + 36 + 6 + 4 = 114.
    return w + controlSpacing * std::max<qsizetype>(ids.size() - 1, 0) + actionsTrailingPadding;
}

double commonControlsWidth(ToolbarLabelStyle style, const CaptionMeasure& measure)
{
    const auto captions = commonControlCaptions();
    double w = 0;
    for (const QStringList& c : captions)
        w += stableToolbarControlWidth(c, style, measure);
    return w + controlSpacing * (captions.size() - 1);
}

double requiredWidth(WorkStep step, ToolbarLabelStyle style, const CaptionMeasure& measure)
{
    const double tasks = stableToolbarControlWidth({QStringLiteral("Achtergrondtaken")}, style, measure);
    // For marking without titles: 20 + 36 + 12 + 400 + 12 + 114 + 12 + 120 = 726.
    return 2 * margin + tasks + itemSpacing + stepTabsWidth + itemSpacing + actionRowWidth(step, style, measure) +
           itemSpacing + commonControlsWidth(style, measure);
}

} // namespace WorkspaceToolbarLayout
} // namespace zv
