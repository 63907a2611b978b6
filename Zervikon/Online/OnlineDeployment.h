#pragma once
// Where the maker's web services live: the product server (the member issuer of the account, its
// account page, the cloud service) and the maker's main site (the owner issuer), with the prefix
// that every member token starts with. These are deployment values set when the app is built
// (CMake: ZERVIKON_PRODUCT_SERVER, ZERVIKON_MAIN_SITE, ZERVIKON_MEMBER_TOKEN_PREFIX), not secrets;
// tests point them at loopback servers.
#include <QString>
#include <QUrl>

#include <optional>

namespace zv {

struct OnlineDeployment {
    // Root URLs: "https" scheme, a host and at most a port, no path.
    QUrl productServer;
    QUrl mainSite;
    // Three lowercase letters and an underscore.
    QString memberTokenPrefix;

    // The values this build was made with.
    static OnlineDeployment built();
    // The values in use: the built ones, or those set for a test.
    static OnlineDeployment current();
    static void setCurrentForTesting(std::optional<OnlineDeployment> deployment);

    // A usable root URL: https, a host, no user, path, query or fragment.
    static bool isRootURL(const QUrl& url);
    static bool isTokenPrefix(const QString& prefix);

    friend bool operator==(const OnlineDeployment&, const OnlineDeployment&) = default;
};

} // namespace zv
