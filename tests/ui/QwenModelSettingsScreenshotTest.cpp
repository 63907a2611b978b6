// Screenshots of the local model's settings section in each of its states (not installed,
// downloading, stopping, failed with retry, installed with the switch on, in use, a failed
// removal, unavailable), and its three alerts, in light and dark appearance. Runs only on the xcb
// platform.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelAlertBox.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelSettingsWidget.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/Appearance.h"
#include "tests/support/QwenModelFixtures.h"

#include <QApplication>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace QwenModelSettingsScreenshotTest {

// Renders eight settings sections side by side, and then three alerts one at a time, and saves
// each picture once with a light and once with a dark palette. For the sections, a state comes
// from model files on disk, from values set on the store, or both, and each section reads its own
// store and preferences. The sections get a presenter that answers nothing, so no dialog can block
// the grab. The alerts go through the real modal box, where a timer queued beforehand takes the
// picture and closes it. Both tests change the application's palette and put it back at the end.
class SilentAlerts final : public QwenModelAlertPresenter {
public:
    std::optional<int> runModal(const QwenModelAlert&) override { return std::nullopt; }
};

// One section over a store of its own, brought into one state.
struct ShownState {
    // Members are destroyed in reverse order, so the use ends first and the store goes before the
    // preferences and the folder it was configured with.
    QTemporaryDir dir;
    Preferences defaults;
    SmallQwenModel model = SmallQwenModel::make(1000);
    std::unique_ptr<QwenModelStore> store;
    std::unique_ptr<QwenModelUse> use;

    ShownState(bool helper, bool installed)
    {
        // The files are written before the store is built, because the installed cases below set
        // no state and count on the store finding the model itself.
        if (installed)
            model.writeTo(dir.filePath("Qwen/rev"));
        store = std::make_unique<QwenModelStore>(localStoreConfiguration(dir.path(), model, &defaults, helper));
    }
};

} // namespace QwenModelSettingsScreenshotTest

using namespace QwenModelSettingsScreenshotTest;

TEST(XvfbScreenshot, QwenModelSettingsSectionStates)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette original = QApplication::palette();
    SilentAlerts alerts;
    for (const bool dark : {false, true}) {
        QPalette palette = dark ? darkPalette() : lightPalette();
        if (!dark) // as the platform's light palette greys out controls that cannot act
            for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
                palette.setColor(QPalette::Disabled, role, QColor(160, 160, 164));
        QApplication::setPalette(palette);
        std::vector<std::unique_ptr<ShownState>> states;
        // Each state is held by pointer, so the returned reference and the references kept by the
        // sections stay valid when the vector grows.
        const auto add = [&](bool helper, bool installed) -> ShownState& {
            states.push_back(std::make_unique<ShownState>(helper, installed));
            return *states.back();
        };
        add(true, false); // not installed
        add(true, false).store->setState(QwenModelStore::State::downloading(0.42));
        {
            ShownState& s = add(true, false);
            s.store->setState(QwenModelStore::State::downloading(0.67));
            // Stopping is a flag on top of the downloading state, not a state of its own, so both
            // are set.
            s.store->setCancelling(true);
        }
        add(true, false).store->setState(QwenModelStore::State::failed(
            QwenModelDownload::Failure(QwenModelDownload::Failure::Case::badResponse).description()));
        {
            ShownState& s = add(true, true);
            s.defaults.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
        }
        {
            ShownState& s = add(true, true);
            s.defaults.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
            // The use is kept in the state: dropping the returned object would end it before the
            // picture is taken.
            s.use = s.store->beginUse(*s.store->installedDirectory());
        }
        // The same kind of state as the failed download above, but here the model files are
        // present, which makes it a failed removal.
        add(true, true).store->setState(QwenModelStore::State::failed(
            QwenModelDownload::Failure(QwenModelDownload::Failure::Case::storageBusy).description()));
        add(false, false); // unavailable

        // Declared after the states, so the window and its sections are destroyed before the
        // stores they refer to.
        QWidget window;
        window.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(28);
        grid->setVerticalSpacing(22);
        for (size_t i = 0; i < states.size(); ++i) {
            auto* section = new QwenModelSettingsWidget(*states[i]->store, states[i]->defaults, alerts, &window);
            section->setFixedWidth(460);
            // Fills the grid row by row: state 5 lands in row 2, column 1.
            grid->addWidget(section, int(i / 2), int(i % 2), Qt::AlignTop);
        }
        window.show();
        window.activateWindow();
        // Index 5 is the sixth state added above, the one with a use; inserting a state before it
        // shifts this number. The use is not relied on to show at once, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return states[5]->store->isInUse(); }, 30000));
        QTest::qWait(200);
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/qwen-settings-%1.png").arg(dark ? "dark" : "light")));
    }
    QApplication::setPalette(original);
}

TEST(XvfbScreenshot, QwenModelAlerts)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette original = QApplication::palette();
    const QList<std::pair<QString, QwenModelAlert>> alerts{
        {QStringLiteral("offer"), QwenModelPrompts::firstLaunchOffer()},
        {QStringLiteral("choice-waiting"), QwenModelPrompts::recognitionChoiceAlert(true)},
        {QStringLiteral("removal"), QwenModelPrompts::removalConfirmation()},
    };
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        for (const auto& [name, alert] : alerts) {
            QImage shot;
            // Queued before runModal, which blocks until the box is closed; the timer fires inside
            // the box's own event loop.
            QTimer::singleShot(300, [&shot] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                shot = box->grab().toImage();
                // The grab comes first, since Escape closes the box.
                QTest::keyClick(box, Qt::Key_Escape);
            });
            const std::optional<int> answer = QwenModelAlertBox().runModal(alert);
            ASSERT_FALSE(shot.isNull()) << name.toStdString();
            // Escape picks the alert's Escape button.
            qsizetype escape = -1;
            // The answer is an index into the alert's buttons: if only the first is marked as
            // Escape, 0 is expected. An empty answer fails too, because the expected value always
            // holds a number.
            for (qsizetype i = 0; i < alert.buttons.size(); ++i)
                if (alert.buttons[i].isEscape)
                    escape = i;
            EXPECT_EQ(answer, std::optional<int>(int(escape))) << name.toStdString();
            EXPECT_TRUE(shot.save(screenshotFolder() +
                                  QStringLiteral("/qwen-alert-%1-%2.png").arg(name, dark ? "dark" : "light")));
        }
    }
    // The palette belongs to the whole application, so later tests in the same process would
    // otherwise inherit the dark one.
    QApplication::setPalette(original);
}
