// The account pane of the settings window against the loopback account server: signed out,
// signing in, signed in with the quota, in maintenance and signed out again; and its screenshots
// in light and dark appearance under Xvfb.
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Settings/AutomaticGradingSettings.h"
#include "tests/support/Appearance.h"
#include "tests/support/OnlineFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::LoopbackAccountServer;
using test::LoopbackHttpsServer;
using Reply = LoopbackHttpsServer::Reply;

// A browser that waits until the test lets the sign-in page answer. The pane owns it, as it owns
// its sign-in window: the test only looks at it.
class WaitingBrowser final : public WebAuthenticator {
public:
    // Keeps the state value from the sign-in address, which the callback has to echo, and returns
    // a future that stays open until answer() is called. The account therefore remains busy for as
    // long as the test wants.
    QFuture<QUrl> authenticate(const QUrl& url, const QString&) override
    {
        state = QUrlQuery(url).queryItemValue("state");
        promise.start();
        return promise.future();
    }
    // Ends the sign-in as the browser would, with a callback address that carries the kept state
    // and a code of 64 letters. Call it after authenticate(), which starts the promise and fills
    // the state.
    void answer()
    {
        promise.addResult(QUrl("eu.velmora.zervikon:/oauth/callback?state=" + state + "&code=" + QString(64, u'c')));
        promise.finish();
    }
    QString state;
    QPromise<QUrl> promise;
};

// One account pane in its own window, wired to a loopback server that plays both the owner and the
// member side. The members are destroyed in reverse order: the window with its form goes before
// the account the form was created with, and the account goes before the server and the keychain.
class PaneRun {
public:
    PaneRun()
    {
        server.serveMemberSignIn();
        account = std::make_unique<ZervikonAccount>(
            AccountBroker(server.ownerIssuer(), AccountBroker::productionCallback(), "zervikon-macos"),
            AccountTokenVault::keychain("test.pane-primary"),
            AccountBroker(server.issuer(), AccountBroker::productionCallback(), "zervikon-macos"),
            AccountTokenVault::keychain("test.pane-member"));
        AutomaticGradingSettings::Environment env;
        env.locale = QLocale(QLocale::Dutch, QLocale::Netherlands);
        // Addresses the pane wants to open are recorded here, so the test can compare them without
        // starting a browser.
        env.openURL = [this](const QUrl& url) { opened.append(url); };
        env.webAuthenticationSession = [this](QWidget*) {
            auto made = std::make_shared<WaitingBrowser>();
            // Only a weak pointer is kept. If the test held a strong one, it would hide a pane
            // that lets go of its browser too early.
            browser = made;
            return made;
        };
        window.setWindowTitle("Account");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The height callback writes into a member that starts at 0, so a positive height shows
        // that the form has reported its layout. The form gets the window as its parent.
        form = AutomaticGradingSettings::create(*account, [this](double h) { height = h; }, env, &window);
        layout->addWidget(form);
        window.resize(620, 420);
        window.show();
    }

    template<class W>
    W* find(const QString& name) const
    {
        // A null result means that no widget of this type has that object name; shown() turns that
        // into false, while the direct uses below rely on the widget being there.
        return form->findChild<W*>(name);
    }
    QPushButton* button(const QString& title) const { return find<QPushButton>(title); }
    // Asks about visibility relative to the window, so a hidden section also hides the widgets
    // inside it.
    bool shown(QWidget* w) const { return w && w->isVisibleTo(&window); }
    QString footer() const { return form->sections().first()->footer(); }

    test::MemoryKeychain keychain;
    LoopbackAccountServer server;
    std::unique_ptr<ZervikonAccount> account;
    std::weak_ptr<WaitingBrowser> browser;
    QList<QUrl> opened;
    QWidget window;
    SettingsForm* form = nullptr;
    double height = 0;
};

// The pane through a sign-in; `snap` takes a screenshot at each state.
void runPane(const std::function<void(QWidget&, const QString&)>& snap)
{
    // Each call builds a fresh server, account and window. A failed ASSERT returns from this
    // function only, so a caller's loop and its clean-up still run.
    PaneRun run;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.account->isBusy() && run.height > 0; }, 10000));
    QTest::qWait(50);

    // Signed out.
    EXPECT_EQ(run.find<QLabel>("account-email")->isVisibleTo(&run.window), false);
    EXPECT_TRUE(run.shown(run.button("Inloggen…")));
    EXPECT_FALSE(run.shown(run.button("Log uit")));
    EXPECT_FALSE(run.shown(run.button("Status opnieuw controleren")));
    EXPECT_EQ(run.footer(), "Meld aan met je Zervikon-account.");
    EXPECT_FALSE(run.form->sections().last()->isVisibleTo(&run.window));
    snap(run.window, "signed-out");

    // Signing in: the browser is open, the pane shows the account at work.
    run.button("Inloggen…")->click();
    // A live browser alone is not enough: its state is filled in authenticate(), and answer()
    // needs that value for the callback address.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.browser.expired() && !run.browser.lock()->state.isEmpty(); }, 10000));
    EXPECT_TRUE(run.account->isBusy());
    EXPECT_FALSE(run.button("Inloggen…")->isEnabled());
    EXPECT_EQ(disabledReason(run.button("Inloggen…")), "Account wordt gecontroleerd");
    snap(run.window, "signing-in");

    // Signed in, with the quota.
    // The browser still waits for the teacher while the account works.
    QTest::qWait(50);
    // The account must still be waiting after the event loop has run for a while. An expired
    // pointer means the pane dropped its browser, and the lock() below would then give null.
    ASSERT_FALSE(run.browser.expired()) << "the sign-in window went before the sign-in ended";
    EXPECT_TRUE(run.account->isBusy());
    run.browser.lock()->answer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.account->isSignedIn() && !run.account->isBusy(); }, 10000));
    // Being signed in and having the quota are separate moments, so the quota label gets its own
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.shown(run.find<QLabel>("quota-remaining")); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(run.find<QLabel>("account-email")->text(), "docent@school.example");
    EXPECT_TRUE(run.shown(run.button("Log uit")));
    EXPECT_TRUE(run.shown(run.button("Account verwijderen…")));
    EXPECT_FALSE(run.shown(run.button("Inloggen…")));
    EXPECT_EQ(run.footer(), "");
    EXPECT_EQ(run.find<QLabel>("quota-remaining")->text(), "937.500");
    EXPECT_EQ(run.find<QLabel>("quota-limit")->text(), "1.250.000");
    // The bar counts in thousandths: 937500 / 1250000 = 0.75, which gives a value of 750 and the
    // text 75%.
    EXPECT_EQ(run.find<QProgressBar>("quota-bar")->value(), 750);
    EXPECT_EQ(run.find<QProgressBar>("quota-bar")->format(), "75%");
    snap(run.window, "signed-in");

    run.button("Account verwijderen…")->click();
    EXPECT_EQ(run.opened, QList<QUrl>{ZervikonAccount::deletionURL()});

    // "Ververs quotum" reloads as a maintenance probe.
    const qsizetype before = run.server.server.requests().size();
    run.button("Ververs quotum")->click();
    // The new request shows that the reload began and the enabled button that it ended. Waiting
    // for the button alone could pass before anything was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.server.server.requests().size() > before && run.button("Ververs quotum")->isEnabled(); }, 10000));

    // Maintenance of the account functions.
    net::HttpAnswer maintenance;
    maintenance.status = 503;
    maintenance.headers = {{"X-Tavro-Maintenance", "active"}, {"Retry-After", "600"}};
    try {
        // Feeds the maintenance answer straight into the shared state, without a request. handle()
        // may report it by throwing the notice; the catch stays empty because the test looks at
        // the stored state. That state is shared by the whole process, and the retry further down
        // clears it again, so a later run starts without a notice.
        OnlineMaintenanceState::shared().handle(maintenance, OnlineMaintenanceScope::account, std::nullopt);
    } catch (const OnlineMaintenanceNotice&) {
    }
    QTest::qWait(50);
    EXPECT_TRUE(run.shown(run.button("Status opnieuw controleren")));
    EXPECT_FALSE(run.button("Log uit")->isEnabled());
    EXPECT_EQ(disabledReason(run.button("Log uit")),
              "De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud.");
    snap(run.window, "maintenance");

    // The retry probes; the service answers again and the notice goes.
    run.button("Status opnieuw controleren")->click();
    // First the shared notice goes, then the pane follows it; the two waits tell which of these
    // steps stalled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OnlineMaintenanceState::shared().notice(OnlineMaintenanceScope::account); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.button("Log uit")->isEnabled(); }, 10000));
    EXPECT_FALSE(run.shown(run.button("Status opnieuw controleren")));

    run.button("Log uit")->click();
    // Both conditions are needed: the stored session may be gone while the account is still
    // finishing the sign-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.account->hasStoredSession() && !run.account->isBusy(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(run.footer(), "Je bent uitgelogd.");
    EXPECT_TRUE(run.shown(run.button("Inloggen…")));
    EXPECT_FALSE(run.form->sections().last()->isVisibleTo(&run.window));
}

TEST(AccountPane, SignInQuotaMaintenanceAndSignOut)
{
    // The same walk as for the screenshots, with a snapshot function that does nothing, so the
    // checks also run without an X server.
    runPane([](QWidget&, const QString&) {});
}

TEST(AccountPane, WithoutAnAccountServiceThereAreNoButtonsAndNoRefresh)
{
    test::MemoryKeychain keychain;
    // Neither brokers nor vaults are given, which is the state the pane describes as still in
    // preparation.
    ZervikonAccount account(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    SettingsForm* form = AutomaticGradingSettings::create(account, {}, {}, &window);
    layout->addWidget(form);
    window.show();
    QTest::qWait(50);
    EXPECT_FALSE(account.isBusy());
    EXPECT_EQ(form->sections().first()->footer(), "De accountkoppeling met Zervikon is in voorbereiding.");
    // Rejects a visible button unless it is the quota refresh; the last section is then checked as
    // a whole.
    for (QPushButton* b : form->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isVisibleTo(&window) && b->text() != "Ververs quotum") << b->text().toStdString();
    EXPECT_FALSE(form->sections().last()->isVisibleTo(&window));
}

TEST(XvfbScreenshot, AccountPaneLightAndDark)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    // The palette belongs to the whole application, so it is kept here and put back after the loop
    // for the tests that follow.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? test::darkPalette() : test::lightPalette());
        // The palette is set before this call, and runPane builds a new window each time, so the
        // pane is created in the right colours.
        runPane([dark](QWidget& window, const QString& step) {
            QTest::qWait(120);
            // The step and the appearance together form the name, for example
            // settings-account-signed-in-dark.png, so the two runs don't overwrite each other.
            const QString path = test::screenshotFolder() + "/settings-account-" + step + (dark ? "-dark" : "-light") + ".png";
            EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
        });
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace zv
