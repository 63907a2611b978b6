// The browser configurations, the sign-in check's navigation policy and the session's decisions
// on navigations, popups, downloads and closing.
#include "Zervikon/SchoolService/SomtodayBrowserConfiguration.h"

#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/SomtodayFixtures.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Decision = SomtodayAuthenticationPilotPolicy::Decision;
using SomtodayAuthenticationPilotPolicy::decide;

// Expects an origin without a trailing slash, because the path brings its own leading one.
QUrl at(const QString& origin, const char* path = "/") { return QUrl(origin + QString::fromLatin1(path)); }
// Drops the scheme, so a test can rebuild a known host with another scheme, a port or a user name.
QString hostOf(const QString& origin) { return QUrl(origin).host(); }

TEST(SomtodayNavigation, OriginOf)
{
    const QList<std::pair<const char*, std::optional<QString>>> cases{
        {"https://Example.NL/pad?q=1#f", "https://example.nl"},
        {"HTTP://example.nl:8080/", "http://example.nl:8080"},
        {"https://example.nl:443/", "https://example.nl:443"},
        {"ftp://example.nl/", std::nullopt},
        {"about:blank", std::nullopt},
        {"mailto:a@example.nl", std::nullopt},
        {"/relative", std::nullopt},
    };
    for (const auto& [text, origin] : cases)
        EXPECT_EQ(SomtodayBrowserConfiguration::origin(QUrl(QString::fromLatin1(text))), origin) << text;
}

TEST(SomtodayNavigation, PilotPolicyTable)
{
    const SomtodayPilotOrigins& route = SomtodayPilotOrigins::build();
    EXPECT_EQ(SomtodayAuthenticationPilotPolicy::origins().size(), 7);
    // The flag is the only history the policy receives: whether the identity provider has been
    // visited earlier in this session.
    struct Case {
        QString url;
        bool afterIdentityProvider;
        Decision decision;
    };
    // Read the rows in pairs. Home and the tenants are allowed at first but mean "stop" after the
    // identity provider, since coming back there shows that signing in is over. Login and the
    // identity provider stay allowed, so a sign-in in several steps can go on. The teacher
    // environment stops the check either way. A blocked result carries the origin, or nothing when
    // the address has none. The row with a user name is blocked although its origin is on the
    // route, and the reported origin leaves the user name out.
    const QList<Case> cases{
        {"about:blank", false, Decision::allow()},
        {"about:srcdoc", false, Decision::blocked({})},
        {"javascript:alert(1)", false, Decision::blocked({})},
        {"data:text/html,hoi", false, Decision::blocked({})},
        {at(route.home).toString(), false, Decision::allow()},
        {at(route.login, "/login?x=1").toString(), false, Decision::allow()},
        {at(route.tenants[0]).toString(), false, Decision::allow()},
        {at(route.tenants[2]).toString(), false, Decision::allow()},
        {at(route.identityProvider, "/common/oauth2").toString(), false, Decision::allow()},
        {at(route.teacherEnvironment).toString(), false, Decision::stopBeforeResults()},
        {at(route.teacherEnvironment).toString(), true, Decision::stopBeforeResults()},
        {at(route.login).toString(), true, Decision::allow()},
        {at(route.identityProvider).toString(), true, Decision::allow()},
        {at(route.home).toString(), true, Decision::stopBeforeResults()},
        {at(route.tenants[1]).toString(), true, Decision::stopBeforeResults()},
        {"http://" + hostOf(route.home) + "/", false, Decision::blocked("http://" + hostOf(route.home))},
        {"https://" + hostOf(route.home) + ":443/", false, Decision::blocked("https://" + hostOf(route.home) + ":443")},
        {"https://leraar@" + hostOf(route.login) + "/", false, Decision::blocked(route.login)},
        {"https://elders.example/", false, Decision::blocked("https://elders.example")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide(QUrl(c.url), c.afterIdentityProvider), c.decision) << c.url.toStdString();
}

TEST(SomtodayNavigation, ConfigurationsAndTheirRules)
{
    const SomtodayBrowserConfiguration& pilot = SomtodayBrowserConfiguration::kzwAuthenticationPilot();
    EXPECT_TRUE(pilot.isAuthenticationPilot);
    EXPECT_FALSE(pilot.isSyntheticFixture);
    EXPECT_EQ(pilot.navigationOrigins, SomtodayAuthenticationPilotPolicy::origins());
    EXPECT_EQ(pilot.resultsURL, QUrl(SomtodayPilotOrigins::build().home));
    // There is no verified school configuration to hand out, so callers must cope with an empty
    // result.
    EXPECT_FALSE(SomtodayBrowserConfiguration::verifiedSchoolConfiguration());
    EXPECT_TRUE(pilot.allowsNavigation(QUrl("about:blank")));
    // Only the scheme differs from the home page, which is enough to refuse it.
    EXPECT_FALSE(pilot.allowsNavigation(QUrl("http://" + hostOf(SomtodayPilotOrigins::build().home) + "/")));

    for (const char* refused : {"https://127.0.0.1:8080/grades", "http://localhost:8080/grades", "http://127.0.0.1/grades",
                                "http://127.0.0.1:8080/grades?x=1", "http://127.0.0.1:8080/grades#top",
                                "http://a:b@127.0.0.1:8080/grades", "http://[::1]:8080/grades"})
        EXPECT_FALSE(SomtodayBrowserConfiguration::syntheticFixture(QUrl(refused))) << refused;
    const auto fixture = SomtodayBrowserConfiguration::syntheticFixture(QUrl("http://127.0.0.1:8080/grades"));
    ASSERT_TRUE(fixture);
    EXPECT_TRUE(fixture->isSyntheticFixture);
    EXPECT_FALSE(fixture->isAuthenticationPilot);
    EXPECT_EQ(fixture->navigationOrigins, QSet<QString>{"http://127.0.0.1:8080"});
    // Navigation is judged by origin, so another path on the same server passes while another port
    // or scheme does not. User information in the address is refused even when the origin matches.
    EXPECT_TRUE(fixture->allowsNavigation(QUrl("http://127.0.0.1:8080/other")));
    EXPECT_FALSE(fixture->allowsNavigation(QUrl("http://127.0.0.1:8081/grades")));
    EXPECT_FALSE(fixture->allowsNavigation(QUrl("https://127.0.0.1:8080/grades")));
    EXPECT_FALSE(fixture->allowsNavigation(QUrl("http://u@127.0.0.1:8080/grades")));
    EXPECT_FALSE(fixture->allowsNavigation(QUrl("file:///etc/passwd")));

    // The adapter's rule is narrower than the one for navigation. The path must be the configured
    // one and the flag must be true; "/other" may be visited, but no script may run there. A query
    // is ignored.
    EXPECT_TRUE(fixture->allowsAdapter(QUrl("http://127.0.0.1:8080/grades?week=2"), true));
    EXPECT_FALSE(fixture->allowsAdapter(QUrl("http://127.0.0.1:8080/grades"), false));
    EXPECT_FALSE(fixture->allowsAdapter(QUrl("http://127.0.0.1:8080/other"), true));
    EXPECT_FALSE(fixture->allowsAdapter(QUrl("http://u:p@127.0.0.1:8080/grades"), true));
}

TEST(SomtodayNavigation, SessionDecisionsTable)
{
    const SomtodayBrowserConfiguration& pilot = SomtodayBrowserConfiguration::kzwAuthenticationPilot();
    const auto fixture = *SomtodayBrowserConfiguration::syntheticFixture(QUrl("http://127.0.0.1:8080/grades"));
    const SomtodayPilotOrigins& route = SomtodayPilotOrigins::build();
    // The configuration is held by reference, so pilot and fixture must outlive the table. The
    // verdict comes last and therefore every row has to write out all three flags.
    struct Case {
        const char* name;
        const SomtodayBrowserConfiguration& configuration;
        QUrl url;
        bool download = false;
        bool closed = false;
        bool visited = false;
        SomtodayNavigationVerdict verdict;
    };
    // The verdict's first value tells whether the navigation may go on, the second holds a policy
    // decision to report, and the third is true only for the identity provider. A download, a
    // closed session and an empty address are refused silently, without a decision. The last row
    // is silent too, because the pilot's policy doesn't apply to the fixture configuration.
    const QList<Case> cases{
        {"the home page", pilot, at(route.home), false, false, false, {true, std::nullopt, false}},
        {"the identity provider", pilot, at(route.identityProvider), false, false, false, {true, std::nullopt, true}},
        {"a download of an allowed page", pilot, at(route.login), true, false, false, {false, std::nullopt, false}},
        {"a closed session", pilot, at(route.login), false, true, false, {false, std::nullopt, false}},
        {"a tenant after the identity provider", pilot, at(route.tenants[0]), false, false, true,
         {false, Decision::stopBeforeResults(), false}},
        {"another scheme", pilot, QUrl("ftp://files.example/"), false, false, false, {false, Decision::blocked({}), false}},
        {"no address", pilot, QUrl(), false, false, false, {false, std::nullopt, false}},
        {"the fixture page", fixture, QUrl("http://127.0.0.1:8080/grades"), false, false, false, {true, std::nullopt, false}},
        {"outside the fixture, no pilot stop", fixture, QUrl("https://elders.example/"), false, false, false,
         {false, std::nullopt, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SomtodayNavigation::decide(c.configuration, c.url, c.download, c.closed, c.visited), c.verdict) << c.name;

    // An empty address is accepted for a popup, although a navigation to one is refused. Either
    // flag on its own turns that same popup down, as the last two checks show.
    EXPECT_TRUE(SomtodayNavigation::allowsPopup(pilot, QUrl(), false, false));
    EXPECT_TRUE(SomtodayNavigation::allowsPopup(pilot, at(route.identityProvider), false, false));
    EXPECT_FALSE(SomtodayNavigation::allowsPopup(pilot, QUrl("https://elders.example/"), false, false));
    EXPECT_FALSE(SomtodayNavigation::allowsPopup(pilot, QUrl(), true, false));
    EXPECT_FALSE(SomtodayNavigation::allowsPopup(pilot, QUrl(), false, true));
}

TEST(SomtodayNavigation, SessionRemembersTheIdentityProviderAndClosesOnce)
{
    const SomtodayPilotOrigins& route = SomtodayPilotOrigins::build();
    test::FakeBrowserSession session(SomtodayBrowserConfiguration::kzwAuthenticationPilot());
    QList<Decision> stops;
    session.onPilotStopped = [&](Decision d) { stops.append(d); };
    int failures = 0;
    session.onPilotLoadingFailed = [&] { ++failures; };

    session.open();
    EXPECT_EQ(session.loads, QList<QUrl>{QUrl(route.home)});
    // Allowed only because the identity provider has not been visited yet. The next decision sets
    // that memory, so the order of these calls matters.
    EXPECT_TRUE(session.decideNavigation(at(route.tenants[1]), false));
    EXPECT_TRUE(session.decideNavigation(at(route.identityProvider), false));
    EXPECT_TRUE(session.visitedIdentityProvider());
    EXPECT_TRUE(session.decideNavigation(at(route.login), false));
    // This is the address that open() loaded. After the identity provider it no longer passes but
    // stops the check.
    EXPECT_FALSE(session.decideNavigation(at(route.home), false));
    // One entry: the allowed navigations before it did not call the handler.
    EXPECT_EQ(stops, QList<Decision>{Decision::stopBeforeResults()});
    // With true the failure is kept quiet; with false it reaches the handler.
    session.navigationFailed(true);
    EXPECT_EQ(failures, 0);
    session.navigationFailed(false);
    EXPECT_EQ(failures, 1);

    session.close();
    // The second call must be harmless: the data is wiped once, not twice.
    session.close();
    EXPECT_EQ(session.wipes, 1);
    EXPECT_FALSE(session.decideNavigation(at(route.login), false));
    // A failure that arrives after closing is dropped, so the count stays at 1.
    session.navigationFailed(false);
    EXPECT_EQ(failures, 1);
    try {
        session.open();
        ADD_FAILURE() << "opened after close";
    } catch (const SomtodayTransferError& e) {
        EXPECT_EQ(e.errorCase(), SomtodayTransferError::Case::unknownPage);
    }
    // A session made without a view throws from open() before any load is recorded.
    test::FakeBrowserSession withoutView(SomtodayBrowserConfiguration::kzwAuthenticationPilot(), false);
    EXPECT_THROW(withoutView.open(), SomtodayTransferError);
    EXPECT_TRUE(withoutView.loads.isEmpty());
}

} // namespace
} // namespace zv
