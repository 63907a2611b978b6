#pragma once
// The account protocol of the maker's web service for one issuer: an OAuth 2 authorization-code
// flow with PKCE for a public client, the session check and the token revocation. The member
// issuer (the product server) keeps its endpoints on the account page "/account/?action=…"; the
// owner issuer (the maker's main site) and any other issuer use the scripts under "auth/zervikon/".
// Every token, code and reply is checked strictly. Every request goes through one private
// transport that keeps nothing and follows no redirect, and passes the maintenance gate in the
// account scope. A broker keeps no state; its operations may be called from any thread and their
// futures end on the transport's thread.
//
// Failures: AccountError, the account-scope OnlineMaintenanceNotice, a net::TransferError of the
// transport and a json::DecodeError of a reply that is not the expected JSON.
#include "Platform/Network/HttpSession.h"
#include "Zervikon/Account/AccountSession.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace zv {

class AccountBroker {
public:
    AccountBroker(QUrl issuer, QUrl callback, QString clientID);

    const QUrl& issuer() const { return issuer_; }
    const QUrl& callback() const { return callback_; }
    const QString& clientID() const { return clientID_; }

    // The product server's root URL, and the maker's main site's (deployment values).
    static QUrl memberIssuer();
    static QUrl ownerIssuer();
    // "eu.velmora.zervikon:/oauth/callback".
    static QUrl productionCallback();
    static constexpr char productionClientID[] = "zervikon-macos";
    // The broker of the build's release stage: none in a trial build, the member issuer in a
    // synthetic-pilot or reviewed-cloud build, the owner issuer otherwise.
    static std::optional<AccountBroker> current();
    // The member broker: none in a trial build.
    static std::optional<AccountBroker> invited();

    // Whether this broker's issuer is the member issuer.
    bool isMemberIssuer() const;

    struct Authorization {
        QUrl url;
        QString state;
        QString verifier;
    };

    // A GET of the session endpoint without a token; it must answer 401.
    QFuture<void> preflightAuthorization() const;
    // The address the browser sign-in opens, with a new state and PKCE verifier (built locally).
    Authorization authorization() const;
    // The authorization code of a callback URL; throws AccountError::callback.
    QString code(const QUrl& callbackURL, const QString& state) const;
    // The bearer token for a code; the reply must also hold this broker's valid session.
    QFuture<QString> exchange(const QString& code, const QString& verifier) const;
    // The verified session of a token (401: AccountError::inactive). A token of the wrong form
    // fails at once, sending nothing.
    QFuture<AccountSession> verify(const QString& token, bool allowMaintenanceProbe) const;
    // Revokes a token; only 204 confirms it.
    QFuture<void> revoke(const QString& token) const;

    // The issuer's form of an authorization code and of a bearer token.
    bool isAuthorizationCode(const QString& code) const;
    bool isBearerToken(const QString& token) const;

    // Every reply body is at most this long.
    static constexpr qint64 maximumBodyBytes = 32 * 1024;

    // The settings of the transport: at most 10 s without data and 15 s in all; Qt's TLS checks.
    static net::HttpSession::Options transportOptions();
    // Replaces the transport of all brokers (tests); nullptr restores the one of the process.
    static void setTransportForTesting(std::shared_ptr<net::HttpTransport> transport);

    struct Reply {
        QByteArray body;
        int status = 0;
    };
    // One request on the account transport through the maintenance gate in the account scope,
    // with a 60 s time-out and the 32 KiB body cap (the account's quota request uses it too).
    static QFuture<Reply> sendInAccountScope(net::HttpRequest request, bool allowMaintenanceProbe,
                                             bool clearsCloudAfterAccountRecovery)
    {
        return fetch(std::move(request), allowMaintenanceProbe, clearsCloudAfterAccountRecovery);
    }

private:
    enum class Script { start, token, session, revoke };
    QUrl endpoint(Script script) const;
    AccountSession verifiedSession(const QByteArray& body) const;
    static QFuture<Reply> fetch(net::HttpRequest request, bool allowMaintenanceProbe,
                                bool clearsCloudAfterAccountRecovery);

    QUrl issuer_;
    QUrl callback_;
    QString clientID_;
};

} // namespace zv
