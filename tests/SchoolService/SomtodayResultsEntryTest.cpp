// The school-service sign-in check as the teacher reaches it: "Analyseren" in statistics mode
// offers it only to an account whose verified session carries a grant; a click opens one check
// window, whose fresh grant comes from the account server, and a second click brings the same
// window forward; a grant that has ended says so and takes the button away (the account on a
// loopback account server, the check's browser a session without a web view).
#include "Zervikon/Account/AccountBroker.h"
#include "Zervikon/Account/AccountTokenVault.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotWindow.h"
#include "tests/support/AnalysisWindow.h"
#include "tests/support/ClassResults.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/SomtodayFixtures.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::LoopbackAccountServer;
using test::LoopbackHttpsServer;
using StateCase = SomtodayAuthenticationPilotModel::State::Case;

// The check's sessions while the test runs: ones without a web view, counted.
struct CheckSessions {
    int made = 0;
    CheckSessions()
    {
        SomtodayBrowserSession::setFactoryForTesting([this](const SomtodayBrowserConfiguration& c) {
            ++made;
            return std::make_unique<test::FakeBrowserSession>(c);
        });
    }
    ~CheckSessions()
    {
        if (auto* w = SomtodayAuthenticationPilotWindow::current())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SomtodayBrowserSession::setFactoryForTesting({});
    }
};

// A member signed in on the loopback account server whose every session carries a fresh grant
// (while `granted`).
struct GrantedAccount {
    GrantedAccount()
        : account(AccountBroker(server.ownerIssuer(), AccountBroker::productionCallback(), "zervikon-macos"),
                  AccountTokenVault::keychain("test.school-primary"),
                  AccountBroker(server.issuer(), AccountBroker::productionCallback(), "zervikon-macos"),
                  AccountTokenVault::keychain("test.school-member"))
    {
        OnlineMaintenanceState::shared().resetForTesting();
        server.server.setHandler([this](const LoopbackHttpsServer::Request& r) {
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
    }

    test::MemoryKeychain keychain;
    LoopbackAccountServer server;
    std::atomic<bool> granted = true;
    ZervikonAccount account;
};

QString gradedClassTruth() { return QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"); }

TEST(SomtodayResultsEntry, TheResultsOfTheAnalysisStepOpenOneSignInCheckOnlyWithAGrant)
{
    GrantedAccount member;
    ZervikonAccount& account = member.account;
    LoopbackAccountServer& server = member.server;
    CheckSessions sessions;

    test::AnalysisWindow w(test::gradedClassFromTruth(gradedClassTruth()), AnalysisWorkspaceMode::statistics, QSize(1280, 1000),
                           &account);
    auto* check = w.window.findChild<QAbstractButton*>("results-sign-in-check");
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isVisible()) << "no verified session yet";
    ASSERT_TRUE(test::awaitFuture(account.refreshSession()));
    ASSERT_TRUE(account.hasSomtodayFeatureGrant());
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->text(), "KZW-aanmelding controleren (proef)…");
    EXPECT_EQ(check->toolTip(), "Deze proef stopt vóór de docentomgeving en voert geen cijfers in.");
    EXPECT_FALSE(w.window.findChild<QAbstractButton*>("results-somtoday")->isEnabled()) << "no command opens the transfer";

    // A click: one check window, which asks the server for a fresh grant before it opens the
    // service's home page in its own session.
    const int sessionChecks = server.server.requests().size();
    check->click();
    SomtodayAuthenticationPilotWindow* window = SomtodayAuthenticationPilotWindow::current();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Somtoday-aanmelding controleren");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::signingIn; }, 20000));
    EXPECT_EQ(server.server.requests().size(), sessionChecks + 1);
    EXPECT_EQ(sessions.made, 1);
    auto* browser = static_cast<test::FakeBrowserSession*>(window->model().browser());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->loads, QList<QUrl>{SomtodayBrowserConfiguration::kzwAuthenticationPilot().resultsURL});

    // Again while it is open: the same window and the same check.
    check->click();
    EXPECT_EQ(SomtodayAuthenticationPilotWindow::current(), window);
    EXPECT_EQ(sessions.made, 1);
    EXPECT_EQ(server.server.requests().size(), sessionChecks + 1);

    // The route reaches the teacher environment: the check stops there and wipes its session.
    browser->decideNavigation(QUrl(SomtodayPilotOrigins::build().teacherEnvironment + "/"), false);
    EXPECT_EQ(window->model().state().kind, StateCase::stopped);
    auto* title = window->findChild<QLabel*>(QStringLiteral("somtoday-panel-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Doorverwijzing naar Somtoday bereikt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::FakeBrowserSession::alive == 0; }, 5000)) << "the session stays";
    window->close();
    EXPECT_EQ(SomtodayAuthenticationPilotWindow::current(), nullptr);

    // The server stops granting while the session here still holds the grant: the window's fresh
    // check says why there is nothing to open, and the refreshed session takes the button away.
    member.granted = false;
    check->click();
    window = SomtodayAuthenticationPilotWindow::current();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::unavailable; }, 20000));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("somtoday-panel-title"))->text(), "Somtoday niet beschikbaar");
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("somtoday-panel-description"))->text(),
              "De toegang tot Somtoday kan nog niet worden gecontroleerd. Excel exporteren blijft beschikbaar.");
    EXPECT_EQ(sessions.made, 1) << "no session without a grant";
    EXPECT_FALSE(check->isVisible());
    window->close();
    member.granted = true;
    ASSERT_TRUE(test::awaitFuture(account.refreshSession()));
    ASSERT_TRUE(check->isVisible());

    // The grant ends unannounced a few minutes on: the button still shows, and a click says why
    // nothing opens, and the button goes.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(400);
    account.setClockForTesting([later] { return later; });
    ASSERT_FALSE(account.hasSomtodayFeatureGrant());
    ASSERT_TRUE(check->isVisible());
    check->click();
    EXPECT_FALSE(check->isVisible());
    EXPECT_FALSE(SomtodayAuthenticationPilotWindow::current());
    EXPECT_EQ(w.services.alerts.presented,
              QStringList{"KZW-aanmelding controleren (proef)…|De toegang tot Somtoday kon niet worden bevestigd."});
    account.setClockForTesting({});

    // A refresh whose session carries no grant hides the button too.
    ASSERT_TRUE(test::awaitFuture(account.refreshSession()));
    EXPECT_TRUE(check->isVisible());
    member.granted = false;
    ASSERT_TRUE(test::awaitFuture(account.refreshSession()));
    EXPECT_FALSE(account.hasSomtodayFeatureGrant());
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(sessions.made, 1);
}

// The check's own web view on the school service's route, served on this machine (the web engine
// of the widget tests resolves the route's hosts to a loopback server): from the results, the home
// page leads through a KZW school and the identity provider to the login host, whose next step is
// the teacher environment; the check stops before it. The tenant's cookie stays with the closed
// window: the next check arrives without it.
TEST(XvfbWebEngine, SomtodaySignInCheckFromTheResultsStopsBeforeTheTeacherEnvironment)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        GTEST_SKIP() << "run with QTWEBENGINE_DISABLE_SANDBOX=1";
    const quint16 port = test::schoolServicePort();
    if (port == 0)
        GTEST_SKIP() << "the web engine does not resolve the route here";
    LoopbackHttpsServer::Options options;
    options.preferredPort = port;
    LoopbackHttpsServer route(options);
    if (route.port() != port)
        GTEST_SKIP() << "the route's port was taken meanwhile";
    const SomtodayPilotOrigins& origins = SomtodayPilotOrigins::build();
    const auto host = [](const QString& origin) { return QUrl(origin).host().toLatin1(); };
    const QMap<QByteArray, QString> next{{host(origins.home), origins.tenants[0]},
                                         {host(origins.tenants[0]), origins.identityProvider},
                                         {host(origins.identityProvider), origins.login},
                                         {host(origins.login), origins.teacherEnvironment}};
    QMutex lock;
    QList<QByteArray> visits;
    QList<bool> tenantCookies;
    route.setHandler([&](const LoopbackHttpsServer::Request& r) {
        const QByteArray name = r.header("Host").value_or("").split(':').first();
        if (r.path() != "/" || (!next.contains(name) && name != host(origins.teacherEnvironment)))
            return LoopbackHttpsServer::Reply::withStatus(404);
        QMutexLocker locked(&lock);
        visits << name;
        if (!next.contains(name))
            return LoopbackHttpsServer::Reply::ok("<!doctype html><title>Docentomgeving</title>", "text/html; charset=utf-8");
        LoopbackHttpsServer::Reply reply = LoopbackHttpsServer::Reply::ok(
            "<!doctype html><meta http-equiv=\"refresh\" content=\"0; url=" + next.value(name).toLatin1() +
                "/\"><title>Aanmelden</title><p>Even geduld…</p>",
            "text/html; charset=utf-8");
        if (name == host(origins.tenants[0])) {
            tenantCookies << r.header("Cookie").has_value();
            reply.withHeader("Set-Cookie", "kzw-sessie=1; Secure; Path=/");
        }
        return reply;
    });

    GrantedAccount member;
    test::AnalysisWindow w(test::gradedClassFromTruth(gradedClassTruth()), AnalysisWorkspaceMode::statistics, QSize(1280, 1000),
                           &member.account);
    ASSERT_TRUE(test::awaitFuture(member.account.refreshSession()));
    auto* check = w.window.findChild<QAbstractButton*>("results-sign-in-check");
    ASSERT_TRUE(check && check->isVisible());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        check->click();
        SomtodayAuthenticationPilotWindow* window = SomtodayAuthenticationPilotWindow::current();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().browser() && window->model().browser()->webView(); }, 20000));
        const QPointer<QWidget> view = window->model().browser()->webView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::stopped; }, 60000))
            << "state " << int(window->model().state().kind);
        auto* title = window->findChild<QLabel*>(QStringLiteral("somtoday-panel-title"));
        EXPECT_EQ(title->text(), "Doorverwijzing naar Somtoday bereikt");
        EXPECT_FALSE(window->model().browser()) << "the session is closed";
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return SomtodayAuthenticationPilotWindow::current() == nullptr; }, 5000));
        // The web view goes, and its profile after it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return view.isNull();
        }, 10000));
        for (int turn = 0; turn < 3; ++turn) {
            QTest::qWait(20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QMutexLocker locked(&lock);
    const QList<QByteArray> once{host(origins.home), host(origins.tenants[0]), host(origins.identityProvider),
                                 host(origins.login)};
    EXPECT_EQ(visits, once + once) << "the teacher environment is never loaded";
    EXPECT_EQ(tenantCookies, (QList<bool>{false, false})) << "the closed check left its cookie behind";
}

} // namespace
} // namespace zv
