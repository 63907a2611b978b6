#pragma once
// Which page a school-service browser session opens first and where it may navigate: the sign-in
// check against the real service and the synthetic fixture page on a loopback test server, the
// origin and address rules, and the sign-in check's stricter policy.
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace zv {

// The https origins of the sign-in route (build settings, each without a port).
struct SomtodayPilotOrigins {
    QString home;
    QString login;
    // The end point: reaching it stops the check.
    QString teacherEnvironment;
    std::array<QString, 3> tenants;
    QString identityProvider;

    QSet<QString> all() const;
    static const SomtodayPilotOrigins& build();
};

namespace SomtodayAuthenticationPilotPolicy {

struct Decision {
    enum class Case { allow, stopBeforeResults, blockedOrigin };
    Case kind = Case::allow;
    // The refused origin with `blockedOrigin`; empty when the address has no http(s) origin.
    QString origin;

    static Decision allow() { return {}; }
    static Decision stopBeforeResults() { return {Case::stopBeforeResults, {}}; }
    static Decision blocked(QString origin) { return {Case::blockedOrigin, std::move(origin)}; }
    friend bool operator==(const Decision&, const Decision&) = default;
};

// The seven origins of the sign-in route.
const QSet<QString>& origins();
Decision decide(const QUrl& url, bool afterIdentityProvider);

} // namespace SomtodayAuthenticationPilotPolicy

struct SomtodayBrowserConfiguration {
    QUrl resultsURL;
    QSet<QString> navigationOrigins;
    QSet<QString> resourceOrigins;
    // The synthetic fixture page of a local test server (plain http allowed).
    bool isSyntheticFixture = false;
    // A sign-in check: the pilot policy and its callbacks apply.
    bool isAuthenticationPilot = false;

    static const SomtodayBrowserConfiguration& kzwAuthenticationPilot();
    // No verified configuration for a real school's grade pages exists.
    static std::optional<SomtodayBrowserConfiguration> verifiedSchoolConfiguration() { return std::nullopt; }
    // "http://127.0.0.1:PORT/path" only: no query, fragment, user or password.
    static std::optional<SomtodayBrowserConfiguration> syntheticFixture(const QUrl& url);

    // "scheme://host[:port]", lowercased; none without an http(s) scheme and a host.
    static std::optional<QString> origin(const QUrl& url);

    bool allowsNavigation(const QUrl& url) const;
    // The results page itself in the main frame (query and fragment aside), without credentials.
    bool allowsAdapter(const QUrl& url, bool isMainFrame) const;
};

// What a session does with one navigation of any of its frames.
struct SomtodayNavigationVerdict {
    bool allow = false;
    // The pilot policy ended the check.
    std::optional<SomtodayAuthenticationPilotPolicy::Decision> pilotStop;
    // The navigation goes to the identity provider (the session remembers it).
    bool visitsIdentityProvider = false;
    friend bool operator==(const SomtodayNavigationVerdict&, const SomtodayNavigationVerdict&) = default;
};

namespace SomtodayNavigation {
// `url` empty: the request has no address.
SomtodayNavigationVerdict decide(const SomtodayBrowserConfiguration& configuration, const QUrl& url, bool isDownload,
                                 bool sessionClosed, bool visitedIdentityProvider);
// Whether a page's request for a new window gets one.
bool allowsPopup(const SomtodayBrowserConfiguration& configuration, const QUrl& url, bool targetsExistingFrame,
                 bool sessionClosed);
} // namespace SomtodayNavigation

} // namespace zv
