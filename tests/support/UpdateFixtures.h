#pragma once
// Fixtures of the update controller: a generated Ed25519 key pair, signed appcast feeds and
// archives, and an information file with the seven expected update settings.
#include "Platform/Info/AppInfo.h"
#include "Platform/Update/Updater.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace zv::test {

struct UpdateKeys {
    QByteArray publicKey;
    QByteArray secretKey;
    UpdateKeys();
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
};

// The information file of a build with every update setting as expected, the key of `keys` and
// the build number `build`.
QJsonObject updateInfo(const UpdateKeys& keys, const QString& build = QStringLiteral("42"));

struct FeedEntry {
    QString version;
    QUrl archiveURL;
    QByteArray archive;
    // Signed with this key (the feed's own when empty).
    QByteArray signingKey;
};
// An appcast of `entries`, its archives signed with `keys` (unless an entry has its own key), and
// the whole feed signed with `feedKey` (`keys` when empty).
QByteArray signedAppcast(const UpdateKeys& keys, const QList<FeedEntry>& entries, const QByteArray& feedKey = {});

} // namespace zv::test
