/*
 * Maps the settings panes to stored names, titles and symbols, reads and writes the pane shown
 * last, and works out the window frame for a form's height. The raw names tie the first two
 * together: what remember writes, lastSelected turns back into a pane.
 */
#include "Zervikon/Settings/SettingsPane.h"

#include "Platform/Preferences/Preferences.h"

#include <algorithm>
#include <cmath>

namespace zv::SettingsPanes {

// fromRawValue searches this list, so a pane left out here could not be read back from the
// preferences.
QList<SettingsPane> allCases()
{
    return {SettingsPane::general, SettingsPane::account, SettingsPane::grading, SettingsPane::analysis,
            SettingsPane::exportOptions};
}

QString rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("general");
    case SettingsPane::account: return QStringLiteral("account");
    case SettingsPane::grading: return QStringLiteral("grading");
    case SettingsPane::analysis: return QStringLiteral("analysis");
    // The stored name differs from the enumerator. Changing any of these strings would make a
    // remembered pane unknown, and the window would fall back to General.
    case SettingsPane::exportOptions: return QStringLiteral("export");
    }
    return {};
}

std::optional<SettingsPane> fromRawValue(const QString& raw)
{
    // The comparison is exact, including case: "export" is found, "Export" is not.
    for (const SettingsPane pane : allCases())
        if (rawValue(pane) == raw)
            return pane;
    return std::nullopt;
}

QString title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("Algemeen");
    case SettingsPane::account: return QStringLiteral("Account");
    case SettingsPane::grading: return QStringLiteral("Zervikon");
    case SettingsPane::analysis: return QStringLiteral("Analyseren");
    case SettingsPane::exportOptions: return QStringLiteral("Projectinstellingen");
    }
    return {};
}

QString symbol(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("gearshape");
    case SettingsPane::account: return QStringLiteral("person.crop.circle");
    case SettingsPane::grading: return QStringLiteral("checkmark.seal");
    case SettingsPane::analysis: return QStringLiteral("chart.bar.xaxis");
    case SettingsPane::exportOptions: return QStringLiteral("doc.badge.gearshape");
    }
    return {};
}

SettingsPane lastSelected(const Preferences& preferences)
{
    // A missing value and an unknown name both end at General.
    const auto stored = preferences.stringValue(rememberedPaneKey);
    return stored ? fromRawValue(*stored).value_or(SettingsPane::general) : SettingsPane::general;
}

void remember(SettingsPane pane, Preferences& preferences) { preferences.setValue(rememberedPaneKey, rawValue(pane)); }

std::optional<QRect> resizedFrame(const QRect& frame, int formAreaHeight, const QRect& visibleFrame, double naturalHeight)
{
    // A height that is not a positive finite number, or an empty screen area, gives no frame, so
    // the window stays as it is.
    if (!std::isfinite(naturalHeight) || naturalHeight <= 0 || visibleFrame.isEmpty())
        return std::nullopt;
    const double chrome = std::max(0, frame.height() - formAreaHeight);
    const double target = std::min<double>(visibleFrame.height(), naturalHeight + chrome);
    const bool inside = frame.top() >= visibleFrame.top() && frame.bottom() <= visibleFrame.bottom();
    // Both conditions are needed: a frame of the right height that sticks out of the visible area
    // still has to move.
    if (std::abs(frame.height() - target) < 1 && inside)
        return std::nullopt;
    // A frame 600 high with a form area of 500 has 100 of chrome; a form of 700 gives 800. On a
    // visible area from 0 to 1000, a top edge at 300 then moves to 200.
    const int height = int(std::lround(target));
    // Screen coordinates grow downwards: the top edge stays, but not above the visible area, and
    // moves up only as far as the bottom edge needs to stay inside it.
    const int top = std::min(std::max(visibleFrame.top(), frame.top()), visibleFrame.top() + visibleFrame.height() - height);
    return QRect(frame.x(), top, frame.width(), height);
}

} // namespace zv::SettingsPanes
