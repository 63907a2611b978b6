/*
 * Turns three compile-time strings into one deployment value that a test can replace as a whole.
 * built() checks each string by itself and blanks a failing one, so an empty URL or prefix means
 * "not usable" while the other two stay. current() prefers the test value and otherwise copies the
 * built values, which are worked out once, at the first call that needs them.
 */
#include "Zervikon/Online/OnlineDeployment.h"

#include <QMutex>

#ifndef ZERVIKON_PRODUCT_SERVER
#define ZERVIKON_PRODUCT_SERVER "https://zervikon.velmora.nl"
#endif
#ifndef ZERVIKON_MAIN_SITE
#define ZERVIKON_MAIN_SITE "https://velmora.nl"
#endif
#ifndef ZERVIKON_MEMBER_TOKEN_PREFIX
#define ZERVIKON_MEMBER_TOKEN_PREFIX "zvm_"
#endif

namespace zv {

namespace {

QMutex deploymentLock;
std::optional<OnlineDeployment> deploymentForTesting;

} // namespace

bool OnlineDeployment::isRootURL(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty()
           && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

bool OnlineDeployment::isTokenPrefix(const QString& prefix)
{
    // The size test comes first: back() needs a non-empty string and the loop reads indexes 0 to
    // 2.
    if (prefix.size() != 4 || prefix.back() != u'_')
        return false;
    for (int i = 0; i < 3; ++i)
        if (prefix[i] < u'a' || prefix[i] > u'z')
            return false;
    return true;
}

OnlineDeployment OnlineDeployment::built()
{
    OnlineDeployment d{QUrl(QStringLiteral(ZERVIKON_PRODUCT_SERVER)), QUrl(QStringLiteral(ZERVIKON_MAIN_SITE)),
                       QStringLiteral(ZERVIKON_MEMBER_TOKEN_PREFIX)};
    // A build configured with unusable values gets no usable issuer rather than a wrong one.
    if (!isRootURL(d.productServer))
        d.productServer = QUrl();
    if (!isRootURL(d.mainSite))
        d.mainSite = QUrl();
    if (!isTokenPrefix(d.memberTokenPrefix))
        d.memberTokenPrefix.clear();
    return d;
}

OnlineDeployment OnlineDeployment::current()
{
    {
        // The lock covers the test value alone and is released before the static below, whose
        // one-time initialisation C++ itself synchronises.
        QMutexLocker lock(&deploymentLock);
        if (deploymentForTesting)
            return *deploymentForTesting;
    }
    static const OnlineDeployment values = built();
    return values;
}

void OnlineDeployment::setCurrentForTesting(std::optional<OnlineDeployment> deployment)
{
    QMutexLocker lock(&deploymentLock);
    deploymentForTesting = std::move(deployment);
}

} // namespace zv
