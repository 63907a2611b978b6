/*
 * Makes the signed input an updater checks: a new key pair, settings that carry its public half,
 * and a feed signed with its secret half. Pass the same UpdateKeys to updateInfo and
 * signedAppcast, or the signatures will not match the key in the settings; a separate entry or
 * feed key gives such a mismatch on purpose.
 */
#include "tests/support/UpdateFixtures.h"

#include "Platform/Crypto/Ed25519.h"
#include "Zervikon/Online/OnlineDeployment.h"

namespace zv::test {

UpdateKeys::UpdateKeys()
{
    const ed25519::KeyPair pair = ed25519::generateKeyPair();
    publicKey = pair.publicKey;
    secretKey = pair.secretKey;
}

QJsonObject updateInfo(const UpdateKeys& keys, const QString& build)
{
    return QJsonObject{
        {"CFBundleIdentifier", "nl.velmora.zervikon"},
        {"CFBundleVersion", build},
        // As the build writes it: the product server's root and the feed's path.
        {"ZervikonUpdateFeedURL", OnlineDeployment::current().productServer.toString() + "/updates/appcast.xml"},
        {"ZervikonUpdatePublicEDKey", keys.publicKeyBase64()},
        {"ZervikonUpdateRequireSignedFeed", true},
        {"ZervikonUpdateVerifyBeforeExtraction", true},
        {"ZervikonUpdateSignedFeedFailureExpiryInterval", 0},
        {"ZervikonUpdateAllowsAutomaticInstallation", false},
        {"ZervikonUpdateEnableSystemProfiling", false},
    };
}

QByteArray signedAppcast(const UpdateKeys& keys, const QList<FeedEntry>& entries, const QByteArray& feedKey)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:zervikon=\"" + QByteArray(update::xmlNamespace) + "\">\n<channel>\n"
                     "<title>Zervikon</title>\n";
    for (const FeedEntry& e : entries) {
        const QByteArray signature =
            ed25519::sign(e.archive, e.signingKey.isEmpty() ? keys.secretKey : e.signingKey).toBase64();
        // Version 43 gets the short version string 1.43. Ampersands in the URL are escaped to keep
        // the attribute well formed, while the version goes in as it stands and must hold no
        // markup characters.
        xml += "<item><title>Zervikon build " + e.version.toUtf8() + "</title>"
               "<enclosure url=\"" + e.archiveURL.toString(QUrl::FullyEncoded).toUtf8().replace("&", "&amp;") +
               "\" zervikon:version=\"" + e.version.toUtf8() + "\" zervikon:shortVersionString=\"1." +
               e.version.toUtf8() + "\" length=\"" + QByteArray::number(e.archive.size()) +
               "\" type=\"application/zip\" zervikon:edSignature=\"" + signature + "\"/></item>\n";
    }
    xml += "</channel>\n</rss>\n";
    // Signing comes last because it covers the finished text, archive signatures included.
    return update::signFeed(xml, feedKey.isEmpty() ? keys.secretKey : feedKey);
}

} // namespace zv::test
