// The real sign-in window under Xvfb: a loopback sign-in page sends the browser to the callback
// scheme and the window hands back that exact address; closing the window cancels; and the
// teacher's sign-in from the account pane and from the Account menu.
#include "Zervikon/Account/WebSignInDialog.h"

#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/Appearance.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/ui/AppFixture.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Drives the sign-in window with the real WebEngine, first on its own and then through the app's
// account pane and Account menu. This check returns why the window cannot run here, or none; the
// dialog test and the fixture both skip on a reason, as neither an X server nor the helper process
// can be taken for granted. The pages come from loopback servers, and the tests wait with qWaitFor
// or awaitFuture while the browser loads them. The account test signs out between its two
// sign-ins, because a sign-in with a token in use opens no browser.
std::optional<std::string> webSignInCannotStart()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X server (run through under-xvfb.sh)";
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    if (!QFileInfo(helper).isExecutable())
        return "the WebEngine helper process is not installed";
    return std::nullopt;
}

TEST(XvfbWebEngine, TheSignInWindowHandsBackTheExactCallback)
{
    if (const auto reason = webSignInCannotStart())
        GTEST_SKIP() << *reason;
    // The state mixes upper and lower case, a digit, a dash and an underscore, so a change of case
    // or a re-encoding on the way back would show in the comparison.
    const QString callback = "eu.velmora.zervikon:/oauth/callback?state=Zq0-_state&code=" + QString(64, u'e');
    test::LoopbackHttpServer site;
    site.serve("/signin", {200, "text/html; charset=utf-8",
                           "<!doctype html><title>Aanmelden</title><p>Aanmelden…</p><script>"
                           "setTimeout(function(){ location.href = '" + callback.toUtf8() + "'; }, 200);</script>"});
    site.serve("/wait", {200, "text/html; charset=utf-8", "<!doctype html><title>Wacht</title><p>Wacht</p>"});

    // Declared outside the two blocks, so the parent outlives both dialogs.
    QWidget anchor;
    anchor.resize(700, 700);
    anchor.show();
    {
        WebSignInDialog browser(&anchor);
        const QFuture<QUrl> result = browser.authenticate(QUrl(site.origin().toString() + "/signin"), "eu.velmora.zervikon");
        ASSERT_TRUE(browser.window());
        EXPECT_EQ(browser.window()->windowTitle(), "Aanmelden bij Zervikon");
        const QUrl answered = test::awaitFuture(result, 60);
        EXPECT_EQ(answered.toString(QUrl::FullyEncoded), callback);
        EXPECT_EQ(site.count("/signin"), 1);
    }
    {
        WebSignInDialog browser(&anchor);
        const QFuture<QUrl> result = browser.authenticate(QUrl(site.origin().toString() + "/wait"), "eu.velmora.zervikon");
        // Closing waits until the server has seen the request, so it is a running sign-in that
        // gets cancelled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return site.count("/wait") == 1; }, 30000));
        browser.window()->close();
        EXPECT_THROW(test::awaitFuture(result, 10), WebAuthenticationCancelled);
    }
}

} // namespace
} // namespace zv

// The teacher signs in with the real sign-in window, once from the account pane of the settings
// window and once from the Account menu, against the loopback account server: its sign-in page
// sends the browser to the callback, and the account ends signed in both times.
namespace zv {
namespace {

using test::LoopbackAccountServer;

class XvfbWebEngineAccount : public test::AppFixture {
protected:
    void SetUp() override
    {
        if (const auto reason = webSignInCannotStart())
            GTEST_SKIP() << *reason;
        test::AppFixture::SetUp();
        server.serveMemberSignIn();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too. The base SetUp has not run then,
        // and there is no app to take down.
        if (app)
            test::AppFixture::TearDown();
    }

    // Asks for both conditions because the checks after it need a finished flow, not just a
    // session. Gives false when 60 seconds pass without that.
    bool signedIn() { return QTest::qWaitFor([&] { return app->account().isSignedIn() && !app->account().isBusy(); }, 60000); }

    // One server for both sign-ins, so signInPages runs on from 1 to 2.
    LoopbackAccountServer server;
};

TEST_F(XvfbWebEngineAccount, SignsInFromThePaneAndFromTheMenu)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    ASSERT_TRUE(m);
    m->refresh();
    ZervikonAccount& account = app->account();
    ASSERT_TRUE(account.memberBroker());

    // From the pane: "Accountinstellingen…", then "Inloggen…".
    m->action("accountSettings")->trigger();
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.isBusy() && settings->content(); }, 10000));
    QPushButton* signIn = settings->content()->findChild<QPushButton*>("Inloggen…");
    ASSERT_TRUE(signIn && signIn->isVisible() && signIn->isEnabled());
    signIn->click();
    ASSERT_TRUE(signedIn()) << "notice: " << (account.notice() ? text(*account.notice()).toStdString() : "none");
    EXPECT_EQ(server.signInPages, 1);
    EXPECT_EQ(account.accountEmail(), QString("docent@school.example"));
    // The label is looked up again on each pass, as it may not exist until the quota has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* remaining = settings->content()->findChild<QLabel*>("quota-remaining");
        return remaining && remaining->isVisible();
    }, 10000));
    QTest::qWait(200);
    // The sign-in button stays in the window and is only hidden, which is why it can still be
    // found here.
    EXPECT_FALSE(settings->content()->findChild<QPushButton*>("Inloggen…")->isVisible());
    EXPECT_TRUE(settings->content()->findChild<QPushButton*>("Log uit")->isVisible());
    const QString shot = test::screenshotFolder() + "/settings-account-signed-in-from-the-pane.png";
    EXPECT_TRUE(settings->grab().save(shot)) << shot.toStdString();

    settings->content()->findChild<QPushButton*>("Log uit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.hasStoredSession() && !account.isBusy(); }, 10000));
    settings->close();

    // From the Account menu, over the project window.
    w->window()->activateWindow();
    // The account has changed since the first refresh, so the menu is brought up to date before
    // signIn is checked.
    m->refresh();
    ASSERT_TRUE(m->action("signIn")->isEnabled());
    m->action("signIn")->trigger();
    ASSERT_TRUE(signedIn()) << "notice: " << (account.notice() ? text(*account.notice()).toStdString() : "none");
    EXPECT_EQ(server.signInPages, 2);
    EXPECT_FALSE(account.notice());
    // A closed window may still be listed as a top-level widget, hence the test for visibility
    // beside the name.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->objectName() == "web-sign-in" && window->isVisible()) << "the sign-in window stays open";
}

} // namespace
} // namespace zv
