/*
 * Accepts a build number only in one strict decimal form, whether passed directly or taken from
 * the app's info, and presents it as an update feed parameter.
 */
#include "Zervikon/Updates/PublicUpdateIdentity.h"

namespace zv {

std::optional<PublicUpdateIdentity> PublicUpdateIdentity::fromPublicBuild(const QString& publicBuild)
{
    // Barring a leading zero gives each number one spelling: "120" passes, "0120" and "0" do not.
    // Nine digits at most also fit a 32-bit int.
    if (publicBuild.isEmpty() || publicBuild.size() > 9 || publicBuild.front() < u'1' || publicBuild.front() > u'9')
        return std::nullopt;
    for (const QChar c : publicBuild)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return PublicUpdateIdentity{publicBuild};
}

std::optional<PublicUpdateIdentity> PublicUpdateIdentity::fromInfo(const AppInfo& info)
{
    const std::optional<QString> version = info.string(QStringLiteral("CFBundleVersion"));
    return version ? fromPublicBuild(*version) : std::nullopt;
}

QList<QMap<QString, QString>> PublicUpdateIdentity::feedParameters() const
{
    // The list holds one map with four entries, not four maps.
    return {{{QStringLiteral("key"), QStringLiteral("publicBuild")},
             {QStringLiteral("value"), publicBuild},
             {QStringLiteral("displayKey"), QStringLiteral("Appbuild")},
             {QStringLiteral("displayValue"), publicBuild}}};
}

} // namespace zv
