/*
 * Maps one snapshot of account, maintenance and quota inputs to everything the account pane
 * displays. It fills the status first, then the buttons, the footer and the quota rows. Fields
 * that do not apply keep their defaults, so the caller must look at the visibility flags and the
 * row kind before using a text.
 */
#include "Zervikon/Settings/AccountPanePresentation.h"

namespace zv::AccountPane {

AccountPanePresentation present(const AccountPaneInputs& in)
{
    AccountPanePresentation p;
    p.statusBusy = in.isBusy;
    p.statusText = in.isSignedIn ? QStringLiteral("Aangemeld") : QStringLiteral("Niet aangemeld");
    p.statusDimmed = !in.isSignedIn;
    p.email = in.accountEmail;

    // The maintenance reason comes first, then the busy one.
    std::optional<QString> reason;
    if (in.accountBlocked)
        reason = maintenanceReason;
    else if (in.isBusy)
        reason = busyText;
    const bool enabled = !in.isBusy && !in.accountBlocked;
    const auto accountButton = [&](const char* title, bool visible) {
        // Visibility and enablement are separate: an unavailable account hides the button, while
        // being busy or blocked leaves it in place but disabled.
        AccountPaneButton b{QString::fromUtf8(title), in.isAvailable && visible, enabled, std::nullopt};
        if (!enabled)
            b.reason = reason;
        return b;
    };
    p.signOut = accountButton("Log uit", in.hasStoredSession);
    p.signIn = accountButton("Inloggen…", !in.hasStoredSession);
    p.deleteAccount = accountButton("Account verwijderen…", in.isZervikonMember);
    // Maintenance does not disable this button, since it is the way to check the state again;
    // being busy does, without giving a reason.
    p.retry = AccountPaneButton{QStringLiteral("Status opnieuw controleren"), in.isAvailable && in.hasMaintenanceNotice,
                                !in.isBusy, std::nullopt};

    // A notice wins over the general hints. Available, signed in and without a notice, the footer
    // stays empty.
    if (in.notice)
        p.footer = text(*in.notice, in.noticeReason);
    else if (!in.isAvailable)
        p.footer = QStringLiteral("De accountkoppeling met Zervikon is in voorbereiding.");
    else if (!in.isSignedIn)
        p.footer = QStringLiteral("Meld aan met je Zervikon-account.");

    // The quota rows below are filled in even when signed out; this flag alone hides the section.
    p.showsQuota = in.isSignedIn;
    const bool loading = in.quota.kind == AccountPaneQuotaStatus::Kind::loading;
    p.refreshQuota = AccountPaneButton{QStringLiteral("Ververs quotum"), true, !loading,
                                       loading ? std::optional<QString>(loadingQuotaText) : std::nullopt};
    switch (in.quota.kind) {
    case AccountPaneQuotaStatus::Kind::loading: p.quotaRows = AccountPanePresentation::QuotaRows::loading; break;
    case AccountPaneQuotaStatus::Kind::unavailable:
        p.quotaRows = AccountPanePresentation::QuotaRows::unavailable;
        p.unavailableText = in.cloudNoticeText.value_or(QStringLiteral("Cloudquotum is momenteel niet beschikbaar."));
        break;
    case AccountPaneQuotaStatus::Kind::available: {
        const AccountQuota& q = in.quota.quota;
        if (q.unlimited) {
            p.quotaRows = AccountPanePresentation::QuotaRows::unlimited;
            p.remainingText = QStringLiteral("Onbeperkt");
        } else if (q.limit && q.remaining) {
            p.quotaRows = AccountPanePresentation::QuotaRows::numbers;
            // A limit below 1 gives 0 and avoids dividing by zero. With 250 remaining of 1000 the
            // fraction is 0.25 and the text says 25 percent.
            p.fraction = *q.limit >= 1 ? double(*q.remaining) / double(*q.limit) : 0.0;
            QLocale locale = in.locale;
            // Works on a copy of the locale and turns digit grouping on, even if the given locale
            // omits it.
            locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
            p.percentText = locale.toString(qRound64(p.fraction * 100)) + locale.percent();
            p.remainingText = locale.toString(*q.remaining);
            p.limitText = locale.toString(*q.limit);
        } else {
            // A limited quota with either number missing shows no figures.
            p.quotaRows = AccountPanePresentation::QuotaRows::none;
        }
        break;
    }
    }
    return p;
}

} // namespace zv::AccountPane
