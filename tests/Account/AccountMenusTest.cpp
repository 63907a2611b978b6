// The account and the updates as the teacher reaches them in the running app, against loopback
// servers: a stored session verified when the app comes forward and signed out from the Account
// menu; maintenance told in the account pane until "Status opnieuw controleren"; "Zoek naar
// updates…" over a signed feed, ending in a verified archive, with the usage statistics sent only
// from within a check and only while the teacher shares them.
#include "Zervikon/Updates/UsageStatisticsReporter.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Updates/ZervikonUpdater.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Chrome/SettingsControls.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/UpdateFixtures.h"
#include "tests/ui/AppFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::LoopbackAccountServer;
using test::LoopbackHttpsServer;

// The member's token in the keychain of a plain build.
const QString memberItem = QStringLiteral("eu.velmora.zervikon.account-member/session");

// The visible items of a menu of the window's menu bar, as the teacher sees it when it opens.
QStringList openMenu(QWidget* page, const QString& title)
{
    QMenu* menu = nullptr;
    for (QAction* a : WindowTabHost::hostOf(page)->menuBar()->actions())
        if (a->text() == title)
            menu = a->menu();
    if (!menu)
        return {};
    menu->popup(QPoint(0, 0));
    QStringList items;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    menu->hide();
    return items;
}

QPushButton* paneButton(const QString& title)
{
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    return settings && settings->content() ? settings->content()->findChild<QPushButton*>(title) : nullptr;
}

QString accountFooter()
{
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    return settings->content()->sections().first()->footer();
}

class AppAccount : public test::AppFixture {
protected:
    void SetUp() override
    {
        server.serveMemberSignIn();
        keychain.setItem(memberItem.section(u'/', 0, 0), QStringLiteral("session"),
                         LoopbackAccountServer::memberToken('a').toUtf8());
        test::AppFixture::SetUp();
    }
    // The account's running action has ended.
    bool settled() { return QTest::qWaitFor([&] { return !app->account().isBusy(); }, 20000); }
    // The app launched with a project window, once the stored session is verified (nothing when
    // it is not).
    ProjectMainWindow* launchSignedIn()
    {
        app->launch();
        ProjectMainWindow* w = open(projectFile("a.zervik"));
        const auto verified = [&] { return app->account().isSignedIn() && !app->account().isBusy(); };
        return w && QTest::qWaitFor(verified, 20000) ? w : nullptr;
    }

    LoopbackAccountServer server;
    const QStringList signedOutMenu{"Niet aangemeld", "-", "Inloggen…", "Account beheren…", "Accountinstellingen…"};
};

TEST_F(AppAccount, AStoredSessionIsVerifiedWhenTheAppComesForwardAndTheMenuSignsOut)
{
    // The stored token is verified once: at the launch, or when the window brought the app forward.
    ProjectMainWindow* w = launchSignedIn();
    ASSERT_TRUE(w);
    ZervikonAccount& account = app->account();
    EXPECT_EQ(server.requests("app-session"), 1);
    EXPECT_EQ(openMenu(w, "Account"), (QStringList{"Aangemeld (docent@school.example)", "-", "Uitloggen",
                                                   "Account beheren…", "Accountinstellingen…"}));

    // The desktop brings the app forward again (neither test platform reports that by itself):
    // the session is checked once more.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("app-session") == 2 && !account.isBusy(); }, 20000));
    EXPECT_TRUE(account.isSignedIn());

    // "Uitloggen": the server revokes the token, the keychain forgets it, the menu offers a sign-in.
    menus(w)->action("signOut")->trigger();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(account.hasStoredSession());
    EXPECT_EQ(server.requests("app-revoke"), 1);
    EXPECT_FALSE(keychain.items().contains(memberItem));
    EXPECT_EQ(openMenu(w, "Account"), signedOutMenu);
    menus(w)->action("accountSettings")->trigger();
    ASSERT_TRUE(paneButton("Inloggen…"));
    EXPECT_EQ(accountFooter(), "Je bent uitgelogd.");
    EXPECT_TRUE(paneButton("Inloggen…")->isVisible());
    EXPECT_FALSE(paneButton("Log uit")->isVisible());
}

// The session was revoked elsewhere: when the app comes forward the server refuses the stored
// token, which the keychain then forgets; the menu offers a sign-in and the pane says why.
TEST_F(AppAccount, ASessionRefusedWhenTheAppComesForwardIsForgottenAndThePaneSaysWhy)
{
    ProjectMainWindow* w = launchSignedIn();
    ASSERT_TRUE(w);
    ZervikonAccount& account = app->account();
    const int checks = server.requests("app-session");

    server.refusesSessions = true;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.requests("app-session") == checks + 1 && !account.isBusy(); }, 20000));
    EXPECT_FALSE(account.isSignedIn());
    EXPECT_FALSE(account.hasStoredSession());
    EXPECT_FALSE(keychain.items().contains(memberItem));
    EXPECT_EQ(server.requests("app-revoke"), 0);
    EXPECT_EQ(openMenu(w, "Account"), signedOutMenu);
    menus(w)->action("accountSettings")->trigger();
    ASSERT_TRUE(paneButton("Inloggen…"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(accountFooter(), "De sessie is verlopen of ingetrokken. Meld je opnieuw aan.");
    EXPECT_TRUE(paneButton("Inloggen…")->isVisible());
    EXPECT_TRUE(paneButton("Inloggen…")->isEnabled());
    // Nothing is stored any more: coming forward again asks the server nothing.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.requests("app-session"), checks + 1);
    ZervikonSettingsWindow::existing()->close();
}

TEST_F(AppAccount, MaintenanceIsToldInTheAccountPaneUntilTheStatusIsCheckedAgain)
{
    const QString notice =
        "De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud. Je sessie en je lokale werk blijven behouden.";
    server.maintenance = true;
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    ZervikonAccount& account = app->account();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("app-session") == 1 && !account.isBusy(); }, 20000));
    ASSERT_TRUE(account.notice());
    EXPECT_EQ(*account.notice(), AccountNotice::maintenance);
    EXPECT_TRUE(account.hasStoredSession());
    EXPECT_FALSE(account.isSignedIn());

    // "Uitloggen" while the account functions are down asks nothing of the server and keeps the
    // session.
    menus(w)->action("signOut")->trigger();
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.requests("app-revoke"), 0);
    EXPECT_TRUE(account.hasStoredSession());
    EXPECT_TRUE(keychain.items().contains(memberItem));

    menus(w)->action("accountSettings")->trigger();
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(settings->pane(), ZervikonSettingsWindow::Pane::account);
    ASSERT_TRUE(paneButton("Status opnieuw controleren"));
    ASSERT_TRUE(settled());
    // The pane's own refresh is refused by the gate: the server is not asked again.
    EXPECT_EQ(server.requests("app-session"), 1);
    EXPECT_EQ(accountFooter(), notice);
    QPushButton* signOut = paneButton("Log uit");
    EXPECT_TRUE(signOut->isVisible());
    EXPECT_FALSE(signOut->isEnabled());
    EXPECT_EQ(disabledReason(signOut).value_or(""), "De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud.");
    QPushButton* retry = paneButton("Status opnieuw controleren");
    EXPECT_TRUE(retry->isVisible());
    ASSERT_TRUE(retry->isEnabled());

    // The service is back: the check asks the server as a probe, which clears the notice.
    server.maintenance = false;
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.isSignedIn() && !account.isBusy(); }, 20000));
    EXPECT_EQ(server.requests("app-session"), 2);
    EXPECT_FALSE(account.notice());
    EXPECT_FALSE(OnlineMaintenanceState::shared().notice(OnlineMaintenanceScope::account));
    QTest::qWait(50);
    EXPECT_EQ(accountFooter(), "");
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(signOut->isEnabled());
    EXPECT_EQ(openMenu(w, "Account").first(), "Aangemeld (docent@school.example)");
    // The member's cloud client asks the quota, which the pane shows.
    QLabel* remaining = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        remaining = settings->content()->findChild<QLabel*>("quota-remaining");
        return remaining && remaining->isVisible();
    }, 20000));
    EXPECT_TRUE(remaining->text().startsWith("937")) << remaining->text().toStdString();
    settings->close();
}

// The app over a build's information file with the update settings, a generated key and build
// 42, whose product server is a loopback server serving a signed feed with build 43, its archive
// and the statistics endpoint; the app's statistics reporter posts there.
class AppUpdates : public test::AppFixture {
protected:
    AppUpdates()
    {
        archiveURL = QUrl(server.issuer().toString() + "/updates/Zervikon-43.zip");
        const QByteArray feed = test::signedAppcast(keys, {{"43", archiveURL, archive, {}}});
        server.server.setHandler([this, feed](const LoopbackHttpsServer::Request& r) {
            if (r.path() == "/updates/appcast.xml")
                return LoopbackHttpsServer::Reply::ok(feed, "application/xml");
            if (r.path() == archiveURL.path())
                return LoopbackHttpsServer::Reply::ok(archive, "application/zip");
            if (r.path() == "/api/app/usage-statistics" && r.method == "POST")
                return LoopbackHttpsServer::Reply::withStatus(204);
            return LoopbackHttpsServer::Reply::withStatus(404);
        });
        ZervikonUpdater::Setup setup;
        setup.info = AppInfo(test::updateInfo(keys));
        setup.transports.tls = server.server.clientConfiguration();
        setup.transports.downloadFolder = dir.filePath("Updates");
        updates = setup;
        const QSslConfiguration tls = server.server.clientConfiguration();
        reporter = std::make_unique<UsageStatisticsReporter>(
            prefs.preferences, QUrl(server.issuer().toString() + "/api/app/usage-statistics"), [tls] {
                net::HttpSession::Options options;
                options.tls = tls;
                return std::make_shared<net::HttpSession>(options);
            });
        UsageStatisticsReporter::setSharedForTesting(reporter.get());
    }
    ~AppUpdates() override { UsageStatisticsReporter::setSharedForTesting(nullptr); }

    QList<LoopbackHttpsServer::Request> requestsFor(const QString& path) const
    {
        QList<LoopbackHttpsServer::Request> out;
        for (const LoopbackHttpsServer::Request& r : server.server.requests())
            if (r.path() == path)
                out << r;
        return out;
    }
    // The message the finished check shows; closed once read.
    QString checkMessage()
    {
        QMessageBox* box = nullptr;
        QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                    box = b;
            return box != nullptr;
        }, 20000);
        if (!box)
            return {};
        const QString text = box->windowTitle() + "|" + box->text();
        box->close();
        settle();
        return text;
    }
    SettingsSwitch* generalSwitch(const QString& name)
    {
        ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
        settings->toolbarItem(ZervikonSettingsWindow::Pane::general)->click();
        return settings->content()->findChild<SettingsSwitch*>(name);
    }

    LoopbackAccountServer server;
    test::UpdateKeys keys;
    QUrl archiveURL;
    const QByteArray archive = "PK\x03\x04 the archive of build 43";
    std::unique_ptr<UsageStatisticsReporter> reporter;
};

TEST_F(AppUpdates, TheUpdateCommandKeepsAVerifiedArchiveAndSharesStatisticsOnlyWithinACheck)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    m->refresh();
    QAction* check = m->action("updates");
    ASSERT_TRUE(check->isEnabled());
    EXPECT_EQ(check->statusTip(), "");
    QSignalSpy posted(reporter.get(), &UsageStatisticsReporter::sent);

    // "Zoek naar updates…": the feed carries the public build; the newer archive is downloaded and
    // its signature checked; nothing of the statistics goes out while they are not shared.
    check->trigger();
    m->refresh();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->statusTip(), "Er loopt al een updatecontrole of installatie.");
    const QString kept = dir.filePath("Updates/Zervikon-43.zip");
    const QString message = checkMessage();
    EXPECT_TRUE(message.startsWith("Update gedownload|Zervikon 1.43 is gedownload en de handtekening is gecontroleerd:"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(kept))) << message.toStdString();
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), archive);
    EXPECT_FALSE(QFile::exists(kept + ".part"));
    const QList<LoopbackHttpsServer::Request> feeds = requestsFor("/updates/appcast.xml");
    ASSERT_EQ(feeds.size(), 1);
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromLatin1(feeds[0].target))).queryItemValue("publicBuild"), "42");
    EXPECT_EQ(feeds[0].header("User-Agent").value_or(""), "Zervikon/42");
    m->refresh();
    EXPECT_TRUE(check->isEnabled());

    // Instellingen › Algemeen: with a controller its switch is there; sharing the statistics sends
    // nothing by itself.
    m->action("settings")->trigger();
    EXPECT_TRUE(generalSwitch("automaticUpdateChecks")->isEnabled());
    SettingsSwitch* share = generalSwitch(UsageStatisticsReporter::preferenceKey);
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isChecked());
    share->click();
    EXPECT_EQ(prefs.preferences.boolValue(UsageStatisticsReporter::preferenceKey), true);
    settle();
    EXPECT_TRUE(requestsFor("/api/app/usage-statistics").isEmpty());

    // The next check posts one observation of this week for build 42.
    check->trigger();
    EXPECT_TRUE(checkMessage().startsWith("Update gedownload|"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor("/api/app/usage-statistics").size() == 1; }, 20000));
    const LoopbackHttpsServer::Request post = requestsFor("/api/app/usage-statistics").first();
    const QJsonObject payload = QJsonDocument::fromJson(post.body).object();
    EXPECT_EQ(payload.value("schemaVersion").toInt(), 1);
    EXPECT_EQ(payload.value("publicBuild").toString(), "42");
    EXPECT_EQ(payload.value("observationSequence").toInt(), 1);
    EXPECT_EQ(payload.value("period").toString(), UsageStatisticsPeriodState::periodAt(QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(post.header("User-Agent").value_or(""), "Zervikon/42");

    // Switched off again: the week's state is gone and the next check sends nothing.
    share->click();
    EXPECT_FALSE(prefs.preferences.contains(UsageStatisticsReporter::stateKey));
    check->trigger();
    EXPECT_TRUE(checkMessage().startsWith("Update gedownload|"));
    settle();
    EXPECT_EQ(posted.count(), 1);
    EXPECT_EQ(requestsFor("/api/app/usage-statistics").size(), 1);
    EXPECT_EQ(requestsFor("/updates/appcast.xml").size(), 3);
    ZervikonSettingsWindow::existing()->close();
}

// The archive's server sends its first bytes and then nothing more: the download stalls out (its
// stall window shortened to a second), nothing of it stays in the download folder, and the
// message gives the connection's reason under the failure.
class AppUpdateStall : public AppUpdates {
protected:
    AppUpdateStall()
    {
        server.server.setHandler([this, feed = test::signedAppcast(keys, {{"43", archiveURL, archive, {}}})](
                                     const LoopbackHttpsServer::Request& r) {
            if (r.path() == "/updates/appcast.xml")
                return LoopbackHttpsServer::Reply::ok(feed, "application/xml");
            if (r.path() == archiveURL.path())
                return LoopbackHttpsServer::Reply::trickle(archive, std::chrono::hours(1), 4);
            return LoopbackHttpsServer::Reply::withStatus(404);
        });
        updates->transports.download = [](const net::DownloadRequest& request, std::stop_token stop) {
            net::DownloadRequest shorter = request;
            shorter.stallTimeout = std::chrono::seconds(1);
            return net::download(shorter, stop);
        };
    }
};

TEST_F(AppUpdateStall, AStalledArchiveLeavesNothingAndTheMessageSaysWhy)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    menus(w)->refresh();
    QAction* check = menus(w)->action("updates");
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    EXPECT_EQ(checkMessage().toStdString(), "Updatecontrole mislukt|De update kon niet worden gedownload.\n"
                                            "De verbinding liep vast: in 1 seconde kwam er te weinig binnen.");
    EXPECT_EQ(requestsFor(archiveURL.path()).size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("Updates/Zervikon-43.zip.part")));
    EXPECT_TRUE(QDir(dir.filePath("Updates")).isEmpty());
    menus(w)->refresh();
    EXPECT_TRUE(check->isEnabled());
}

} // namespace
} // namespace zv
