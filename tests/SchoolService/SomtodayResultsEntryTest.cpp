// The results view offers the sign-in check only to an account whose verified session carries a
// school-service grant, with its label and help text, and says so when the grant has ended (the
// account on a loopback account server).
#include "Zervikon/Account/AccountBroker.h"
#include "Zervikon/Account/AccountTokenVault.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ClassResults.h"
#include "tests/support/Fakes.h"
#include "tests/support/OnlineFixtures.h"

#include <QAbstractButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::LoopbackAccountServer;
using test::LoopbackHttpsServer;

TEST(SomtodayResultsEntry, TheSignInCheckIsOfferedOnlyWithAGrant)
{
    OnlineMaintenanceState::shared().resetForTesting();
    test::MemoryKeychain keychain;
    LoopbackAccountServer server;
    bool granted = true;
    server.server.setHandler([&](const LoopbackHttpsServer::Request& r) {
        QString action = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue("action");
        if (action != "app-session" || !r.header("Authorization"))
            return LoopbackHttpsServer::Reply::withStatus(401);
        QJsonObject session = LoopbackAccountServer::memberSession(server.issuer());
        if (granted)
            session["somtodayLocalEntry"] =
                test::makeGrant(LoopbackAccountServer::memberUserID(), secondsSince1970(QDateTime::currentDateTimeUtc()) - 1)
                    .toJson();
        return LoopbackAccountServer::jsonReply(session);
    });
    keychain.setItem("test.school-member", "session", LoopbackAccountServer::memberToken('a').toUtf8());
    ZervikonAccount account(AccountBroker(server.ownerIssuer(), AccountBroker::productionCallback(), "zervikon-macos"),
                            AccountTokenVault::keychain("test.school-primary"),
                            AccountBroker(server.issuer(), AccountBroker::productionCallback(), "zervikon-macos"),
                            AccountTokenVault::keychain("test.school-member"));

    MarkingDocument value;
    value.project = test::gradedClassFromTruth(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    ProjectDocument document(value);
    test::ScopedPreferences prefs;
    test::FakeAlerts alerts;
    test::ManualScheduler clock;
    ResultsView view(ResultsViewContext{.document = document,
                                        .preferences = prefs.preferences,
                                        .alerts = alerts,
                                        .clock = clock,
                                        .account = &account,
                                        .exportExcel = [] {},
                                        .copyText = [](const QString&) { return true; },
                                        .locale = QLocale(QLocale::Dutch, QLocale::Netherlands)});
    view.resize(1280, 1000);
    view.show();
    auto* check = view.findChild<QAbstractButton*>("results-sign-in-check");
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isVisible()) << "no verified session yet";
    ASSERT_TRUE(test::awaitFuture(account.refreshSession()));
    ASSERT_TRUE(account.hasSomtodayFeatureGrant());
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->text(), "KZW-aanmelding controleren (proef)…");
    EXPECT_EQ(check->toolTip(), "Deze proef stopt vóór de docentomgeving en voert geen cijfers in.");
    EXPECT_FALSE(view.findChild<QAbstractButton*>("results-somtoday")->isEnabled()) << "no command opens the transfer";

    // The grant ends unannounced a few minutes on: the button still shows, and a click says why
    // nothing opens, and the button goes.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(400);
    account.setClockForTesting([later] { return later; });
    ASSERT_FALSE(account.hasSomtodayFeatureGrant());
    ASSERT_TRUE(check->isVisible());
    check->click();
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(alerts.presented, QStringList{"KZW-aanmelding controleren (proef)…|De toegang tot Somtoday kon niet worden bevestigd."});
    account.setClockForTesting({});

    granted = false;
    ASSERT_TRUE(test::awaitFuture(account.refreshSession()));
    EXPECT_FALSE(account.hasSomtodayFeatureGrant());
    EXPECT_FALSE(check->isVisible());
}

} // namespace
} // namespace zv
