/*
 * Turns the toolbar label style into its stored text and back. raw is the one table for both
 * directions, so read accepts exactly the texts that write can produce.
 */
#include "Zervikon/Chrome/ToolbarLabelStyle.h"

#include "Platform/Preferences/Preferences.h"

namespace zv::ToolbarLabelStyles {

QString raw(ToolbarLabelStyle style)
{
    switch (style) {
    case ToolbarLabelStyle::iconOnly: return QStringLiteral("iconOnly");
    case ToolbarLabelStyle::titleOnly: return QStringLiteral("titleOnly");
    case ToolbarLabelStyle::titleAndIcon: return QStringLiteral("titleAndIcon");
    }
    return {};
}

ToolbarLabelStyle read(const Preferences& preferences)
{
    const QString stored = preferences.stringValue(key).value_or(QString());
    for (auto style : {ToolbarLabelStyle::iconOnly, ToolbarLabelStyle::titleOnly, ToolbarLabelStyle::titleAndIcon})
        if (raw(style) == stored)
            return style;
    return ToolbarLabelStyle::iconOnly;
}

void write(Preferences& preferences, ToolbarLabelStyle style)
{
    // With nothing stored, read already gives iconOnly; the second test makes sure that a first
    // choice of iconOnly is still stored.
    if (read(preferences) == style && preferences.stringValue(key))
        return;
    preferences.setValue(key, raw(style));
}

} // namespace zv::ToolbarLabelStyles
