/*
 * Decides which addresses a session may visit. Addresses are reduced to an origin string and
 * compared exactly with a fixed set. In a sign-in check the pilot policy judges first and can end
 * the check; what it lets through, and every address of other sessions, must then pass the
 * configuration's own navigation rule. Apart from values built once on first use, the functions
 * keep no state: the caller passes in whether the identity provider was visited.
 */
#include "Zervikon/SchoolService/SomtodayBrowserConfiguration.h"

namespace zv {

namespace {

bool hasCredentials(const QUrl& url) { return !url.userName().isEmpty() || !url.password().isEmpty(); }

} // namespace

// Being a set, it merges settings that hold the same origin.
QSet<QString> SomtodayPilotOrigins::all() const
{
    return {home, login, teacherEnvironment, tenants[0], tenants[1], tenants[2], identityProvider};
}

// Read once from the build settings. Each must be written just as origin() writes it, in lower
// case without a trailing slash, or the exact comparisons never match.
const SomtodayPilotOrigins& SomtodayPilotOrigins::build()
{
    static const SomtodayPilotOrigins origins{
        QStringLiteral(ZERVIKON_SOMTODAY_HOME),
        QStringLiteral(ZERVIKON_SOMTODAY_LOGIN),
        QStringLiteral(ZERVIKON_SOMTODAY_TEACHER),
        {QStringLiteral(ZERVIKON_SOMTODAY_TENANT_1), QStringLiteral(ZERVIKON_SOMTODAY_TENANT_2),
         QStringLiteral(ZERVIKON_SOMTODAY_TENANT_3)},
        QStringLiteral(ZERVIKON_SOMTODAY_IDENTITY_PROVIDER),
    };
    return origins;
}

std::optional<QString> SomtodayBrowserConfiguration::origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme.isEmpty() || host.isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    QString text = scheme + QLatin1String("://") + host;
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    return text;
}

namespace SomtodayAuthenticationPilotPolicy {

const QSet<QString>& origins()
{
    static const QSet<QString> all = SomtodayPilotOrigins::build().all();
    return all;
}

// The order of the tests matters. On a route of home, tenant, identity provider and login, each
// step is allowed; a move to home after that stops the check, although the first visit to home was
// allowed.
Decision decide(const QUrl& url, bool afterIdentityProvider)
{
    // A blank page has no host and would otherwise be blocked below for lack of an origin.
    if (url.toString() == QLatin1String("about:blank"))
        return Decision::allow();
    const std::optional<QString> origin = SomtodayBrowserConfiguration::origin(url);
    // Any explicit port is refused, even 443. The decision carries the origin only, so a user name
    // or password never ends up in it.
    if (hasCredentials(url) || url.scheme() != QLatin1String("https") || url.port() != -1 || !origin)
        return Decision::blocked(origin.value_or(QString()));
    if (!origins().contains(*origin))
        return Decision::blocked(*origin);
    const SomtodayPilotOrigins& route = SomtodayPilotOrigins::build();
    // The teacher environment is one of the known origins, so reaching it counts as a stop and not
    // as a blocked route.
    if (*origin == route.teacherEnvironment)
        return Decision::stopBeforeResults();
    // Once the identity provider was visited, only it and the login origin may follow. Home or a
    // tenant then means that the sign-in is over.
    if (afterIdentityProvider && *origin != route.login && *origin != route.identityProvider)
        return Decision::stopBeforeResults();
    return Decision::allow();
}

} // namespace SomtodayAuthenticationPilotPolicy

// The values follow the field order of the struct. The last two mark this as a sign-in check and
// not a fixture.
const SomtodayBrowserConfiguration& SomtodayBrowserConfiguration::kzwAuthenticationPilot()
{
    static const SomtodayBrowserConfiguration configuration{
        QUrl(SomtodayPilotOrigins::build().home),
        SomtodayAuthenticationPilotPolicy::origins(),
        SomtodayAuthenticationPilotPolicy::origins(),
        false,
        true,
    };
    return configuration;
}

std::optional<SomtodayBrowserConfiguration> SomtodayBrowserConfiguration::syntheticFixture(const QUrl& url)
{
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") || url.port() == -1
        || hasCredentials(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const std::optional<QString> own = origin(url);
    if (!own)
        return std::nullopt;
    return SomtodayBrowserConfiguration{url, {*own}, {*own}, true, false};
}

bool SomtodayBrowserConfiguration::allowsNavigation(const QUrl& url) const
{
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    if (hasCredentials(url))
        return false;
    const std::optional<QString> own = origin(url);
    if (!own)
        return false;
    // Plain http is left to the fixture, even if an http origin were in the set.
    if (!isSyntheticFixture && url.scheme() != QLatin1String("https"))
        return false;
    return navigationOrigins.contains(*own);
}

bool SomtodayBrowserConfiguration::allowsAdapter(const QUrl& url, bool isMainFrame) const
{
    // The path must match exactly, while a differing query or fragment is accepted.
    return isMainFrame && origin(url) == origin(resultsURL) && url.path() == resultsURL.path() && !hasCredentials(url);
}

namespace SomtodayNavigation {

SomtodayNavigationVerdict decide(const SomtodayBrowserConfiguration& configuration, const QUrl& url, bool isDownload,
                                 bool sessionClosed, bool visitedIdentityProvider)
{
    SomtodayNavigationVerdict verdict;
    // The policy is asked before closure and downloads are considered, so a download from the
    // teacher environment also yields a pilot stop. An empty address skips it and is refused
    // below.
    if (configuration.isAuthenticationPilot && !url.isEmpty()) {
        const auto decision = SomtodayAuthenticationPilotPolicy::decide(url, visitedIdentityProvider);
        if (decision.kind != SomtodayAuthenticationPilotPolicy::Decision::Case::allow) {
            verdict.pilotStop = decision;
            return verdict;
        }
        verdict.visitsIdentityProvider =
            SomtodayBrowserConfiguration::origin(url) == SomtodayPilotOrigins::build().identityProvider;
    }
    verdict.allow = !sessionClosed && !isDownload && !url.isEmpty() && configuration.allowsNavigation(url);
    return verdict;
}

bool allowsPopup(const SomtodayBrowserConfiguration& configuration, const QUrl& url, bool targetsExistingFrame,
                 bool sessionClosed)
{
    if (sessionClosed || targetsExistingFrame)
        return false;
    // A page may open a window before giving it an address, so an empty one is accepted here,
    // unlike in decide().
    return url.isEmpty() || configuration.allowsNavigation(url);
}

} // namespace SomtodayNavigation

} // namespace zv
