// The local model's settings section as a widget: which rows and buttons show for the store's
// state, the reasons of controls that cannot act, and what the buttons and the switch do.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelSettingsWidget.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/QwenModelFixtures.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace QwenModelSettingsWidgetTest {

// Takes one section through a whole life of the model: not installed, downloading, stopping,
// failed, installed, in use and removed. The test pushes most states into the store by hand and
// reads the section's controls straight afterwards; only the start and end of a use are waited
// for. The steps build on each other, so their order matters: the switch turned on after
// installing is what the removal at the end must turn off. Alerts are answered from a preset value
// and their titles recorded, so no dialog opens.
class ScriptedAlerts final : public QwenModelAlertPresenter {
public:
    std::optional<int> runModal(const QwenModelAlert& alert) override
    {
        titles.append(alert.title);
        return answer;
    }
    std::optional<int> answer;
    QStringList titles;
};

// Members are built in this order and destroyed in reverse: the store needs the folder, model and
// preferences, and the section refers to the store, preferences and alerts.
struct SectionFixture {
    QTemporaryDir dir;
    Preferences defaults;
    SmallQwenModel model = SmallQwenModel::make(1000);
    ScriptedAlerts alerts;
    QwenModelStore store{localStoreConfiguration(dir.path(), model, &defaults)};
    QwenModelSettingsWidget section{store, defaults, alerts};

    // Only puts files in the store's folder; the caller still has to set the installed state.
    void install() const { model.writeTo(*store.storageDirectory() + "/rev"); }
};

} // namespace QwenModelSettingsWidgetTest

using namespace QwenModelSettingsWidgetTest;

TEST(QwenModelSettingsWidget, ShowsTheRowsOfEachStateAndActs)
{
    SectionFixture f;
    // Qt reports a child as not visible until its window is shown, so the isVisible checks below
    // depend on this.
    f.section.show();
    EXPECT_EQ(f.section.status()->text(), QString::fromUtf8("Niet geïnstalleerd"));
    EXPECT_TRUE(f.section.downloadButton()->isVisible());
    EXPECT_TRUE(f.section.downloadButton()->isEnabled());
    EXPECT_FALSE(f.section.removeButton()->isVisible());
    EXPECT_FALSE(f.section.progressBar()->isVisible());
    EXPECT_FALSE(f.section.automaticSwitch()->isEnabled());
    EXPECT_EQ(disabledReason(f.section.automaticSwitch()), "Installeer eerst Qwen.");
    // Switching on is ignored while the model is not ready.
    f.section.automaticSwitch()->setEnabled(true);
    // A click on a disabled button does nothing in Qt, so the switch was enabled by hand; the
    // refusal must now come from the section itself.
    f.section.automaticSwitch()->click();
    EXPECT_FALSE(f.section.automaticSwitch()->isChecked());
    // Checks that the key is absent, so that even a stored false would fail.
    EXPECT_FALSE(f.defaults.contains(ZervikonPreferences::automaticLocalRecognitionKey));

    f.store.setState(QwenModelStore::State::downloading(0.42));
    EXPECT_EQ(f.section.status()->text(), "Bezig met downloaden");
    EXPECT_TRUE(f.section.progressBar()->isVisible());
    // The bar counts in thousandths: 0.42 gives 420, while the text beside it shows 42 with the
    // locale's percent sign.
    EXPECT_EQ(f.section.progressBar()->value(), 420);
    EXPECT_EQ(f.section.progressBar()->accessibleName(), "Qwen downloaden");
    EXPECT_EQ(f.section.progressText()->text(), QLocale().toString(42) + QLocale().percent());
    EXPECT_TRUE(f.section.cancelButton()->isVisible());
    EXPECT_FALSE(f.section.downloadButton()->isVisible());
    f.store.setCancelling(true);
    EXPECT_EQ(f.section.status()->text(), QString::fromUtf8("Download wordt gestopt…"));
    EXPECT_FALSE(f.section.cancelButton()->isEnabled());
    EXPECT_EQ(disabledReason(f.section.cancelButton()), QString::fromUtf8("Download wordt gestopt…"));
    // Clears the flag so that the failed state is checked without it.
    f.store.setCancelling(false);

    f.store.setState(QwenModelStore::State::failed(QStringLiteral("Geen verbinding <met> de server.")));
    EXPECT_EQ(f.section.status()->text(), "Actie mislukt");
    EXPECT_TRUE(f.section.failureMessage()->isVisible());
    // As rich text, the "<met>" in the message could be taken for a tag and vanish.
    EXPECT_EQ(f.section.failureMessage()->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.section.failureMessage()->text(), "Geen verbinding <met> de server.");
    EXPECT_TRUE(f.section.retryButton()->isVisible());

    f.install();
    f.store.setState(QwenModelStore::State::installed());
    EXPECT_TRUE(f.section.removeButton()->isVisible());
    EXPECT_EQ(f.section.removeButton()->toolTip(), "Verwijder de gedownloade modelbestanden.");
    EXPECT_TRUE(f.section.automaticSwitch()->isEnabled());
    f.section.automaticSwitch()->click();
    EXPECT_TRUE(f.section.automaticSwitch()->isChecked());
    EXPECT_EQ(f.defaults.boolValue(ZervikonPreferences::automaticLocalRecognitionKey), true);

    // A recognition job uses the model: no removal until it ends.
    {
        // The use lasts as long as this object; leaving the block ends it, and the wait after the
        // block sees the button come back.
        const auto use = f.store.beginUse(*f.store.installedDirectory());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.section.removeButton()->isEnabled(); }, 30000));
        EXPECT_EQ(disabledReason(f.section.removeButton()), "Qwen is bezig met een herkenningstaak.");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.section.removeButton()->isEnabled(); }, 30000));

    // "Annuleer" keeps the model; "Verwijder Qwen" removes it and turns the switch off.
    f.alerts.answer = 0;
    // The preset answer is a button index: 0 is "Annuleer", 1 is "Verwijder Qwen".
    f.section.removeButton()->click();
    EXPECT_EQ(f.alerts.titles, QStringList{"Verwijder Qwen van deze computer?"});
    EXPECT_TRUE(f.store.installedDirectory());
    f.alerts.answer = 1;
    f.section.removeButton()->click();
    // No wait here: the removal has to be finished by the time click() returns.
    EXPECT_FALSE(f.store.installedDirectory());
    EXPECT_EQ(f.section.status()->text(), QString::fromUtf8("Niet geïnstalleerd"));
    EXPECT_FALSE(f.section.automaticSwitch()->isChecked());
}
