/*
 * Turns the account server's JSON replies into plain records, and the error and notice values into
 * text. Decoding runs field by field, and a required field that does not read ends it with an
 * exception, so the caller gets a whole record or none. Only the optional grant is forgiven. The
 * values themselves are not judged here: an inactive or expired session decodes like any other,
 * and the caller has to check it.
 */
#include "Zervikon/Account/AccountSession.h"

#include "Platform/Json/JsonObjectFields.h"

namespace zv {

AccountSession AccountSession::decode(const QByteArray& json)
{
    const json::ObjectFields fields = json::ObjectFields::parse(json);
    AccountSession session;
    session.active = fields.boolean("active");
    session.issuer = fields.string("issuer");
    session.client_id = fields.string("client_id");
    const json::ObjectFields user = fields.object("user");
    session.user.id = user.string("id");
    session.user.role = user.string("role");
    session.user.email = user.optionalString("email");
    session.exp = fields.number("exp");
    // Absent and null both leave the grant empty without an attempt to read it.
    if (!fields.isAbsentOrNull("somtodayLocalEntry")) {
        // The raw value is taken so that a wrong type, such as a string, can be passed over by the
        // isObject() test and does not fail the session. Only a DecodeError is swallowed below;
        // any other exception still leaves decode().
        const QJsonValue grant = fields.json().value(QLatin1String("somtodayLocalEntry"));
        try {
            if (grant.isObject())
                session.somtodayLocalEntry = SomtodayAccessGrant::fromJson(grant.toObject(), "somtodayLocalEntry");
        } catch (const json::DecodeError&) {
            // A grant that does not read never fails the session: it has no grant.
        }
    }
    return session;
}

AccountTokenResponse AccountTokenResponse::decode(const QByteArray& json)
{
    const json::ObjectFields fields = json::ObjectFields::parse(json);
    // The initialisers follow the order of the struct's members; both are strings, so swapping
    // them would still compile.
    return AccountTokenResponse{fields.string("access_token"), fields.string("token_type")};
}

const char* AccountError::what() const noexcept
{
    // Each case returns a string literal, which needs no allocation and outlives the error object.
    // The line after the switch serves only a value outside the enumeration.
    switch (case_) {
    case Case::callback: return "account callback refused";
    case Case::inactive: return "account session inactive";
    case Case::invalidResponse: return "invalid account response";
    case Case::requestFailed: return "account request failed";
    case Case::keychain: return "keychain failure";
    }
    return "account error";
}

QString text(AccountNotice notice)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new notice without a sentence; at run time it would give an empty text.
    switch (notice) {
    case AccountNotice::signInFailed: return QStringLiteral("Aanmelden is niet gelukt. Probeer het opnieuw.");
    case AccountNotice::verificationFailed:
        return QStringLiteral("De sessie kon niet worden gecontroleerd. Probeer het opnieuw.");
    case AccountNotice::revocationUnconfirmed:
        return QStringLiteral("Je bent lokaal uitgelogd. De server heeft de intrekking nog niet bevestigd.");
    case AccountNotice::keychainFailed:
        return QStringLiteral("Zervikon kon de sessie niet in de sleutelhanger bijwerken. Controleer of de sleutelhanger "
                              "van het bureaublad (GNOME Keyring of KWallet) draait en ontgrendeld is.");
    case AccountNotice::signedOut: return QStringLiteral("Je bent uitgelogd.");
    case AccountNotice::sessionEnded: return QStringLiteral("De sessie is verlopen of ingetrokken. Meld je opnieuw aan.");
    case AccountNotice::maintenance:
        return QStringLiteral("De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud. Je sessie en je "
                              "lokale werk blijven behouden.");
    }
    return {};
}

QString text(AccountNotice notice, const std::optional<QString>& reason)
{
    QString message = text(notice);
    // An empty reason is treated like none, so the message never ends in two stray line breaks.
    if (reason && !reason->isEmpty())
        message += QStringLiteral("\n\n") + *reason;
    return message;
}

} // namespace zv
