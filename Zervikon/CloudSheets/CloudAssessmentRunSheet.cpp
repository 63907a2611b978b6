/*
 * Builds a dialog with a preflight page and a grading review page, and keeps both in step with a
 * state object that holds the run's logic. Control goes one way round: buttons and review
 * callbacks call the state, the state emits changed, and refresh() reads the state back into the
 * widgets. For the preflight page, refresh() hands the middle part to rebuildContent(), which
 * replaces its widgets only when a key made from the state differs from the last one. The
 * constructor has to build the widgets and connect changed before start(), since refresh() uses
 * them without null checks.
 */
#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/Model/DisplayNumbers.h"

#include "Zervikon/Chrome/ProminentButton.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudSheets/CloudGradingReview.h"
#include "Zervikon/CloudSheets/CloudQuotaBar.h"
#include "Zervikon/CloudSheets/CloudRunImageList.h"
#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zv {

namespace {

using namespace CloudSheetParts;

// The stretch between the two labels pushes the value to the right edge. Wrapping is off so that
// both stay on one line.
QWidget* labelledRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* l = text(label, row);
    l->setWordWrap(false);
    QLabel* v = text(value, row);
    v->setWordWrap(false);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(l);
    layout->addStretch(1);
    layout->addWidget(v);
    return row;
}

// Scales the label's own font, so a 12 pt label becomes 10.2 pt. The font must be sized in points,
// because pointSizeF() is -1 for a font sized in pixels. Returning the same label lets the call
// sit inside addWidget().
QLabel* caption(QLabel* label)
{
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    return label;
}

} // namespace

CloudAssessmentRunSheet::CloudAssessmentRunSheet(CloudAssessmentRun run, std::shared_ptr<CloudRun::Service> service,
                                                 CloudAssessmentRunCallbacks callbacks, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cloud-assessment-run"));
    // Copied first because run is moved into the state below, while the title and the button
    // accent still need the mode afterwards.
    const CloudAssessmentRun::Mode mode = run.mode;
    setWindowTitle(CloudAssessmentRun::title(mode));
    applyWorkspaceTheme(this, CloudAssessmentRun::step(mode));
    // The default dismiss callback is stored in the state, so it holds the sheet through a
    // QPointer and does nothing once the sheet is gone. advance() calls it after the last target;
    // a callback given by the caller replaces it, and then the caller decides how the sheet
    // closes.
    QPointer<CloudAssessmentRunSheet> self(this);
    if (!callbacks.dismiss)
        callbacks.dismiss = [self] {
            if (self)
                self->accept();
        };
    state_ = std::make_unique<CloudAssessmentRunState>(std::move(run), std::move(service), std::move(callbacks));
    connect(state_.get(), &CloudAssessmentRunState::changed, this, &CloudAssessmentRunSheet::refresh);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The sheet grows with the state it shows.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // Both pages go into this one layout. A hidden widget takes no room in a Qt layout, so with
    // the fixed size constraint the sheet's size follows what is visible.
    pages_ = outer;
    preflight_ = new QWidget(this);
    preflight_->setFixedWidth(600);
    auto* column = new QVBoxLayout(preflight_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(15);
    column->addWidget(symbolLabel(QStringLiteral("cloud"), CloudAssessmentRun::title(mode),
                                  palette().color(QPalette::WindowText), preflight_, 1.35, true));
    if (state_->service().isSyntheticPilot())
        column->addWidget(symbolLabel(QStringLiteral("testtube.2"), QStringLiteral("Cloudproef · Alleen fictief leerlingwerk"),
                                      secondaryColor(this), preflight_, 1.0, false, secondaryColor(this)));
    auto* targetRow = new QHBoxLayout;
    targetName_ = secondaryText(QString(), preflight_);
    targetCount_ = secondaryText(QString(), preflight_);
    targetCount_->setWordWrap(false);
    targetRow->addWidget(targetName_, 1);
    targetRow->addWidget(targetCount_);
    column->addLayout(targetRow);
    // The changing part has its own host widget, so rebuildContent() can empty it without touching
    // the target row, the usage line or the buttons.
    content_ = new QWidget(preflight_);
    contentHost_ = new QVBoxLayout(content_);
    contentHost_->setContentsMargins(0, 0, 0, 0);
    contentHost_->setSpacing(15);
    column->addWidget(content_, 1);
    usage_ = secondaryText(QString(), preflight_);
    column->addWidget(usage_);
    column->addWidget(divider(preflight_));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(preflight_);
    close_->setShortcut(QKeySequence::Cancel);
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // Enter. Turning this off here and on the next button leaves send as the default button.
    close_->setAutoDefault(false);
    // Closing goes through reject() and so through done(), which cancels the run. The same route
    // serves while the button reads Stop.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    next_ = new QPushButton(preflight_);
    next_->setAutoDefault(false);
    connect(next_, &QPushButton::clicked, this, [this] { state_->advance(); });
    send_ = new QPushButton(preflight_);
    send_->setDefault(true);
    makeProminent(send_, accent(CloudAssessmentRun::step(mode)));
    connect(send_, &QPushButton::clicked, this, [this] { state_->submit(); });
    buttons->addWidget(close_);
    buttons->addWidget(next_);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    pages_->addWidget(preflight_);

    reviewPage_ = new QWidget(this);
    reviewLayout_ = new QVBoxLayout(reviewPage_);
    reviewLayout_->setContentsMargins(0, 0, 0, 12);
    reviewLayout_->setSpacing(0);
    pages_->addWidget(reviewPage_);

    // Draws the preparing content at once. start() emits nothing until the preparation has
    // finished or failed, so without this call the labels and buttons would stay empty until then.
    refresh();
    state_->start();
}

// Covers a sheet that is deleted without having been closed, for instance by its parent.
// Cancelling again after done() does no harm, as it only raises two counters.
CloudAssessmentRunSheet::~CloudAssessmentRunSheet()
{
    if (state_)
        state_->cancel();
}

// QDialog's accept() and reject() both end here, so one override covers both. The run is cancelled
// before the dialog closes, so that a reply arriving later is ignored.
void CloudAssessmentRunSheet::done(int result)
{
    state_->cancel();
    QDialog::done(result);
}

CloudGradingReview* CloudAssessmentRunSheet::review() const { return review_.data(); }

// Visibility is tested relative to content_, so the text can be read even when the sheet itself is
// not on screen.
QString CloudAssessmentRunSheet::contentText() const
{
    QStringList texts;
    for (const QLabel* l : content_->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(content_))
            texts.append(l->text());
    return texts.join(QLatin1Char('\n'));
}

// Replaces the widgets in the middle of the preflight page. The first match wins, in this order:
// link result, review result, error, ready to send, still preparing. The key and the widgets are
// chosen by two separate chains of tests, which must keep the same order.
void CloudAssessmentRunSheet::rebuildContent()
{
    const CloudAssessmentRunState& s = *state_;
    // The key names the branch and the values it shows. A new value shown in a branch must be
    // added here too, or a change in it will not reach the screen. For example, an unlimited quota
    // with no remaining figure, permission given and the first target gives "ready:<id>:-1:1:1:0".
    // Link and review keys carry no batch number, but two equal results in a row are still
    // redrawn, because advance() emits a preparing state in between.
    QString key;
    if (s.linkCount())
        key = QStringLiteral("link:%1").arg(*s.linkCount());
    else if (s.reviewStatus())
        key = QStringLiteral("review:%1").arg(int(*s.reviewStatus()));
    else if (s.error())
        key = QStringLiteral("error:") + *s.error();
    else if (s.prepared() && s.quota())
        key = QStringLiteral("ready:%1:%2:%3:%4:%5")
                  .arg(s.prepared()->requestID.toString())
                  .arg(s.quota()->remaining.value_or(-1))
                  .arg(s.quota()->unlimited)
                  .arg(s.serverPermits())
                  .arg(s.batch());
    else
        key = QStringLiteral("preparing:%1").arg(s.batch());
    // Pressing send changes neither the prepared images nor the quota, so the key stays the same
    // and the image list keeps its widgets and scroll position.
    if (key == contentKey_)
        return;
    contentKey_ = key;
    // takeAt() hands over the layout item but not the widget, which stays a child of content_, so
    // each needs its own deletion. The trailing stretch is an item without a widget.
    while (QLayoutItem* item = contentHost_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget* host = content_;
    const QLocale& locale = DisplayNumbers::locale();
    if (s.linkCount()) {
        contentHost_->addWidget(text(QStringLiteral("%1 opgavevoorstellen").arg(*s.linkCount()), host, 1.05, true));
        contentHost_->addWidget(
            secondaryText(QStringLiteral("Bekijk de oranje kaders in Koppelen en bevestig ze daar per opgave."), host));
    } else if (s.reviewStatus()) {
        contentHost_->addWidget(text(*s.reviewStatus() == CloudRun::ReviewStatus::confirmed
                                         ? QStringLiteral("De tweede corrector bevestigt deze beoordeling.")
                                         : QStringLiteral("Bekijk de oranje suggestie bij deze opgave in Zervikon."),
                                     host, 1.05, true));
    } else if (s.error()) {
        contentHost_->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), *s.error(), secondaryColor(this), host,
                                            1.0, false, secondaryColor(this)));
        // The layout was emptied above, so item 0 is the row just added. Wrapping keeps a long
        // error message within the page's fixed width.
        if (QLabel* l = contentHost_->itemAt(0)->widget()->findChild<QLabel*>())
            l->setWordWrap(true);
    } else if (s.prepared() && s.quota()) {
        const CloudRun::Prepared& prepared = *s.prepared();
        const CloudRun::Quota& quota = *s.quota();
        const bool local = s.service().isLocalTest();
        if (!s.serverPermits())
            contentHost_->addWidget(secondaryText(QStringLiteral("Cloudverwerking is nog niet vrijgegeven."), host));
        contentHost_->addWidget(secondaryText(
            local ? QStringLiteral("Controleer alle uitsneden. Gebruik voor deze lokale proef alleen fictief leerlingwerk.")
                  : QStringLiteral("Controleer de afbeeldingen die worden verstuurd. De leerlingenlijst, namen en de "
                                   "koppeling met tijdelijke ID’s blijven op deze computer."),
            host));
        // A local test skips the notice about sending images to an outside service.
        if (!local)
            contentHost_->addWidget(caption(secondaryText(
                QStringLiteral("Deze afbeeldingen gaan naar de EU-API van OpenAI. We vragen geen blijvende "
                               "API-antwoordgeschiedenis (store:false). Voor misbruik- en veiligheidscontrole kan OpenAI "
                               "inhoud standaard tot 30 dagen bewaren, en langer bij wettelijke of "
                               "veiligheidsuitzonderingen. Dit is geen Zero Data Retention. Controleer de beelden vóór "
                               "verzending op persoonsgegevens."),
                host)));
        if (s.run().mode == CloudAssessmentRun::Mode::secondCorrector)
            contentHost_->addWidget(secondaryText(
                QStringLiteral("De afgebeelde correctietekens en opmerkingen gaan mee. Controleer ook die op persoonsgegevens."),
                host));
        // The notice appears as soon as one prepared image has the solution role, whatever the
        // mode.
        if (std::any_of(prepared.previewPages.cbegin(), prepared.previewPages.cend(),
                        [](const CloudRun::Image& i) { return i.role == CloudRun::Role::solution; }))
            contentHost_->addWidget(secondaryText(
                QStringLiteral("Het volledige correctiemodel wordt meegestuurd. Alle pagina’s staan in het voorbeeld."), host));
        // A missing remaining figure counts as 0 in the estimate, and is shown as 0 unless the
        // quota is unlimited. The key above uses -1 for it, so a change from missing to a real 0
        // still redraws the page.
        const CloudRecognitionEstimate estimate = s.estimate(prepared, quota.remaining.value_or(0));
        const auto [low, high] = estimate.tokens();
        contentHost_->addWidget(labelledRow(QStringLiteral("Geschatte tokens"),
                                            locale.toString(low) + QStringLiteral("\u2013") + locale.toString(high), host));
        if (quota.unlimited) {
            contentHost_->addWidget(labelledRow(QStringLiteral("Beschikbaar quotum"), QStringLiteral("Onbeperkt"), host));
        } else {
            contentHost_->addWidget(
                labelledRow(QStringLiteral("Beschikbaar quotum"), locale.toString(estimate.availableQuota), host));
            contentHost_->addWidget(new CloudQuotaBar(estimate.quotaMeter(), host));
        }
        // This is the same test that disables the send button through sendDisabledReason(), so the
        // warning and the button agree.
        if (s.quotaShort())
            contentHost_->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"),
                                                QStringLiteral("Er is onvoldoende beschikbaar quotum om deze taak te starten."),
                                                CollegeColors::magenta(), host, 1.0, false, CollegeColors::magenta()));
        auto* scroll = new QScrollArea(host);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The fixed height keeps the list the same size for 2 images or 40; the rest is reached by
        // scrolling.
        scroll->setFixedHeight(340);
        scroll->setWidget(new CloudRunImageList(prepared, false, scroll));
        contentHost_->addWidget(scroll);
        contentHost_->addWidget(secondaryText(
            QStringLiteral("Door op Verstuur uitsneden te klikken, bevestig je dat de afbeeldingen geen namen of andere "
                           "persoonsgegevens van leerlingen bevatten."),
            host));
    } else {
        auto* row = new QWidget(host);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* progress = new QProgressBar(row);
        // A range of 0 to 0 turns the bar into a busy indicator, as the preparation reports no
        // progress.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(60, 6);
        layout->addWidget(progress);
        QLabel* label = text(QStringLiteral("Uitsneden worden lokaal voorbereid…"), row);
        label->setWordWrap(false);
        layout->addWidget(label);
        layout->addStretch(1);
        contentHost_->addWidget(row);
    }
    contentHost_->addStretch(1);
}

// Runs on every changed signal. While a draft is under review it fills the review page and returns
// early; otherwise it removes any old review and updates the preflight widgets.
void CloudAssessmentRunSheet::refresh()
{
    CloudAssessmentRunState& s = *state_;
    const QLocale& locale = DisplayNumbers::locale();
    const QString usageText = s.usage() ? QStringLiteral("Verbruikt: %1 tokens")
                                              .arg(locale.toString(s.usage()->inputTokens + s.usage()->outputTokens))
                                        : QString();
    if (s.showsReview()) {
        // The review is built once and kept while the draft's id stays the same, so other changes
        // do not disturb what the user has entered. A draft with another id is loaded into the
        // existing widget. showsReview() has already made sure that draft and prepared are
        // present.
        if (!review_ || review_->state().draft.id != s.draft()->id) {
            if (review_) {
                review_->setDraft(*s.draft());
            } else {
                reviewImages_ = new CloudRunImageList(*s.prepared(), true, nullptr);
                CloudGradingReviewCallbacks callbacks;
                // The review callbacks hold a plain pointer to the state, so they may run only
                // while the sheet still owns it.
                CloudAssessmentRunState* state = state_.get();
                callbacks.pageLabel = [state](const PageRef& page) { return state->pageLabel(page); };
                callbacks.onApprove = [state](const CloudGradingDraft::Approval& a) { return state->approve(a); };
                callbacks.onReject = [state] { state->reject(); };
                QPointer<CloudAssessmentRunSheet> self(this);
                callbacks.onDismiss = [self] {
                    if (self)
                        self->reject();
                };
                QPointer<CloudRunImageList> images(reviewImages_);
                // Without an approval an empty list is set, which takes the marks off the pages.
                // The checks matter because the image list may have been deleted and advance()
                // clears the prepared images.
                callbacks.preview = [images, state](const std::optional<CloudGradingDraft::Approval>& approval) {
                    if (images && state->prepared())
                        images->setReviewMarks(approval ? state->service().paperMarks(*approval, *state->prepared(),
                                                                                      state->gradingPageSizes())
                                                        : QList<ErrorMark>(),
                                               state->gradingPageSizes());
                };
                review_ = new CloudGradingReview(*s.draft(), s.target().name(), std::move(callbacks), reviewImages_, reviewPage_);
                reviewLayout_->addWidget(review_);
                reviewUsage_ = secondaryText(QString(), reviewPage_);
                reviewUsage_->setContentsMargins(24, 0, 24, 0);
                reviewLayout_->addWidget(reviewUsage_);
            }
        }
        reviewUsage_->setText(usageText);
        reviewUsage_->setVisible(!usageText.isEmpty());
        reviewPage_->show();
        preflight_->hide();
        return;
    }
    // Approving gets here from inside the review's own callback: onApprove, approve(), advance(),
    // changed, refresh(). Deletion therefore has to wait for the event loop. The pointers are
    // cleared at once, so the next draft builds a new review.
    if (review_) {
        review_->deleteLater();
        review_ = nullptr;
        reviewUsage_->deleteLater();
        reviewUsage_ = nullptr;
        reviewImages_ = nullptr;
    }
    reviewPage_->hide();
    const CloudAssessmentRun::Target& target = s.target();
    const CloudAssessmentRun::GradingTarget* grading = CloudRun::grading(target);
    targetName_->setText(grading ? target.name() + QStringLiteral("   ") + grading->question.displayLabel() : target.name());
    // The counter appears from two targets on. batch() counts from 0, so the first of three reads
    // "Taak 1 van 3".
    targetCount_->setVisible(s.run().targets.size() >= 2);
    targetCount_->setText(QStringLiteral("Taak %1 van %2").arg(s.batch() + 1).arg(s.run().targets.size()));
    rebuildContent();
    usage_->setText(usageText);
    usage_->setVisible(!usageText.isEmpty());
    close_->setText(s.closeTitle());
    next_->setVisible(s.showsNextButton());
    next_->setText(s.nextTitle());
    // advance() does not test for a running submission itself; disabling the button is what keeps
    // the user from skipping a task in the middle of one.
    next_->setEnabled(!s.sending());
    setDisabledReason(next_, s.sending() ? std::optional(QStringLiteral("De cloudtaak is bezig.")) : std::nullopt);
    send_->setVisible(s.showsSendButton());
    send_->setText(s.sendTitle());
    // One optional value both disables the button and explains why, so a disabled send button has
    // a reason attached.
    const std::optional<QString> reason = s.sendDisabledReason();
    send_->setEnabled(!reason);
    setDisabledReason(send_, reason);
}

} // namespace zv
