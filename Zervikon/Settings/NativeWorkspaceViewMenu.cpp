/*
 * Gives the workspace's view menu items their Dutch or English titles and sets one volatile
 * preference before launch. The one-argument title passes the system's language list on to the
 * other, which decides from its arguments alone.
 */
#include "Zervikon/Settings/NativeWorkspaceViewMenu.h"

#include "Platform/Preferences/Preferences.h"

#include <QLocale>

namespace zv {

void NativeWorkspaceViewMenu::prepareForLaunch(Preferences& defaults)
{
    defaults.setVolatileValue(fullScreenMenuItemKey, false);
}

NativeWorkspaceViewMenu& NativeWorkspaceViewMenu::shared()
{
    static NativeWorkspaceViewMenu menu;
    return menu;
}

QString NativeWorkspaceViewMenu::title(int item, const QStringList& languages)
{
    // The app speaks Dutch and English; the first of the user's languages it speaks wins, else Dutch.
    bool dutch = true;
    // The list is walked in order of preference and compared by prefix: "fr-FR", "en-GB", "nl-NL"
    // skips French, then stops at English before Dutch is seen.
    for (const QString& language : languages) {
        if (language.startsWith(QLatin1String("nl"), Qt::CaseInsensitive))
            break;
        if (language.startsWith(QLatin1String("en"), Qt::CaseInsensitive)) {
            dutch = false;
            break;
        }
    }
    switch (item) {
    case tabBar: return dutch ? QStringLiteral("Toon tabbladbalk") : QStringLiteral("Show Tab Bar");
    case tabOverview: return dutch ? QStringLiteral("Toon alle tabbladen") : QStringLiteral("Show All Tabs");
    // Any number other than the two tab items gets the full-screen title.
    default: return dutch ? QStringLiteral("Schakel schermvullende weergave in") : QStringLiteral("Enter Full Screen");
    }
}

QString NativeWorkspaceViewMenu::title(int item) { return title(item, QLocale().uiLanguages()); }

} // namespace zv
