// The local model's alerts, answered by a presenter, and the rows of its settings section for
// each state of the store.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelSettings.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/QwenModelFixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using Role = QwenModelAlert::Button::Role;

namespace QwenModelPromptsTest {

// Answers each alert with the next scripted button index (none: dismissed) and keeps the alerts.
class AnsweringPresenter final : public QwenModelAlertPresenter {
public:
    // An empty script dismisses every alert, so a test that expects no alert or no choice can pass
    // nothing.
    explicit AnsweringPresenter(QList<std::optional<int>> answers = {}) : answers_(std::move(answers)) {}
    std::optional<int> runModal(const QwenModelAlert& alert) override
    {
        // Recorded before the answer is picked, so dismissed alerts are counted too.
        shown.append(alert);
        // The emptiness check guards takeFirst, which needs a non-empty list. An entry may itself
        // be empty: with {nullopt, 0} the first alert is dismissed, the second gets button 0, and
        // a third is dismissed because the script has run out.
        return answers_.isEmpty() ? std::nullopt : answers_.takeFirst();
    }
    QList<QwenModelAlert> shown;

private:
    QList<std::optional<int>> answers_;
};

// Declaration order matters here: the constructor passes dir, model and the address of defaults to
// build configuration, so those three must be initialised first. The configuration keeps pointing
// at defaults, so a store made from it should not outlive the fixture.
struct PromptFixture {
    QTemporaryDir dir;
    Preferences defaults;
    SmallQwenModel model = SmallQwenModel::make(1000);
    QwenModelStore::Configuration configuration;

    explicit PromptFixture(bool helper = true)
        : configuration(localStoreConfiguration(dir.path(), model, &defaults, helper))
    {
    }
    // Dereferences storageDirectory, so it must not be called after a test has reset that folder.
    // Called before store(), it gives a store that begins as installed; called after, the files
    // appear on disk while the state of the existing store stays as it was.
    void install() const { model.writeTo(*configuration.storageDirectory + "/rev"); }
    // Reads the configuration at the time of the call, so a test has to change the configuration
    // before it asks for the store.
    std::unique_ptr<QwenModelStore> store() const { return std::make_unique<QwenModelStore>(configuration); }
};

// Keeps the order of the buttons, so a position in this list is also the index that a presenter
// answers with.
QStringList titles(const QwenModelAlert& alert)
{
    QStringList out;
    for (const auto& b : alert.buttons)
        out.append(b.title);
    return out;
}

} // namespace QwenModelPromptsTest

using namespace QwenModelPromptsTest;

TEST(QwenModelPrompts, TheAlertsReadAsTheTeacherSeesThem)
{
    // The same size text recurs in the offer's message below and in the settings footer, so a new
    // download size has to be changed in all three expectations.
    EXPECT_EQ(QwenModelPrompts::downloadSize(), QString::fromUtf8("3,11 GB"));
    const QwenModelAlert offer = QwenModelPrompts::firstLaunchOffer();
    EXPECT_EQ(offer.title, "Qwen downloaden?");
    EXPECT_EQ(offer.message, QString::fromUtf8("Zervikon downloadt 3,11 GB aan modelbestanden. Qwen helpt daarna bij "
                                               "naam- en opgaveherkenning op deze computer. Je leerlingwerk blijft lokaal. "
                                               "Volg de voortgang bij Instellingen › Algemeen."));
    EXPECT_EQ(titles(offer), (QStringList{"Download Qwen", "Later"}));
    // The position counts as well as the flag: the scripted presenters answer by index, where 0
    // downloads and 1 puts the offer off.
    EXPECT_TRUE(offer.buttons[0].isDefault);
    EXPECT_TRUE(offer.buttons[1].isEscape);

    // The argument says whether a download is already running. It changes the title and the first
    // button, from downloading to waiting, while the other two buttons stay the same.
    const QwenModelAlert waiting = QwenModelPrompts::recognitionChoiceAlert(true);
    EXPECT_EQ(waiting.title, "Qwen wordt gedownload");
    EXPECT_EQ(waiting.message, "Je kunt wachten tot het model klaar is of alvast herkennen zonder Qwen.");
    EXPECT_EQ(titles(waiting), (QStringList{"Wacht op download", "Herken zonder Qwen", "Annuleer"}));
    EXPECT_TRUE(waiting.buttons[2].isEscape);
    const QwenModelAlert before = QwenModelPrompts::recognitionChoiceAlert(false);
    EXPECT_EQ(before.title, "Qwen downloaden?");
    EXPECT_EQ(titles(before), (QStringList{"Download Qwen", "Herken zonder Qwen", "Annuleer"}));

    const QwenModelAlert removal = QwenModelPrompts::removalConfirmation();
    EXPECT_EQ(removal.title, "Verwijder Qwen van deze computer?");
    EXPECT_EQ(removal.message, "Je kunt het model later opnieuw downloaden.");
    // Here the cancelling button comes first, unlike in the offer, so index 0 keeps the model and
    // index 1 removes it. The removal test further down relies on this order.
    EXPECT_EQ(titles(removal), (QStringList{"Annuleer", "Verwijder Qwen"}));
    EXPECT_EQ(removal.buttons[1].role, Role::destructive);
}

TEST(QwenModelPrompts, TheFirstLaunchOfferIsMadeAtMostOnce)
{
    const QString offered = QLatin1String(QwenModelPrompts::offeredKey);
    {
        // Unavailable: nothing shown, nothing recorded, so a later launch can still offer.
        PromptFixture f(false);
        const auto store = f.store();
        AnsweringPresenter presenter({0});
        EXPECT_FALSE(QwenModelPrompts::needsFirstLaunchOffer(*store, f.defaults));
        QwenModelPrompts::offerOnFirstLaunch(*store, f.defaults, presenter);
        EXPECT_TRUE(presenter.shown.isEmpty());
        // Checks that the key is absent, not merely false, since a stored value of either kind
        // would mean something had been recorded.
        EXPECT_FALSE(f.defaults.contains(offered));
    }
    {
        // The model is in place already: no alert, but the offer counts as made.
        PromptFixture f;
        // Must come before store(), because the store derives its first state from the disk when
        // it is created.
        f.install();
        const auto store = f.store();
        AnsweringPresenter presenter({0});
        // The query is true even with the model installed, so it is offerOnFirstLaunch itself that
        // skips the alert and still records the offer.
        EXPECT_TRUE(QwenModelPrompts::needsFirstLaunchOffer(*store, f.defaults));
        QwenModelPrompts::offerOnFirstLaunch(*store, f.defaults, presenter);
        EXPECT_TRUE(presenter.shown.isEmpty());
        EXPECT_EQ(f.defaults.boolValue(offered), true);
        // Nothing about the store has changed since the first query; the recorded key alone turns
        // the answer around.
        EXPECT_FALSE(QwenModelPrompts::needsFirstLaunchOffer(*store, f.defaults));
    }
    for (const std::optional<int> notNow : {std::optional<int>(1), std::optional<int>()}) {
        // "Later" or Escape: recorded, nothing started, and never asked again.
        PromptFixture f;
        const auto store = f.store();
        // The second answer, 0, is a trap: if the second call asked again, it would start a
        // download, and both the alert count and the state below would show it.
        AnsweringPresenter presenter({notNow, 0});
        QwenModelPrompts::offerOnFirstLaunch(*store, f.defaults, presenter);
        QwenModelPrompts::offerOnFirstLaunch(*store, f.defaults, presenter);
        // Stops the test here on a wrong count, because the next line reads element 0.
        ASSERT_EQ(presenter.shown.size(), 1);
        EXPECT_EQ(presenter.shown[0], QwenModelPrompts::firstLaunchOffer());
        EXPECT_EQ(store->state(), QwenModelStore::State::notInstalled());
        EXPECT_EQ(f.defaults.boolValue(offered), true);
    }
    {
        // "Download Qwen" starts the download (here it cannot get far: there is no storage folder).
        PromptFixture f;
        // Has to happen before f.store(), which builds the store from the configuration as it then
        // stands.
        f.configuration.storageDirectory.reset();
        const auto store = f.store();
        AnsweringPresenter presenter({0});
        QwenModelPrompts::offerOnFirstLaunch(*store, f.defaults, presenter);
        // The failure is read without waiting for events: with no folder the start fails before
        // the call returns, which is enough to show that button 0 reached the store.
        EXPECT_EQ(store->state(),
                  QwenModelStore::State::failed(
                      QwenModelDownload::Failure(QwenModelDownload::Failure::Case::noFolder).description()));
    }
}

TEST(QwenModelSettingsSection, TheRowsFollowTheStateOfTheStore)
{
    using Section = QwenModelSettingsSection::Rows;
    PromptFixture f;
    const auto store = f.store();
    // The rows are a snapshot taken from the store, the disk and the preferences. They do not
    // follow later changes, so the test asks for them again after each step.
    Section rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_EQ(rows.header, "Lokaal herkenningsmodel");
    EXPECT_EQ(rows.statusLabel, "Qwen");
    EXPECT_EQ(rows.status, QString::fromUtf8("Niet geïnstalleerd"));
    // An assertion that ends the test, because the next lines dereference the optional button.
    ASSERT_TRUE(rows.download);
    EXPECT_TRUE(rows.download->enabled);
    EXPECT_FALSE(rows.download->reason);
    EXPECT_FALSE(rows.remove || rows.retry || rows.cancelDownload || rows.progress);
    EXPECT_EQ(rows.footer.value(0), QString::fromUtf8("Qwen neemt ongeveer 3,11 GB in en helpt bij naam- en "
                                                      "opgaveherkenning op deze computer. Je leerlingwerk blijft lokaal."));
    EXPECT_EQ(rows.footer.value(1), "Start namen herkennen, opgaven herkennen en opmerkingen genereren op de "
                                    "achtergrond zodra de benodigde gegevens klaarstaan.");
    // The switch: the preference on, the model not ready, shows off and cannot act.
    f.defaults.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
    rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_FALSE(rows.automaticOn);
    EXPECT_FALSE(rows.automatic.enabled);
    EXPECT_EQ(rows.automatic.reason, "Installeer eerst Qwen.");

    // Sets the state by hand, with no transfer running, so the rows can be checked at an exact
    // fraction.
    store->setState(QwenModelStore::State::downloading(0.426));
    rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_EQ(rows.status, "Bezig met downloaden");
    EXPECT_EQ(rows.progress, 0.426);
    // The percentage is cut off, not rounded: 0.426 is 42.6 percent and reads as 42, not 43. The
    // expected text is built with the default locale, so it holds whatever digits or percent sign
    // that locale uses.
    EXPECT_EQ(rows.progressText, QLocale().toString(42) + QLocale().percent());
    EXPECT_EQ(rows.progressAccessibleName, "Qwen downloaden");
    ASSERT_TRUE(rows.cancelDownload);
    EXPECT_EQ(rows.cancelDownload->title, "Annuleer download");
    EXPECT_TRUE(rows.cancelDownload->enabled);

    store->setState(QwenModelStore::State::failed(QStringLiteral("De verbinding is verbroken.")));
    rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_EQ(rows.status, "Actie mislukt");
    EXPECT_EQ(rows.failureMessage, "De verbinding is verbroken.");
    ASSERT_TRUE(rows.retry);
    EXPECT_EQ(rows.retry->title, "Probeer opnieuw");
    EXPECT_FALSE(rows.remove);

    // A failure (say, of a removal) with the model still in place offers the removal again.
    f.install();
    // The state is still failed; just the files have changed. The rows therefore look at the disk
    // as well as the state to choose between retrying and removing.
    rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_FALSE(rows.retry);
    ASSERT_TRUE(rows.remove);
    EXPECT_EQ(rows.remove->title, QString::fromUtf8("Verwijder Qwen…"));
    EXPECT_EQ(rows.remove->help, "Verwijder de gedownloade modelbestanden.");

    store->setState(QwenModelStore::State::installed());
    rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_EQ(rows.status, QString::fromUtf8("Geïnstalleerd"));
    // The preference stored earlier, while the model was not ready, takes effect now without being
    // written again.
    EXPECT_TRUE(rows.automaticOn);
    EXPECT_TRUE(rows.automatic.enabled);
    EXPECT_FALSE(rows.automatic.reason);
    ASSERT_TRUE(rows.remove);
    EXPECT_TRUE(rows.remove->enabled);

    // While a helper uses the model, the removal cannot act.
    {
        // The token must be kept in a variable: a discarded result would end the use at once. It
        // is released at the end of this block.
        const auto use = store->beginUse(*store->installedDirectory());
        // Polls while events are processed, for up to 30 seconds, so the test does not depend on
        // the use being visible when beginUse returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->isInUse(); }, 30000));
        rows = QwenModelSettingsSection::rows(*store, f.defaults);
        EXPECT_FALSE(rows.remove->enabled);
        EXPECT_EQ(rows.remove->reason, "Qwen is bezig met een herkenningstaak.");
    }
    // "Download Qwen" while the files are in place but the state says otherwise.
    store->setState(QwenModelStore::State::notInstalled());
    rows = QwenModelSettingsSection::rows(*store, f.defaults);
    ASSERT_TRUE(rows.download);
    EXPECT_FALSE(rows.download->enabled);
    EXPECT_EQ(rows.download->reason, "Qwen staat al op deze computer.");

    PromptFixture g(false);
    const auto unavailable = g.store();
    rows = QwenModelSettingsSection::rows(*unavailable, g.defaults);
    EXPECT_EQ(rows.status, "Niet beschikbaar op deze computer");
    EXPECT_FALSE(rows.download || rows.remove || rows.retry || rows.cancelDownload || rows.progress || rows.failureMessage);
}

TEST(QwenModelSettingsSection, TheSwitchAndTheRemovalAct)
{
    PromptFixture f;
    const auto store = f.store();
    QwenModelSettingsSection::setStartsAutomatically(*store, f.defaults, true);
    EXPECT_FALSE(f.defaults.contains(ZervikonPreferences::automaticLocalRecognitionKey)) << "on is ignored until ready";
    f.install();
    // The store was created before the files existed and its state has not been set since, so the
    // files on disk are what now let the switch be turned on.
    QwenModelSettingsSection::setStartsAutomatically(*store, f.defaults, true);
    EXPECT_EQ(f.defaults.boolValue(ZervikonPreferences::automaticLocalRecognitionKey), true);

    AnsweringPresenter cancel({0});
    QwenModelSettingsSection::confirmRemoval(*store, cancel);
    EXPECT_EQ(cancel.shown.value(0), QwenModelPrompts::removalConfirmation());
    EXPECT_TRUE(store->installedDirectory());
    AnsweringPresenter remove({1});
    QwenModelSettingsSection::confirmRemoval(*store, remove);
    EXPECT_FALSE(store->installedDirectory());
    EXPECT_EQ(store->state(), QwenModelStore::State::notInstalled());
    // If the key survived, the switch would come back on by itself once the model was installed
    // again, as a stored "on" shows as soon as the model is ready.
    EXPECT_FALSE(f.defaults.contains(ZervikonPreferences::automaticLocalRecognitionKey));
    EXPECT_FALSE(QwenModelSettingsSection::rows(*store, f.defaults).automaticOn);
}

TEST(QwenModelSettingsSection, WhileStoppingTheCancelButtonWaits)
{
    PromptFixture f;
    const auto store = f.store();
    store->setState(QwenModelStore::State::downloading(0.5));
    // Stopping is a flag beside the state, which stays downloading. The rows must let the flag win
    // over the usual downloading text, and keep the button visible but disabled.
    store->setCancelling(true);
    const QwenModelSettingsSection::Rows rows = QwenModelSettingsSection::rows(*store, f.defaults);
    EXPECT_EQ(rows.status, QString::fromUtf8("Download wordt gestopt…"));
    ASSERT_TRUE(rows.cancelDownload);
    EXPECT_FALSE(rows.cancelDownload->enabled);
    EXPECT_EQ(rows.cancelDownload->reason, QString::fromUtf8("Download wordt gestopt…"));
}
