/*
 * Checks that preferences come back with the type they were stored with, that a value set at
 * launch stays out of the file, and that menu titles follow a list of languages.
 */
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Session/NativeWorkspaceViewMenu.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;

TEST(Preferences, AValueOfAnotherTypeReadsAsAbsent)
{
    Preferences p;
    // QVariant can convert 1 to true, so this fails if the read converts instead of checking the
    // type.
    p.setValue("GradingSounds", 1);
    EXPECT_FALSE(p.boolValue("GradingSounds"));
    p.setValue("OpenProjectPaths", QVariantList{QString("/a")});
    EXPECT_FALSE(p.stringListValue("OpenProjectPaths"));
    p.setValue("OpenProjectPaths", QStringList{"/a"});
    EXPECT_EQ(p.stringListValue("OpenProjectPaths"), QStringList{"/a"});
}

TEST(Preferences, TypesSurviveTheFileAndVolatileValuesAreNeverStored)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.zvprefs");
    {
        Preferences p(file);
        QSignalSpy changed(&p, &Preferences::changed);
        p.setValue("ProjectWorkspacePositions", QByteArray("{}"));
        p.setValue("SaturatedToolbarColors", false);
        NativeWorkspaceViewMenu::prepareForLaunch(p);
        EXPECT_EQ(p.boolValue(NativeWorkspaceViewMenu::fullScreenMenuItemKey), false);
        // Two changes come from the calls above and one from prepareForLaunch.
        EXPECT_EQ(changed.count(), 3);
        p.sync();
    }
    // A second object on the same file sees only what was stored, not what the first held in
    // memory.
    Preferences again(file);
    EXPECT_EQ(again.dataValue("ProjectWorkspacePositions"), QByteArray("{}"));
    EXPECT_EQ(again.boolValue("SaturatedToolbarColors"), false);
    EXPECT_FALSE(again.contains(NativeWorkspaceViewMenu::fullScreenMenuItemKey));
}

TEST(NativeWorkspaceViewMenu, TitlesFollowTheFirstLanguageTheAppSpeaks)
{
    using M = NativeWorkspaceViewMenu;
    EXPECT_EQ(M::title(M::tabBar, {"nl-NL", "en-US"}), "Toon tabbladbalk");
    // German is passed over for the next entry; with French alone, below, the title falls back to
    // Dutch.
    EXPECT_EQ(M::title(M::tabOverview, {"de-DE", "en-GB"}), "Show All Tabs");
    EXPECT_EQ(M::title(M::fullScreen, {"fr-FR"}), "Schakel schermvullende weergave in");
    EXPECT_EQ(M::title(M::fullScreen, {"en"}), "Enter Full Screen");
}
