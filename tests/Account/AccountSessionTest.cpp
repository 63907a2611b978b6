// The account records: decoding sessions (the grant read leniently) and token replies, and the
// texts of the account notices.
#include "Zervikon/Account/AccountSession.h"

#include "Platform/Json/JsonObjectFields.h"
#include "tests/support/OnlineFixtures.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::LoopbackAccountServer;

// Feeds JSON to the decoders of AccountSession and AccountTokenResponse and compares the fields,
// the error paths and the presence of the optional parts. A test takes a fresh member session from
// the loopback fixture, changes a few keys and passes it on as compact bytes, so parsing is
// covered along with the field rules. A fault in a required session field must end in a
// DecodeError with its path, whereas a faulty grant only leaves the session without one.
const QUrl issuer(QStringLiteral("https://zervikon.example"));

QJsonObject sessionJSON() { return LoopbackAccountServer::memberSession(issuer); }

QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

TEST(AccountSession, DecodesAValidSessionWithItsGrant)
{
    QJsonObject json = sessionJSON();
    const SomtodayAccessGrant grant = test::makeGrant(LoopbackAccountServer::memberUserID(), 1741082400);
    json.insert(QStringLiteral("somtodayLocalEntry"), grant.toJson());
    json.insert(QStringLiteral("exp"), 1741086000);
    const AccountSession session = AccountSession::decode(bytes(json));
    EXPECT_TRUE(session.active);
    EXPECT_EQ(session.issuer, QStringLiteral("https://zervikon.example"));
    EXPECT_EQ(session.client_id, QStringLiteral("zervikon-macos"));
    EXPECT_EQ(session.user.id, LoopbackAccountServer::memberUserID());
    EXPECT_EQ(session.user.role, QStringLiteral("member"));
    EXPECT_EQ(session.user.email, QStringLiteral("docent@school.example"));
    // An integer reads as the same number of seconds.
    EXPECT_EQ(session.exp, 1741086000.0);
    // Compares an optional with a plain value: a missing grant is unequal too, so no separate
    // has_value check is needed.
    EXPECT_EQ(session.somtodayLocalEntry, grant);
}

TEST(AccountSession, DecodingTable)
{
    // Without an errorPath the decode must succeed and the two flags are compared; with one they
    // are ignored. The defaults fit a session that has an e-mail but no usable grant.
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        std::optional<std::string> errorPath; // none: decodes
        bool hasGrant = false;
        bool hasEmail = true;
    };
    // Overwrites one key of an otherwise valid grant, so the outcome hangs on that key alone. The
    // lambda keeps only the key's pointer, which holds for string literals, as they live as long
    // as the program.
    const auto grantWith = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& o) {
            QJsonObject grant = test::makeGrant(LoopbackAccountServer::memberUserID(), 1741082400).toJson();
            grant.insert(QLatin1String(key), value);
            o.insert(QStringLiteral("somtodayLocalEntry"), grant);
        };
    };
    const auto user = [](std::function<void(QJsonObject&)> change) {
        return [change](QJsonObject& o) {
            // toObject() gives a copy, so the changed user has to be inserted again or the case
            // would test an unchanged session.
            QJsonObject u = o.value(QLatin1String("user")).toObject();
            change(u);
            o.insert(QStringLiteral("user"), u);
        };
    };
    // Null is an error for the issuer but counts as absent for the e-mail and the grant. In the
    // grant a wrong type, or a time one past latestTime, decodes without a grant instead of
    // failing.
    const QList<Case> cases{
        {"exp as text", [](QJsonObject& o) { o.insert(QStringLiteral("exp"), QStringLiteral("1741086000")); }, "exp"},
        {"active as text", [](QJsonObject& o) { o.insert(QStringLiteral("active"), QStringLiteral("true")); },
         "active"},
        {"no client_id", [](QJsonObject& o) { o.remove(QStringLiteral("client_id")); }, "client_id"},
        {"a null issuer", [](QJsonObject& o) { o.insert(QStringLiteral("issuer"), QJsonValue::Null); }, "issuer"},
        {"a number as e-mail", user([](QJsonObject& u) { u.insert(QStringLiteral("email"), 7); }), "user.email"},
        {"no role", user([](QJsonObject& u) { u.remove(QStringLiteral("role")); }), "user.role"},
        {"no e-mail", user([](QJsonObject& u) { u.remove(QStringLiteral("email")); }), std::nullopt, false, false},
        {"a null e-mail", user([](QJsonObject& u) { u.insert(QStringLiteral("email"), QJsonValue::Null); }),
         std::nullopt, false, false},
        {"a null grant", [](QJsonObject& o) { o.insert(QStringLiteral("somtodayLocalEntry"), QJsonValue::Null); },
         std::nullopt},
        {"an empty grant", [](QJsonObject& o) { o.insert(QStringLiteral("somtodayLocalEntry"), QJsonObject()); },
         std::nullopt},
        {"a grant as text", [](QJsonObject& o) { o.insert(QStringLiteral("somtodayLocalEntry"), QStringLiteral("x")); },
         std::nullopt},
        {"a grant time out of range", grantWith("expiresAt", SomtodayAccessGrant::latestTime + 1), std::nullopt},
        {"a grant with a wrong type", grantWith("enabled", QStringLiteral("yes")), std::nullopt},
        {"a valid grant", grantWith("feature", QStringLiteral("somtoday_local_entry")), std::nullopt, true},
        {"token fields beside the session",
         [](QJsonObject& o) {
             o.insert(QStringLiteral("access_token"), QStringLiteral("abc"));
             o.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject json = sessionJSON();
        c.change(json);
        if (!c.errorPath) {
            const AccountSession session = AccountSession::decode(bytes(json));
            EXPECT_EQ(session.somtodayLocalEntry.has_value(), c.hasGrant);
            EXPECT_EQ(session.user.email.has_value(), c.hasEmail);
            continue;
        }
        // Caught by hand and not with EXPECT_THROW, because the path in the error is compared as
        // well. ADD_FAILURE does not end the loop, so the remaining cases still run.
        try {
            AccountSession::decode(bytes(json));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), *c.errorPath);
        }
    }
    // An array, cut-off text, two values in a row and a stray byte before the object: broken JSON
    // has to come out as the same DecodeError as a bad field, not as an empty session.
    for (const QByteArray& notAnObject : {QByteArray("[]"), QByteArray("{\"active\":true"), QByteArray(""),
                                          QByteArray("{} {}"), QByteArray("\xff{}")})
        EXPECT_THROW(AccountSession::decode(notAnObject), json::DecodeError) << notAnObject.toStdString();
}

TEST(AccountTokenResponse, DecodesBesideTheSession)
{
    QJsonObject json = sessionJSON();
    json.insert(QStringLiteral("access_token"), LoopbackAccountServer::memberToken());
    // Kept as received: the decoder neither rejects the lower-case spelling nor changes it to
    // Bearer.
    json.insert(QStringLiteral("token_type"), QStringLiteral("bearer"));
    const AccountTokenResponse token = AccountTokenResponse::decode(bytes(json));
    EXPECT_EQ(token.access_token, LoopbackAccountServer::memberToken());
    EXPECT_EQ(token.token_type, QStringLiteral("bearer"));
    // The same bytes serve both decoders, since the session decoder passes over the token fields.
    EXPECT_NO_THROW(AccountSession::decode(bytes(json)));

    json.remove(QStringLiteral("token_type"));
    EXPECT_THROW(AccountTokenResponse::decode(bytes(json)), json::DecodeError);
    // A token reply without the session fields is no session.
    EXPECT_THROW(AccountSession::decode(R"({"access_token":"a","token_type":"Bearer"})"), json::DecodeError);
}

TEST(AccountNotice, EveryNoticeHasItsOwnSentence)
{
    // A set drops equal texts, so two notices sharing a sentence would leave fewer than 7. The
    // list is written by hand: a new notice has to be added here and the count raised.
    QSet<QString> texts;
    for (AccountNotice n : {AccountNotice::signInFailed, AccountNotice::verificationFailed,
                            AccountNotice::revocationUnconfirmed, AccountNotice::keychainFailed, AccountNotice::signedOut,
                            AccountNotice::sessionEnded, AccountNotice::maintenance})
        texts.insert(text(n));
    EXPECT_EQ(texts.size(), 7);
    EXPECT_FALSE(texts.contains(QString()));
    EXPECT_EQ(text(AccountNotice::signedOut), QStringLiteral("Je bent uitgelogd."));
    EXPECT_EQ(AccountError(AccountError::Case::inactive), AccountError(AccountError::Case::inactive));
    EXPECT_FALSE(AccountError(AccountError::Case::inactive) == AccountError(AccountError::Case::keychain));
}

} // namespace
} // namespace zv
