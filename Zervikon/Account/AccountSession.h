#pragma once
// The records of the account protocol: the verified session that the account server returns
// (read only, never stored), the token reply, the error of every account operation and the
// outcome of the last account action with the Dutch text the account pane shows.
#include "Zervikon/Online/SomtodayAccessGrant.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <exception>
#include <optional>

namespace zv {

struct AccountSession {
    struct User {
        // 32 lowercase hexadecimal digits for a member, "owner" for the owner (checked by the
        // protocol, not by decoding).
        QString id;
        QString role;
        std::optional<QString> email;
    };

    bool active = false;
    // The issuer's absolute URL text.
    QString issuer;
    QString client_id;
    User user;
    // End of the session, in seconds since 1970-01-01 00:00:00 UTC.
    double exp = 0;
    // The school-service grant, when the server issued one that reads.
    std::optional<SomtodayAccessGrant> somtodayLocalEntry;

    // Decodes a session reply (or a token reply, which carries the same keys). A missing, null or
    // mistyped field fails with a DecodeError; a grant that does not read is dropped.
    static AccountSession decode(const QByteArray& json);
};

struct AccountTokenResponse {
    QString access_token;
    QString token_type;

    static AccountTokenResponse decode(const QByteArray& json);
};

// The error of every account operation. It has no text of its own: the account turns it into an
// AccountNotice.
class AccountError : public std::exception {
public:
    enum class Case { callback, inactive, invalidResponse, requestFailed, keychain };

    explicit AccountError(Case c) : case_(c) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const AccountError& a, const AccountError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

inline size_t qHash(const AccountError& error, size_t seed = 0) noexcept { return size_t(error.errorCase()) ^ seed; }

// The outcome of the last account action.
enum class AccountNotice {
    signInFailed,
    verificationFailed,
    revocationUnconfirmed,
    keychainFailed,
    signedOut,
    sessionEnded,
    maintenance,
};

QString text(AccountNotice notice);
// The notice's sentence and, after an empty line, what stopped the sign-in when the connection
// said (`ZervikonAccount::noticeReason`): what the Account menu and the account pane tell.
QString text(AccountNotice notice, const std::optional<QString>& reason);

} // namespace zv
