#pragma once
// What the account pane of the settings window shows for the account's state, the maintenance
// state and the pane's own quota state: the sign-in rows, the four buttons with their enabled
// flags and reasons, the footer, and the quota rows. A pure function; the pane renders it.
#include "Zervikon/Account/AccountCloudLink.h"
#include "Zervikon/Account/AccountSession.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace zv {

// The pane's quota state: loading (a request runs or none has ended yet), the last reply, or
// unavailable (no cloud client, or the last request failed).
struct AccountPaneQuotaStatus {
    enum class Kind { loading, available, unavailable };
    Kind kind = Kind::loading;
    AccountQuota quota;

    static AccountPaneQuotaStatus loading() { return {}; }
    static AccountPaneQuotaStatus available(AccountQuota q) { return {Kind::available, q}; }
    static AccountPaneQuotaStatus unavailable() { return {Kind::unavailable, {}}; }
    friend bool operator==(const AccountPaneQuotaStatus&, const AccountPaneQuotaStatus&) = default;
};

struct AccountPaneInputs {
    bool isAvailable = false;
    bool isBusy = false;
    bool isSignedIn = false;
    bool hasStoredSession = false;
    bool isZervikonMember = false;
    std::optional<QString> accountEmail;
    std::optional<AccountNotice> notice;
    // What stopped the last sign-in, when the connection said; it goes with the notice.
    std::optional<QString> noticeReason;
    // The account scope is blocked now; the maintenance state holds an account or cloud notice.
    bool accountBlocked = false;
    bool hasMaintenanceNotice = false;
    // The text of the cloud notice in force, when there is one.
    std::optional<QString> cloudNoticeText;
    AccountPaneQuotaStatus quota;
    QLocale locale;
};

struct AccountPaneButton {
    QString title;
    bool visible = false;
    bool enabled = false;
    std::optional<QString> reason;
    friend bool operator==(const AccountPaneButton&, const AccountPaneButton&) = default;
};

struct AccountPanePresentation {
    // "Aanmeldstatus": a progress indicator while busy, else the text (dimmed when signed out).
    bool statusBusy = false;
    QString statusText;
    bool statusDimmed = false;
    std::optional<QString> email;

    AccountPaneButton signOut;       // "Log uit"
    AccountPaneButton signIn;        // "Inloggen…"
    AccountPaneButton deleteAccount; // "Account verwijderen…"
    AccountPaneButton retry;         // "Status opnieuw controleren"
    // Empty: no footer.
    QString footer;

    // The "Cloudquotum" section, only while signed in.
    bool showsQuota = false;
    enum class QuotaRows { loading, unlimited, numbers, none, unavailable };
    QuotaRows quotaRows = QuotaRows::loading;
    double fraction = 0;
    QString percentText;
    QString remainingText;
    QString limitText;
    QString unavailableText;
    AccountPaneButton refreshQuota; // "Ververs quotum"
};

namespace AccountPane {

inline const QString busyText = QStringLiteral("Account wordt gecontroleerd");
inline const QString maintenanceReason =
    QStringLiteral("De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud.");
inline const QString loadingQuotaText = QStringLiteral("Cloudquotum ophalen…");

AccountPanePresentation present(const AccountPaneInputs& in);

} // namespace AccountPane
} // namespace zv
