/*
 * Supplies the Dutch or English titles of the View menu's window items, in a plain form and in one
 * for when the item is active, and switches one menu default off for the run. Both forms choose
 * their language through speaksDutch, so they agree for the same language list.
 */
#include "Zervikon/Session/NativeWorkspaceViewMenu.h"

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

namespace {

// The app speaks Dutch and English; the first of the user's languages it speaks wins, else Dutch.
bool speaksDutch(const QStringList& languages)
{
    // The user's order decides and tags match by prefix, so nl-BE counts as Dutch. With de, en-GB,
    // nl the first is skipped and en-GB gives English; with only fr, or an empty list, the loop
    // ends without a match.
    for (const QString& language : languages) {
        if (language.startsWith(QLatin1String("nl"), Qt::CaseInsensitive))
            return true;
        if (language.startsWith(QLatin1String("en"), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

QString NativeWorkspaceViewMenu::title(int item, const QStringList& languages)
{
    const bool dutch = speaksDutch(languages);
    switch (item) {
    case tabBar: return dutch ? QStringLiteral("Toon tabbladbalk") : QStringLiteral("Show Tab Bar");
    case tabOverview: return dutch ? QStringLiteral("Toon alle tabbladen") : QStringLiteral("Show All Tabs");
    // Any item number other than the two above gets the full-screen title too.
    default: return dutch ? QStringLiteral("Schakel schermvullende weergave in") : QStringLiteral("Enter Full Screen");
    }
}

QString NativeWorkspaceViewMenu::title(int item) { return title(item, QLocale().uiLanguages()); }

QString NativeWorkspaceViewMenu::currentTitle(int item, bool active, const QStringList& languages)
{
    if (!active)
        return title(item, languages);
    const bool dutch = speaksDutch(languages);
    switch (item) {
    case tabBar: return dutch ? QStringLiteral("Verberg tabbladbalk") : QStringLiteral("Hide Tab Bar");
    case tabOverview: return dutch ? QStringLiteral("Verlaat tabbladoverzicht") : QStringLiteral("Exit Tab Overview");
    default: return dutch ? QStringLiteral("Schakel schermvullende weergave uit") : QStringLiteral("Exit Full Screen");
    }
}

QString NativeWorkspaceViewMenu::currentTitle(int item, bool active) { return currentTitle(item, active, QLocale().uiLanguages()); }

} // namespace zv
