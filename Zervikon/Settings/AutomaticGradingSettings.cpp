/*
 * Builds the account form of the settings window and keeps it current. create() makes the form and
 * attaches a controller as its child, so the controller goes when the form does. Account and
 * maintenance signals, the expiry timer and the refresh actions all lead to changed(), which loads
 * the quota if its identity moved and then calls renderState(). That reads the whole state afresh,
 * passes it through AccountPane::present and copies the result into the widgets. A quota reply
 * arrives later and renders directly.
 */
#include "Zervikon/Settings/AutomaticGradingSettings.h"

#include "Zervikon/Account/WebSignInDialog.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Settings/AccountPanePresentation.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace zv::AutomaticGradingSettings {

namespace {

QProgressBar* spinner(QWidget* parent = nullptr)
{
    auto* bar = new QProgressBar(parent);
    // An empty range makes the bar a moving busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(56, 8);
    return bar;
}

QPushButton* paneButton(const QString& title)
{
    auto* b = new QPushButton(title);
    // Inside a dialog an auto-default button could be pressed by Enter from another field.
    b->setAutoDefault(false);
    // The title doubles as the object name, so rewording a button also changes the name it is
    // found by.
    b->setObjectName(title);
    return b;
}

QLabel* valueLabel()
{
    auto* label = new QLabel;
    // Values such as the e-mail address are shown literally; automatic detection could read markup
    // in them as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void render(QPushButton* button, const AccountPaneButton& state)
{
    button->setVisible(state.visible);
    button->setEnabled(state.enabled);
    setDisabledReason(button, state.reason);
}

// The pane's live part: it owns the quota state and renders the presentation on every change of
// the account, the maintenance state and the quota.
class AccountPaneController final : public QObject {
public:
    AccountPaneController(ZervikonAccount& account, Environment environment, SettingsForm* form)
        : QObject(form), account_(&account), env_(std::move(environment)), form_(form)
    {
        // The widgets must exist before any signal or render, because renderState() uses their
        // pointers without testing them.
        build();
        connect(&account, &ZervikonAccount::changed, this, &AccountPaneController::changed);
        connect(&OnlineMaintenanceState::shared(), &OnlineMaintenanceState::changed, this, &AccountPaneController::changed);
        expiry_.setSingleShot(true);
        connect(&expiry_, &QTimer::timeout, this, &AccountPaneController::changed);
        // The two tasks of a shown pane: the session refresh and the first quota load.
        QTimer::singleShot(0, this, [this] {
            // This runs from the event loop after the constructor has returned, and the account
            // may be gone by then.
            if (account_ && account_->isAvailable())
                account_->refreshSession(false);
            // Needed even without a session refresh, as the first call starts the quota load. If
            // the refresh has already triggered one, an unchanged identity makes this call render
            // only.
            changed();
        });
        // Gives the form its content at once; the quota status is still its default, loading.
        renderState();
    }

private:
    void build()
    {
        SettingsSection* section = form_->addSection(QStringLiteral("Account"));
        account_section_ = section;

        auto* status = new QWidget;
        auto* statusLayout = new QHBoxLayout(status);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        statusSpinner_ = spinner(status);
        statusSpinner_->setAccessibleName(AccountPane::busyText);
        statusText_ = valueLabel();
        // The same status text goes into a normal and a dimmed label, and renderState() shows at
        // most one of them, so no label has to be restyled.
        statusDimmed_ = new SettingsSecondaryLabel({}, status);
        statusLayout->addWidget(statusSpinner_);
        statusLayout->addWidget(statusText_);
        statusLayout->addWidget(statusDimmed_);
        status->setObjectName(QStringLiteral("account-status"));
        section->addRow(QStringLiteral("Aanmeldstatus"), status);

        email_ = valueLabel();
        email_->setObjectName(QStringLiteral("account-email"));
        email_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        emailRow_ = section->addRow(QStringLiteral("E-mailadres"), email_);

        signOut_ = paneButton(QStringLiteral("Log uit"));
        signIn_ = paneButton(QStringLiteral("Inloggen…"));
        delete_ = paneButton(QStringLiteral("Account verwijderen…"));
        retry_ = paneButton(QStringLiteral("Status opnieuw controleren"));
        // The destructive role: the title in the system's red.
        QPalette red = delete_->palette();
        red.setColor(QPalette::Active, QPalette::ButtonText, QColor(0xD7, 0x28, 0x1E));
        red.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0xD7, 0x28, 0x1E));
        // The disabled colour keeps the red at alpha 0x70, 112 of 255, so the button still looks
        // inactive.
        red.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xD7, 0x28, 0x1E, 0x70));
        delete_->setPalette(red);
        buttonsRow_ = section->addRow(QList<QWidget*>{signIn_, signOut_, delete_, retry_});

        // The form does not own the account, so the click handlers hold a guarded pointer and do
        // nothing once it is destroyed.
        const QPointer<ZervikonAccount> account(account_);
        connect(signOut_, &QPushButton::clicked, this, [account] {
            if (account)
                account->signOut();
        });
        connect(signIn_, &QPushButton::clicked, this, [this, account] {
            if (!account)
                return;
            std::shared_ptr<WebAuthenticator> browser;
            // The window is looked up at the click, since the form can be placed in another window
            // after it is built. Without a factory, signIn() receives a null browser.
            if (env_.webAuthenticationSession)
                browser = env_.webAuthenticationSession(form_->window());
            account->signIn(browser);
        });
        connect(delete_, &QPushButton::clicked, this, [this] {
            // This only opens a page; the session on this side is left as it is.
            if (env_.openURL)
                env_.openURL(ZervikonAccount::deletionURL());
        });
        connect(retry_, &QPushButton::clicked, this, [this, account] {
            if (!account)
                return;
            // Not tied to the pane: the retry runs to its end; the quota reloads if the pane lives.
            const QPointer<AccountPaneController> self(this);
            // The account is the continuation's context, so closing the pane does not cancel it,
            // and self must be tested before use.
            account->refreshSession(true).then(account, [self](std::optional<AccountSession>) {
                if (self) {
                    // Raising the counter gives a signed-in account a new identity. Without it,
                    // changed() would find the same identity and keep the old quota, even though
                    // the retry may have ended the cause of a failure.
                    ++self->quotaRefresh_;
                    self->changed();
                }
            });
        });

        quota_ = form_->addSection(QStringLiteral("Cloudquotum"));
        auto* loading = new QWidget;
        auto* loadingLayout = new QHBoxLayout(loading);
        loadingLayout->setContentsMargins(0, 0, 0, 0);
        loadingLayout->addWidget(spinner(loading));
        loadingLayout->addWidget(new SettingsSecondaryLabel(AccountPane::loadingQuotaText, loading));
        loading->setAccessibleName(AccountPane::loadingQuotaText);
        loadingRow_ = quota_->addRow(loading);

        bar_ = new QProgressBar;
        bar_->setObjectName(QStringLiteral("quota-bar"));
        // The bar counts in thousandths, finer than the whole percent in its text.
        bar_->setRange(0, 1000);
        bar_->setAccessibleName(QStringLiteral("Resterend quotum"));
        bar_->setMinimumWidth(160);
        bar_->setMaximumHeight(14);
        barRow_ = quota_->addRow(QStringLiteral("Resterend quotum"), bar_);
        remaining_ = valueLabel();
        remaining_->setObjectName(QStringLiteral("quota-remaining"));
        remainingRow_ = quota_->addRow(QStringLiteral("Beschikbare tokens"), remaining_);
        limit_ = valueLabel();
        limit_->setObjectName(QStringLiteral("quota-limit"));
        limitRow_ = quota_->addRow(QStringLiteral("Totaal quotum"), limit_);
        unavailable_ = new SettingsSecondaryLabel;
        unavailable_->setObjectName(QStringLiteral("quota-unavailable"));
        unavailable_->setWordWrap(true);
        unavailableRow_ = quota_->addRow(unavailable_);
        refresh_ = paneButton(QStringLiteral("Ververs quotum"));
        connect(refresh_, &QPushButton::clicked, this, [this] {
            // The first press turns identity 0 into 1, so changed() starts a new load even if an
            // earlier one is still running.
            ++quotaRefresh_;
            changed();
        });
        quota_->addRow(refresh_);
    }

    // The quota task's identity: the refresh counter while signed in, none otherwise. A new
    // identity supersedes the running request, whose reply is then dropped.
    void changed()
    {
        // Signed out gives none, signing in gives 0 and a refresh then gives 1. Account or
        // maintenance signals in between leave the value alone and so cause no new request.
        const std::optional<qint64> identity =
            account_ && account_->isSignedIn() ? std::optional<qint64>(quotaRefresh_) : std::nullopt;
        // started_ tells "never loaded" from "loaded while signed out". Without it the first
        // signed-out call would compare none with none and leave the status on loading.
        if (!started_ || identity != quotaIdentity_) {
            started_ = true;
            quotaIdentity_ = identity;
            loadQuota();
        }
        renderState();
    }

    void loadQuota()
    {
        // Raised before the client is tested, so losing the client also invalidates a reply still
        // under way.
        const quint64 generation = ++quotaGeneration_;
        const std::shared_ptr<CloudAssessmentClient> client = account_ ? account_->cloudClient() : nullptr;
        // Neither this exit nor the loading status below renders, because changed() does so right
        // after this method returns.
        if (!client) {
            quotaStatus_ = AccountPaneQuotaStatus::unavailable();
            return;
        }
        quotaStatus_ = AccountPaneQuotaStatus::loading();
        // An environment without its own quota function falls back to the regular request.
        const auto request = env_.quota ? env_.quota : &AccountCloudLink::quota;
        const QPointer<AccountPaneController> self(this);
        // The flag is false for loads before any refresh or retry and true afterwards. The
        // continuation takes the future itself, because one taking the plain value would be
        // skipped when the request throws.
        request(client, quotaRefresh_ > 0).then(this, [self, generation](QFuture<AccountQuota> reply) {
            // A slow reply from load 1 is dropped once load 2 has begun, so it cannot overwrite
            // the newer state.
            if (!self || generation != self->quotaGeneration_)
                return;
            // result() rethrows the request's exception, which turns a failed load into the
            // unavailable status here.
            try {
                self->quotaStatus_ = AccountPaneQuotaStatus::available(reply.result());
            } catch (...) {
                self->quotaStatus_ = AccountPaneQuotaStatus::unavailable();
            }
            self->renderState();
        });
    }

    void renderState()
    {
        // With the account gone, the pane keeps what it last showed.
        if (!account_)
            return;
        const OnlineMaintenanceState& gate = OnlineMaintenanceState::shared();
        // One instant serves both the blocked test and the timer below, so the two cannot disagree
        // about the time.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        AccountPaneInputs in;
        in.isAvailable = account_->isAvailable();
        in.isBusy = account_->isBusy();
        in.isSignedIn = account_->isSignedIn();
        in.hasStoredSession = account_->hasStoredSession();
        in.isZervikonMember = account_->isZervikonMember();
        in.accountEmail = account_->accountEmail();
        in.notice = account_->notice();
        in.noticeReason = account_->noticeReason();
        in.accountBlocked = gate.isBlocked(OnlineMaintenanceScope::account, now);
        in.hasMaintenanceNotice =
            gate.notice(OnlineMaintenanceScope::account).has_value() || gate.notice(OnlineMaintenanceScope::cloud).has_value();
        if (const auto cloud = gate.notice(OnlineMaintenanceScope::cloud))
            in.cloudNoticeText = cloud->errorDescription();
        in.quota = quotaStatus_;
        in.locale = env_.locale;
        const AccountPanePresentation p = AccountPane::present(in);

        statusSpinner_->setVisible(p.statusBusy);
        // Signed in reads in the window text, signed out dimmed.
        statusText_->setVisible(!p.statusBusy && !p.statusDimmed);
        statusDimmed_->setVisible(!p.statusBusy && p.statusDimmed);
        statusText_->setText(p.statusText);
        statusDimmed_->setText(p.statusText);
        email_->setText(p.email.value_or(QString()));
        emailRow_->setVisible(p.email.has_value());
        render(signOut_, p.signOut);
        render(signIn_, p.signIn);
        render(delete_, p.deleteAccount);
        render(retry_, p.retry);
        // Hides the row as a whole when none of its buttons shows, so that no empty row remains.
        buttonsRow_->setVisible(p.signOut.visible || p.signIn.visible || p.deleteAccount.visible || p.retry.visible);
        account_section_->setFooter(p.footer);

        quota_->setVisible(p.showsQuota);
        using Rows = AccountPanePresentation::QuotaRows;
        // Each row tests the kind itself, so for the kind none all of them are hidden and just the
        // refresh button is left in the section.
        loadingRow_->setVisible(p.quotaRows == Rows::loading);
        barRow_->setVisible(p.quotaRows == Rows::numbers);
        // This row serves two kinds: a number for a limited quota and "Onbeperkt" for an unlimited
        // one, which has no bar or total.
        remainingRow_->setVisible(p.quotaRows == Rows::numbers || p.quotaRows == Rows::unlimited);
        limitRow_->setVisible(p.quotaRows == Rows::numbers);
        unavailableRow_->setVisible(p.quotaRows == Rows::unavailable);
        // Scales to the bar's range: a fraction of 0.25 sets 250. Kinds without numbers set 0 on a
        // hidden bar.
        bar_->setValue(int(qRound(p.fraction * 1000)));
        bar_->setFormat(p.percentText);
        bar_->setAccessibleDescription(p.percentText);
        remaining_->setText(p.remainingText);
        limit_->setText(p.limitText);
        unavailable_->setText(p.unavailableText);
        render(refresh_, p.refreshQuota);

        // A blocked account scope opens again at its retry time: render then.
        if (const auto notice = gate.notice(OnlineMaintenanceScope::account); notice && in.accountBlocked)
            expiry_.start(int(std::min<qint64>(now.msecsTo(notice->retryAfter()) + 50, 24 * 3600 * 1000)));
    }

    QPointer<ZervikonAccount> account_;
    Environment env_;
    // The form is this object's parent and deletes it, so a plain pointer is enough.
    SettingsForm* form_;
    SettingsSection* account_section_ = nullptr;
    QProgressBar* statusSpinner_ = nullptr;
    QLabel* statusText_ = nullptr;
    SettingsSecondaryLabel* statusDimmed_ = nullptr;
    QLabel* email_ = nullptr;
    QWidget* emailRow_ = nullptr;
    QPushButton* signOut_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* buttonsRow_ = nullptr;
    SettingsSection* quota_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QWidget* barRow_ = nullptr;
    QLabel* remaining_ = nullptr;
    QWidget* remainingRow_ = nullptr;
    QLabel* limit_ = nullptr;
    QWidget* limitRow_ = nullptr;
    SettingsSecondaryLabel* unavailable_ = nullptr;
    QWidget* unavailableRow_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QTimer expiry_;

    AccountPaneQuotaStatus quotaStatus_;
    // Counts refresh presses and finished retries and is not reset on signing out. Signing in
    // again still loads, because the identity was none in between.
    qint64 quotaRefresh_ = 0;
    std::optional<qint64> quotaIdentity_;
    bool started_ = false;
    // Numbers the loads themselves, whereas the identity decides whether a load is due; a reply is
    // accepted only if its number is still the latest.
    quint64 quotaGeneration_ = 0;
};

} // namespace

// Fills in the desktop's URL opener, the sign-in dialog and the regular quota request, then
// delegates. The overload below lets a caller supply its own and makes no such choices.
SettingsForm* create(ZervikonAccount& account, SettingsForm::HeightReport reportHeight, QWidget* parent)
{
    Environment environment;
    environment.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.webAuthenticationSession = [](QWidget* anchor) { return std::make_shared<WebSignInDialog>(anchor); };
    environment.quota = &AccountCloudLink::quota;
    return create(account, std::move(reportHeight), std::move(environment), parent);
}

SettingsForm* create(ZervikonAccount& account, SettingsForm::HeightReport reportHeight, Environment environment,
                     QWidget* parent)
{
    auto* form = new SettingsForm(std::move(reportHeight), parent);
    form->setObjectName(QStringLiteral("settings-account"));
    // The pointer is not kept: the controller registers itself as a child of the form, which
    // deletes it.
    new AccountPaneController(account, std::move(environment), form);
    return form;
}

} // namespace zv::AutomaticGradingSettings
