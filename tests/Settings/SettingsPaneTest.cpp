// The panes of the settings window, the pane remembered between openings, and the frame the
// window takes for the height of a form.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Settings/SettingsPane.h"

#include <gtest/gtest.h>

using namespace zv;
namespace P = zv::SettingsPanes;

TEST(SettingsPane, RawValuesTitlesSymbolsAndTheRememberedPane)
{
    const QStringList raw{"general", "account", "grading", "analysis", "export"};
    const QStringList titles{"Algemeen", "Account", "Zervikon", "Analyseren", "Projectinstellingen"};
    const QStringList symbols{"gearshape", "person.crop.circle", "checkmark.seal", "chart.bar.xaxis", "doc.badge.gearshape"};
    // The position in allCases() ties the lists together, so a new or moved pane needs the same
    // change in each. The last raw value is "export", a C++ keyword, so the enumerator has a
    // different name.
    for (int i = 0; i < 5; ++i) {
        const SettingsPane pane = P::allCases()[i];
        EXPECT_EQ(P::rawValue(pane), raw[i]);
        EXPECT_EQ(P::title(pane), titles[i]);
        EXPECT_EQ(P::symbol(pane), symbols[i]);
        EXPECT_EQ(P::fromRawValue(raw[i]), pane);
    }

    Preferences preferences;
    // Nothing is stored yet, and the first pane is the fallback.
    EXPECT_EQ(P::lastSelected(preferences), SettingsPane::general);
    P::remember(SettingsPane::analysis, preferences);
    EXPECT_EQ(preferences.stringValue(P::rememberedPaneKey), "analysis");
    EXPECT_EQ(P::lastSelected(preferences), SettingsPane::analysis);
    preferences.setValue(P::rememberedPaneKey, "advanced");
    EXPECT_EQ(P::lastSelected(preferences), SettingsPane::general);
    // A value of another type is treated like an unknown text: 3 is not taken as an index into the
    // panes.
    preferences.setValue(P::rememberedPaneKey, 3);
    EXPECT_EQ(P::lastSelected(preferences), SettingsPane::general);
}

TEST(SettingsPane, TheWindowTakesTheFormsHeightWithItsTopEdgeKept)
{
    const QRect screen(0, 25, 1440, 875); // the visible area below a top bar
    const QRect frame(400, 200, 620, 460); // 60 points of title bar and toolbar above a 400-point form
    // The frame changes by the difference between the natural and the present form height: 460 +
    // (520 - 400) = 580, with the top still at 200. The visible area ends at 25 + 875 = 900, so a
    // frame 560 high at 700 moves up to 900 - 560 = 340.
    struct Case {
        const char* what;
        QRect frame;
        double natural;
        // No value means that the window is left alone. A height of 0 counts as not yet measured,
        // not as a wish to shrink.
        std::optional<QRect> expected;
    } cases[] = {
        {"grows downwards", frame, 520, QRect(400, 200, 620, 580)},
        {"shrinks with the top kept", frame, 250, QRect(400, 200, 620, 310)},
        {"less than a point: stays", frame, 400.6, std::nullopt},
        {"exactly as tall: stays", frame, 400, std::nullopt},
        {"taller than the screen: the visible height", frame, 2000, QRect(400, 25, 620, 875)},
        {"would run off the bottom: moves up", QRect(400, 700, 620, 460), 500, QRect(400, 340, 620, 560)},
        {"above the visible area: moved into it", QRect(400, 0, 620, 460), 300, QRect(400, 25, 620, 360)},
        {"as tall, its title bar above the visible area: moved into it", QRect(400, 5, 620, 460), 400,
         QRect(400, 25, 620, 460)},
        {"as tall, past the bottom: moved up", QRect(400, 500, 620, 460), 400, QRect(400, 440, 620, 460)},
        {"no height yet", frame, 0, std::nullopt},
    };
    // 400 is the present form height in each row, which leaves 60 points of the 460-point frame
    // for the title bar and toolbar.
    for (const Case& c : cases)
        EXPECT_EQ(P::resizedFrame(c.frame, 400, screen, c.natural), c.expected) << c.what;
    // A window on a smaller screen fits that screen.
    EXPECT_EQ(P::resizedFrame(QRect(0, 0, 620, 900), 840, QRect(0, 0, 1024, 700), 840), QRect(0, 0, 620, 700));
}
