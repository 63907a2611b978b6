#pragma once
// The app's public build number as the update feed and the usage statistics receive it: one to
// nine decimal digits, the first not 0 ("CFBundleVersion" of the information file).
#include "Platform/Info/AppInfo.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zv {

struct PublicUpdateIdentity {
    QString publicBuild;

    // An identity when the whole text matches [1-9][0-9]{0,8}.
    static std::optional<PublicUpdateIdentity> fromPublicBuild(const QString& publicBuild);
    // From "CFBundleVersion" when it is a text of that form.
    static std::optional<PublicUpdateIdentity> fromInfo(const AppInfo& info = AppInfo::main());

    // What every feed request carries: one entry with "key" "publicBuild", "value" the number,
    // "displayKey" "Appbuild" and "displayValue" the number.
    QList<QMap<QString, QString>> feedParameters() const;

    friend bool operator==(const PublicUpdateIdentity&, const PublicUpdateIdentity&) = default;
};

} // namespace zv
