// What the account pane shows per account state: status, buttons with their reasons, footer and
// quota rows.
#include "Zervikon/Settings/AccountPanePresentation.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// The baseline of a signed-in member, which the tests copy and then alter by one or two fields.
// The Dutch locale matters for the quota texts, where thousands are grouped with a dot.
AccountPaneInputs signedIn()
{
    AccountPaneInputs in;
    in.isAvailable = in.isSignedIn = in.hasStoredSession = in.isZervikonMember = true;
    in.accountEmail = QStringLiteral("docent@school.example");
    in.locale = QLocale(QLocale::Dutch, QLocale::Netherlands);
    return in;
}

// Runs the presentation once per account state and compares the visible parts. The booleans in a
// row stand in the order sign in, sign out, remove, retry, and the last one tells whether the
// quota is shown.
TEST(AccountPanePresentation, RowsPerAccountState)
{
    struct Case {
        const char* name;
        AccountPaneInputs in;
        QString status;
        bool signIn, signOut, remove, retry;
        QString footer;
        bool quota;
    };
    AccountPaneInputs notConfigured;
    AccountPaneInputs signedOut;
    signedOut.isAvailable = true;
    AccountPaneInputs stored = signedOut;
    // A stored session without a completed sign-in still reads as not signed in, yet it offers
    // signing out instead of signing in, so that the stored session can be cleared.
    stored.hasStoredSession = true;
    AccountPaneInputs owner = signedIn();
    // Without membership the account can sign out but is not offered the delete button.
    owner.isZervikonMember = false;
    AccountPaneInputs noticeSignedIn = signedIn();
    noticeSignedIn.notice = AccountNotice::verificationFailed;
    AccountPaneInputs noticeUnconfigured;
    // Availability keeps its default here, as in the not-configured row, so the two rows differ by
    // the notice alone and show that its text wins the footer.
    noticeUnconfigured.notice = AccountNotice::signedOut;
    AccountPaneInputs cloudOnly = signedIn();
    // A stored maintenance notice adds the retry button and leaves the other buttons and the
    // footer as they are for a member.
    cloudOnly.hasMaintenanceNotice = true;
    const QList<Case> cases{
        {"not configured", notConfigured, "Niet aangemeld", false, false, false, false,
         "De accountkoppeling met Zervikon is in voorbereiding.", false},
        {"signed out", signedOut, "Niet aangemeld", true, false, false, false, "Meld aan met je Zervikon-account.", false},
        {"stored token", stored, "Niet aangemeld", false, true, false, false, "Meld aan met je Zervikon-account.", false},
        {"member", signedIn(), "Aangemeld", false, true, true, false, "", true},
        {"owner", owner, "Aangemeld", false, true, false, false, "", true},
        {"a notice while signed in", noticeSignedIn, "Aangemeld", false, true, true, false,
         "De sessie kon niet worden gecontroleerd. Probeer het opnieuw.", true},
        {"a notice before the not-configured text", noticeUnconfigured, "Niet aangemeld", false, false, false, false,
         "Je bent uitgelogd.", false},
        {"a maintenance notice stored", cloudOnly, "Aangemeld", false, true, true, true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccountPanePresentation p = AccountPane::present(c.in);
        EXPECT_EQ(p.statusText, c.status);
        // The dimming follows the status text: dimmed for the signed-out wording, normal for the
        // signed-in one.
        EXPECT_EQ(p.statusDimmed, c.status == "Niet aangemeld");
        EXPECT_EQ(p.signIn.visible, c.signIn);
        EXPECT_EQ(p.signOut.visible, c.signOut);
        EXPECT_EQ(p.deleteAccount.visible, c.remove);
        EXPECT_EQ(p.retry.visible, c.retry);
        EXPECT_EQ(p.footer, c.footer);
        EXPECT_EQ(p.showsQuota, c.quota);
    }
}

// Walks one set of inputs through busy, busy and blocked, and neither. The maintenance notice
// stays set throughout, which is why the retry is still visible at the end.
TEST(AccountPanePresentation, BusyAndBlockedReasons)
{
    AccountPaneInputs in = signedIn();
    in.isBusy = true;
    in.hasMaintenanceNotice = true;
    AccountPanePresentation p = AccountPane::present(in);
    EXPECT_TRUE(p.statusBusy);
    EXPECT_FALSE(p.signOut.enabled);
    EXPECT_EQ(p.signOut.reason, "Account wordt gecontroleerd");
    EXPECT_EQ(p.deleteAccount.reason, "Account wordt gecontroleerd");
    EXPECT_FALSE(p.retry.enabled);
    // The retry is disabled while busy but gives no reason, unlike the sign-out and delete
    // buttons.
    EXPECT_EQ(p.retry.reason, std::nullopt);

    // Busy and blocked at once: the maintenance reason.
    in.accountBlocked = true;
    p = AccountPane::present(in);
    EXPECT_EQ(p.signOut.reason, "De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud.");

    // A notice whose time has passed: the account buttons work again, the retry stays.
    in.isBusy = false;
    in.accountBlocked = false;
    p = AccountPane::present(in);
    EXPECT_TRUE(p.signOut.enabled);
    EXPECT_EQ(p.signOut.reason, std::nullopt);
    EXPECT_TRUE(p.retry.visible);
    EXPECT_TRUE(p.retry.enabled);
}

// Takes the quota through loading, unlimited, numbers, a zero limit and unavailable, reusing the
// same inputs so that only the quota changes between the steps.
TEST(AccountPanePresentation, QuotaRows)
{
    AccountPaneInputs in = signedIn();
    AccountPanePresentation p = AccountPane::present(in);
    // No quota has been set yet, so the default status counts as loading, and refreshing waits for
    // that load.
    EXPECT_EQ(p.quotaRows, AccountPanePresentation::QuotaRows::loading);
    EXPECT_FALSE(p.refreshQuota.enabled);
    EXPECT_EQ(p.refreshQuota.reason, "Cloudquotum ophalen…");

    // An unlimited quota carries neither a limit nor a remainder; the flag alone selects the row.
    in.quota = AccountPaneQuotaStatus::available(AccountQuota{std::nullopt, std::nullopt, true});
    p = AccountPane::present(in);
    EXPECT_EQ(p.quotaRows, AccountPanePresentation::QuotaRows::unlimited);
    EXPECT_EQ(p.remainingText, "Onbeperkt");
    EXPECT_TRUE(p.refreshQuota.enabled);

    in.quota = AccountPaneQuotaStatus::available(AccountQuota{1250000, 312500, false});
    p = AccountPane::present(in);
    EXPECT_EQ(p.quotaRows, AccountPanePresentation::QuotaRows::numbers);
    // The fraction is what remains, not what is used: 312500 / 1250000 = 0.25.
    EXPECT_DOUBLE_EQ(p.fraction, 0.25);
    EXPECT_EQ(p.percentText, "25%");
    EXPECT_EQ(p.remainingText, "312.500");
    EXPECT_EQ(p.limitText, "1.250.000");

    // With a limit of 0 the fraction has to be 0; a plain 0 / 0 in floating point would give NaN
    // and no usable percentage.
    in.quota = AccountPaneQuotaStatus::available(AccountQuota{0, 0, false});
    p = AccountPane::present(in);
    EXPECT_DOUBLE_EQ(p.fraction, 0);
    EXPECT_EQ(p.percentText, "0%");
    EXPECT_EQ(p.remainingText, "0");

    in.quota = AccountPaneQuotaStatus::unavailable();
    EXPECT_EQ(AccountPane::present(in).unavailableText, "Cloudquotum is momenteel niet beschikbaar.");
    in.cloudNoticeText = QStringLiteral("Cloudverwerking is tijdelijk niet beschikbaar wegens onderhoud.");
    // A cloud notice replaces the general text, so the teacher reads the more specific cause.
    EXPECT_EQ(AccountPane::present(in).unavailableText, *in.cloudNoticeText);
}

} // namespace
} // namespace zv
