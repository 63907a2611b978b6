#pragma once
// The maintenance gate of the maker's server. The server announces maintenance by answering 503
// with the header "X-Tavro-Maintenance: active" or a JSON body {"error":{"code":"maintenance",
// "scope":…}}. The gate keeps one notice per scope, refuses requests of a blocked scope, and clears
// a notice only when a probe request shows the service answering again. Requests take a ticket
// before they go out and hand their answer back; the generations in the ticket make a late answer
// harmless. Everything here lives on the UI thread and nothing is stored.
#include "Platform/Network/HttpSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <map>
#include <optional>
#include <string>

namespace zv {

enum class OnlineMaintenanceScope { account, cloud };

QString rawValue(OnlineMaintenanceScope scope);
std::optional<OnlineMaintenanceScope> onlineMaintenanceScope(const QString& raw);

// One recognised maintenance answer; thrown by the gate and by the requests that pass it.
class OnlineMaintenanceNotice : public std::exception {
public:
    OnlineMaintenanceNotice(OnlineMaintenanceScope scope, QDateTime retryAfter);

    OnlineMaintenanceScope scope() const { return scope_; }
    // Before this moment the scope counts as blocked.
    const QDateTime& retryAfter() const { return retryAfter_; }
    // The Dutch sentence of the scope.
    QString errorDescription() const;
    const char* what() const noexcept override;

    // The notice an answer announces, or none. The body is read only up to 16 KiB.
    static std::optional<OnlineMaintenanceNotice> parse(const net::HttpAnswer& response,
                                                        OnlineMaintenanceScope expectedScope, const QDateTime& now);
    // The moment a "Retry-After" value asks to wait for: seconds (at least 1) or an HTTP date
    // after now; anything else, or none, is a minute.
    static QDateTime retryDate(const std::optional<QByteArray>& value, const QDateTime& now);

    friend bool operator==(const OnlineMaintenanceNotice& a, const OnlineMaintenanceNotice& b)
    {
        return a.scope_ == b.scope_ && a.retryAfter_ == b.retryAfter_;
    }

private:
    OnlineMaintenanceScope scope_;
    QDateTime retryAfter_;
    std::string what_;
};

class OnlineMaintenanceState : public QObject {
    Q_OBJECT
public:
    struct RequestTicket {
        QUuid owner;
        OnlineMaintenanceScope scope = OnlineMaintenanceScope::account;
        QUuid accountGeneration;
        QUuid cloudGeneration;
        bool isProbe = false;
    };

    explicit OnlineMaintenanceState(QObject* parent = nullptr);

    // The app's one gate, made on first use; it lives on the UI thread.
    static OnlineMaintenanceState& shared();

    // The recorded notice per scope; a notice stays after its time until a probe clears it.
    const std::map<OnlineMaintenanceScope, OnlineMaintenanceNotice>& notices() const { return notices_; }
    QUuid ticketOwner() const { return ticketOwner_; }
    QUuid accountGeneration() const { return accountGeneration_; }
    QUuid cloudGeneration() const { return cloudGeneration_; }

    // The notice in force for a scope: its own, or for the cloud the account's (account
    // maintenance also stops the cloud processing), whether or not its time has passed.
    std::optional<OnlineMaintenanceNotice> notice(OnlineMaintenanceScope scope) const;
    bool isBlocked(OnlineMaintenanceScope scope, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // Throws the scope's notice while it is blocked, unless the request is a probe.
    void requireAvailability(OnlineMaintenanceScope scope, bool allowProbe = false,
                             const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // Throws like requireAvailability; otherwise the ticket the request carries.
    RequestTicket requestTicket(OnlineMaintenanceScope scope, bool allowProbe = false) const;
    // Records a maintenance answer and throws its notice; or lets a successful probe (200 to 499)
    // clear its scope's notice; or does nothing.
    void handle(const net::HttpAnswer& response, OnlineMaintenanceScope scope,
                const std::optional<RequestTicket>& ticket, bool clearsCloudAfterAccountRecovery = true,
                const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Forgets every notice (tests share the one gate).
    void resetForTesting();

Q_SIGNALS:
    // The notices or the generations changed.
    void changed();

private:
    std::map<OnlineMaintenanceScope, OnlineMaintenanceNotice> notices_;
    QUuid ticketOwner_;
    QUuid accountGeneration_;
    QUuid cloudGeneration_;
};

} // namespace zv
