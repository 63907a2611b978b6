/*
 * Shows one proposed correction for a pupil's answer and lets the teacher adjust, reject or
 * confirm it. The frame and the footer are built once, while buildDraftContent makes the strikes
 * and the follow-through again whenever a draft with another id arrives. The choices live in
 * state_ and not in the widgets: a handler writes its change there and calls refresh, which sets
 * the widgets from the state. Because those settings send signals too, refresh raises a flag that
 * makes the editing handlers return at once. Approving, rejecting and closing are left to the
 * callbacks.
 */
#include "Zervikon/CloudSheets/CloudGradingReview.h"
#include "Zervikon/Model/DisplayNumbers.h"

#include "Zervikon/Chrome/ProminentButton.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/Records.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

using namespace CloudSheetParts;

QColor magenta() { return CollegeColors::magenta(); }

// A rounded box filled with a colour at an opacity.
class TintedBox : public QWidget {
public:
    // An invalid tint asks for the neutral box; a valid one is used with the opacity it already
    // carries.
    TintedBox(QColor tint, qreal radius, QWidget* parent) : QWidget(parent), tint_(tint), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The neutral colour is looked up at each paint, so it follows a change of palette. It is
        // the text colour at 4.5%, which gives a faint shade on light and dark backgrounds alike.
        QColor c = tint_.isValid() ? tint_ : palette().color(QPalette::WindowText);
        if (!tint_.isValid())
            c.setAlphaF(0.045);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    QColor tint_;
    qreal radius_;
};

QColor withReviewAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// Returns its argument, as sized does, so that the two can be nested around a new label.
QLabel* tinted(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// Multiplies the present size, so a second call adds to the first: 10 points at 0.85 become 8.5.
// The font must be set in points, since one set in pixels reports -1 here.
QLabel* sized(QLabel* label, double scale)
{
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    return label;
}

// A text field of 2 to 3 lines that grows with its text.
class CommentField : public QPlainTextEdit {
public:
    explicit CommentField(QWidget* parent) : QPlainTextEdit(parent)
    {
        // Tab moves to the next field instead of typing a tab, so the panel can be worked through
        // by keyboard.
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Two to three lines plus 14 pixels for the edges: a line spacing of 16 gives heights from
        // 46 to 62.
        const int line = fontMetrics().lineSpacing();
        setMinimumHeight(line * 2 + 14);
        setMaximumHeight(line * 3 + 14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        const int line = fontMetrics().lineSpacing();
        // The document of a plain text edit gives its height in lines, not pixels. One line is
        // raised to 2 and five are cut to 3, beyond which the field scrolls.
        const int lines = std::clamp(int(document()->size().height()), 2, 3);
        return QSize(200, line * lines + 14);
    }
};

} // namespace

// Ties a strike's id to its widgets. The widgets belong to their Qt parents and the struct itself
// to rows_. `comment` and `warning` are made together, so either both are set or both are null.
struct CloudGradingReview::StrikeRow {
    QUuid id;
    QWidget* box = nullptr;
    QCheckBox* toggle = nullptr;
    QPlainTextEdit* comment = nullptr;
    QLabel* warning = nullptr;
};

// The order matters: the heading, the scroll area and the footer come first, because
// buildDraftContent fills the subtitle and draftLayout_, and refresh uses the score, the failure
// row and the confirm button without testing them.
CloudGradingReview::CloudGradingReview(CloudGradingDraft draft, QString studentName, CloudGradingReviewCallbacks callbacks,
                                       QWidget* preview, QWidget* parent)
    : QWidget(parent), state_(std::move(draft)), studentName_(std::move(studentName)), callbacks_(std::move(callbacks)),
      preview_(preview)
{
    setObjectName(QStringLiteral("cloud-grading-review"));
    applyWorkspaceTheme(this, WorkStep::marking);
    setFixedWidth(600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    // Heading.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    auto* badge = new QLabel(this);
    {
        // The pixmap has device pixels but is drawn in logical ones: at a ratio of 2 it measures
        // 90 by 90 while the circle is still drawn as 45 by 45, so it stays sharp.
        const qreal dpr = devicePixelRatioF();
        QPixmap circle(QSize(45, 45) * dpr);
        circle.setDevicePixelRatio(dpr);
        circle.fill(Qt::transparent);
        QPainter p(&circle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withReviewAlpha(magenta(), 0.12));
        p.drawEllipse(QRectF(0, 0, 45, 45));
        // A 22-pixel symbol centred in 45 pixels: (45 - 22) / 2 = 11.5.
        Symbols::draw(p, QStringLiteral("sparkles"), QRectF(11.5, 11.5, 22, 22), magenta());
        // The painter must finish before the label takes the pixmap.
        p.end();
        badge->setPixmap(circle);
        badge->setFixedSize(45, 45);
        badge->setAccessibleName(QString());
    }
    heading->addWidget(badge, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(text(QStringLiteral("Correctievoorstel controleren"), this, 1.35, true));
    // Empty for now; buildDraftContent fills it, as it names the question of the draft.
    subtitle_ = secondaryText(QString(), this);
    subtitle_->setWordWrap(false);
    titles->addWidget(subtitle_);
    heading->addLayout(titles, 1);
    heading->addSpacing(8);
    auto* scoreColumn = new QVBoxLayout;
    scoreColumn->setSpacing(2);
    QLabel* scoreCaption = sized(secondaryText(QStringLiteral("Voorgestelde score"), this), 0.85);
    scoreCaption->setWordWrap(false);
    scoreCaption->setAlignment(Qt::AlignRight);
    // Left empty here, since refresh writes the score after each change.
    score_ = text(QString(), this, 1.35, true);
    score_->setObjectName(QStringLiteral("cloud-grading-score"));
    score_->setAlignment(Qt::AlignRight);
    score_->setWordWrap(false);
    scoreColumn->addWidget(scoreCaption);
    scoreColumn->addWidget(score_);
    heading->addLayout(scoreColumn);
    layout->addLayout(heading);
    layout->addWidget(divider(this));

    // The scrolled content.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(405);
    scroll->setMinimumHeight(260);
    auto* content = new QWidget(scroll);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 4, 0);
    contentLayout->setSpacing(16);

    previewDisclosure_ = new QToolButton(content);
    previewDisclosure_->setText(QStringLiteral("Voorvertoning op het leerlingwerk"));
    previewDisclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    previewDisclosure_->setAutoRaise(true);
    // Only flips the state; refresh then turns the arrow and shows or hides the preview.
    connect(previewDisclosure_, &QToolButton::clicked, this, [this] {
        state_.showsPreview = !state_.showsPreview;
        refresh();
    });
    contentLayout->addWidget(previewDisclosure_);
    // The preview widget is optional. Once it has its new parent, Qt deletes it together with the
    // content.
    if (preview_) {
        preview_->setParent(content);
        contentLayout->addWidget(preview_);
    }

    // Evidence box.
    auto* evidence = new TintedBox(QColor(), 12, content);
    {
        auto* e = new QVBoxLayout(evidence);
        e->setContentsMargins(12, 12, 12, 12);
        e->setSpacing(6);
        const CloudGradingDraft& d = state_.draft;
        // A confidence outside 0 to 1 is treated like a missing one, and the general advice
        // appears instead of an impossible percentage. A NaN also fails these comparisons. A value
        // of 0.876 is shown as 88 percent.
        if (d.confidence && *d.confidence >= 0 && *d.confidence <= 1) {
            auto* row = new QHBoxLayout;
            QLabel* label = text(QStringLiteral("Zekerheid volgens het model"), evidence);
            label->setWordWrap(false);
            row->addWidget(label);
            row->addStretch(1);
            row->addWidget(text(DisplayNumbers::locale().toString(qRound(*d.confidence * 100)) + DisplayNumbers::locale().percent(), evidence));
            e->addLayout(row);
        } else {
            e->addWidget(secondaryText(QStringLiteral("Controleer automatisch zervikon altijd zelf."), evidence));
        }
        // Cut to 800 characters, so that a long explanation doesn't push the strikes far down.
        if (d.evidence && !d.evidence->isEmpty())
            e->addWidget(text(CloudDraftText::leftCharacters(*d.evidence, 800), evidence));
        e->addWidget(secondaryText(
            QStringLiteral("Vergelijk het voorstel met het leerlingwerk en het correctiemodel. De correctie wordt pas "
                           "definitief als je deze opgave bevestigt. Batchvoorstellen kun je samen overnemen; ze blijven "
                           "oranje gemarkeerd totdat je ze zelf bevestigt."),
            evidence));
    }
    contentLayout->addWidget(evidence);
    // A fixed place above the stretch, so the rebuilt draft content returns to the same spot each
    // time.
    draftLayout_ = new QVBoxLayout;
    draftLayout_->setSpacing(10);
    contentLayout->addLayout(draftLayout_);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    layout->addWidget(divider(this));

    layout->addLayout(buildFooter());

    // Building comes before refresh, which sets the ticks, the visibility and the warnings of what
    // was built.
    buildDraftContent();
    refresh();
}

// The failure note over close, reject and confirm.
QLayout* CloudGradingReview::buildFooter()
{
    auto* footer = new QVBoxLayout;
    footer->setSpacing(8);
    failureRow_ = symbolLabel(QStringLiteral("exclamationmark.triangle"),
                              QStringLiteral("De correctie kon niet worden opgeslagen. Controleer of de opgave nog actueel is."),
                              magenta(), this, 1.0, false, magenta());
    failure_ = failureRow_->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    footer->addWidget(failureRow_, 0, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    // Escape works as this button on most platforms. The panel doesn't close itself; that is up to
    // the callback.
    auto* close = new QPushButton(QStringLiteral("Sluit"), this);
    close->setShortcut(QKeySequence::Cancel);
    reject_ = new QPushButton(QStringLiteral("Verwerp voorstel"), this);
    confirm_ = new QPushButton(Symbols::icon(QStringLiteral("checkmark"), Qt::white), QStringLiteral("Bevestig deze correctie"), this);
    makeProminent(confirm_, magenta());
    confirm_->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] {
        if (callbacks_.onDismiss)
            callbacks_.onDismiss();
    });
    connect(reject_, &QPushButton::clicked, this, [this] {
        if (callbacks_.onReject)
            callbacks_.onReject();
    });
    // The state makes the approval and hands it to the callback. The refresh afterwards brings up
    // the failure note when the state has recorded that the approval failed.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        state_.confirm(callbacks_.onApprove);
        refresh();
    });
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(reject_);
    buttons->addWidget(confirm_);
    footer->addLayout(buttons);
    return footer;
}

// The rows are plain structs without a Qt parent, so they are freed here; their widgets go with
// the widget tree.
CloudGradingReview::~CloudGradingReview() { qDeleteAll(rows_); }

void CloudGradingReview::setDraft(const CloudGradingDraft& draft)
{
    // Compared before showDraft replaces the draft, after which the ids would always be equal.
    // With the same id the widgets stay, and with them the cursor and focus in a comment being
    // typed.
    const bool changed = draft.id != state_.draft.id;
    state_.showDraft(draft);
    if (changed)
        buildDraftContent();
    refresh();
}

// Null for an unknown id, and for each id while the draft can't be reviewed, as no rows are made
// then.
QCheckBox* CloudGradingReview::strikeToggle(const QUuid& id) const
{
    for (StrikeRow* r : rows_)
        if (r->id == id)
            return r->toggle;
    return nullptr;
}

// Null as well for a strike that has a row but no valid position, since it gets no comment field.
QPlainTextEdit* CloudGradingReview::commentField(const QUuid& id) const
{
    for (StrikeRow* r : rows_)
        if (r->id == id)
            return r->comment;
    return nullptr;
}

void CloudGradingReview::buildDraftContent()
{
    // Deletes the widgets of the previous draft. This comes before freeing the rows, because the
    // text handlers of the comment fields hold a pointer to their row.
    delete draftContent_;
    qDeleteAll(rows_);
    rows_.clear();
    // These pointed into the content just deleted. A new draft may lack the part, and refresh
    // decides by null whether to touch it.
    notAttempted_ = nullptr;
    followThrough_ = nullptr;
    steps_ = nullptr;
    stepsWarning_ = nullptr;
    followSection_ = nullptr;
    followEditor_ = nullptr;
    draftContent_ = new QWidget(this);
    auto* layout = new QVBoxLayout(draftContent_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    draftLayout_->addWidget(draftContent_);
    const CloudGradingDraft& d = state_.draft;
    subtitle_->setText(studentName_ + QStringLiteral("  \u00b7  ") + Question::displayLabel(d.questionNumber));

    // An unusable draft shows this note alone: no rows and no follow-through are built, so there
    // is nothing to select.
    if (!d.isReviewable()) {
        layout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"),
                                      QStringLiteral("Dit voorstel bevat ongeldige gegevens en kan niet worden bevestigd."),
                                      secondaryColor(this), draftContent_, 1.0, false, secondaryColor(this)));
        return;
    }
    // The box is offered only when the proposal itself suggests that the answer was not attempted.
    if (d.suggestsNotAttempted) {
        notAttempted_ = new QCheckBox(QStringLiteral("Bevestig dat de opgave niet is gemaakt"), draftContent_);
        connect(notAttempted_, &QCheckBox::toggled, this, [this](bool on) {
            // refresh sets this box as well, which sends the same signal; without this test the
            // handler would call refresh from within refresh.
            if (refreshing_)
                return;
            state_.notAttempted = on;
            refresh();
        });
        layout->addWidget(notAttempted_);
    }
    buildStrikes(layout);
    if (d.followThrough)
        buildFollowThrough(layout);
}

// The proposed strikes: the heading, a note when there are none or too many, a row each.
void CloudGradingReview::buildStrikes(QVBoxLayout* layout)
{
    const CloudGradingDraft& d = state_.draft;
    strikeSection_ = new QWidget(draftContent_);
    auto* strikes = new QVBoxLayout(strikeSection_);
    strikes->setContentsMargins(0, 0, 0, 0);
    strikes->setSpacing(10);
    strikes->addWidget(text(d.isAdditive ? QStringLiteral("Voorgestelde krullen") : QStringLiteral("Voorgestelde kruisjes"),
                            strikeSection_, 1.05, true));
    // The note on the maximum appears only when there is something to choose: with a maximum of 3,
    // five strikes show it and three don't.
    if (d.strikes.isEmpty()) {
        strikes->addWidget(secondaryText(d.isAdditive ? QStringLiteral("Het model stelt geen krullen voor.")
                                                      : QStringLiteral("Het model stelt geen kruisjes voor."),
                                         strikeSection_));
    } else if (d.strikes.size() > d.maximum) {
        strikes->addWidget(secondaryText(
            (d.isAdditive ? QStringLiteral("Kies maximaal %1 krullen. Elke krul geeft één punt.")
                          : QStringLiteral("Kies maximaal %1 kruisjes. Elk kruisje kost één punt."))
                .arg(d.maximum),
            strikeSection_));
    }
    // Rows are numbered from 1 in the order of the draft. The number is for reading only; the
    // handlers and refresh find a strike by its id.
    int number = 0;
    for (const CloudGradingDraft::Strike& s : d.strikes) {
        StrikeRow* row = strikeRow(s, ++number);
        strikes->addWidget(row->box);
        rows_.append(row);
    }
    layout->addWidget(strikeSection_);
}

// One strike's row: its toggle, its page, the model's evidence, and the comment with its warning
// where the strike has a position.
CloudGradingReview::StrikeRow* CloudGradingReview::strikeRow(const CloudGradingDraft::Strike& s, int number)
{
    const CloudGradingDraft& d = state_.draft;
    // The caller must add the result to rows_, which is both what refresh walks through and what
    // frees it.
    auto* row = new StrikeRow;
    row->id = s.id;
    row->box = new TintedBox(QColor(), 10, strikeSection_);
    auto* box = new QVBoxLayout(row->box);
    box->setContentsMargins(11, 11, 11, 11);
    box->setSpacing(7);
    auto* top = new QHBoxLayout;
    row->toggle = new QCheckBox(
        (d.isAdditive ? QStringLiteral("Krul %1") : QStringLiteral("Kruisje %1")).arg(number), row->box);
    row->toggle->setIcon(Symbols::icon(d.isAdditive ? QStringLiteral("checkmark") : QStringLiteral("xmark"),
                                       palette().color(QPalette::WindowText)));
    // The handler keeps a copy of the id, since `s` lies inside a draft that setDraft may replace.
    const QUuid id = s.id;
    connect(row->toggle, &QCheckBox::toggled, this, [this, id](bool on) {
        if (refreshing_)
            return;
        state_.setSelected(id, on);
        refresh();
    });
    top->addWidget(row->toggle);
    top->addStretch(1);
    // The caller may supply its own page names; without that callback the state's built-in label
    // is used.
    QLabel* page = secondaryText(callbacks_.pageLabel ? callbacks_.pageLabel(s.page)
                                                      : CloudGradingReviewState::builtInPageLabel(s.page),
                                 row->box);
    page->setWordWrap(false);
    top->addWidget(page);
    box->addLayout(top);
    if (s.evidence && !s.evidence->isEmpty())
        box->addWidget(secondaryText(CloudDraftText::leftCharacters(*s.evidence, 400), row->box));
    // A comment belongs to a mark on the page, so a strike without a valid position gets a toggle
    // but no field.
    if (s.hasValidPosition()) {
        row->comment = new CommentField(row->box);
        row->comment->setPlaceholderText(QStringLiteral("Opmerking bij correctieteken"));
        row->comment->setAccessibleName(QStringLiteral("Opmerking bij correctieteken %1").arg(number));
        // Filled before the signal is connected, so that the starting text isn't recorded as an
        // edit by the teacher.
        row->comment->setPlainText(state_.commentText(s));
        connect(row->comment, &QPlainTextEdit::textChanged, this, [this, row] {
            if (refreshing_)
                return;
            // Stored under the strike's id at each keystroke. Unticking the strike hides the field
            // but leaves its text, so the comment is there again after ticking it once more.
            state_.comments.insert(row->id, row->comment->toPlainText());
            refresh();
        });
        box->addWidget(row->comment);
        // Made once with the limit in its text; refresh shows it only while the comment is too
        // long, so typing isn't cut off at the limit.
        row->warning = tinted(sized(text(QStringLiteral("Gebruik maximaal %1 tekens per opmerking.")
                                             .arg(CloudGradingDraft::maximumCommentLength),
                                         row->box),
                                    0.85),
                              magenta());
        box->addWidget(row->warning);
    }
    return row;
}

// The follow-through: its switch, and the editor of its steps with their warning.
void CloudGradingReview::buildFollowThrough(QVBoxLayout* layout)
{
    const CloudGradingDraft& d = state_.draft;
    followSection_ = new TintedBox(withReviewAlpha(magenta(), 0.07), 10, draftContent_);
    auto* f = new QVBoxLayout(followSection_);
    f->setContentsMargins(12, 12, 12, 12);
    f->setSpacing(8);
    followThrough_ = new QCheckBox(QStringLiteral("Doorrekening opnemen"), followSection_);
    followThrough_->setIcon(Symbols::icon(QStringLiteral("arrow.turn.down.right"), magenta()));
    {
        QFont font = followThrough_->font();
        font.setWeight(QFont::DemiBold);
        followThrough_->setFont(font);
        QPalette p = followThrough_->palette();
        // Both roles are set, so the label is magenta whichever of them the style uses for check
        // box text.
        p.setColor(QPalette::WindowText, magenta());
        p.setColor(QPalette::ButtonText, magenta());
        followThrough_->setPalette(p);
    }
    connect(followThrough_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_)
            return;
        state_.includesFollowThrough = on;
        refresh();
    });
    f->addWidget(followThrough_);
    // A container of its own, so that the page, the instruction, the steps and the warning can be
    // hidden together while the switch stays visible.
    followEditor_ = new QWidget(followSection_);
    auto* e = new QVBoxLayout(followEditor_);
    e->setContentsMargins(0, 0, 0, 0);
    e->setSpacing(8);
    e->addWidget(secondaryText(callbacks_.pageLabel ? callbacks_.pageLabel(d.followThrough->page)
                                                    : CloudGradingReviewState::builtInPageLabel(d.followThrough->page),
                               followEditor_));
    e->addWidget(secondaryText(
        QStringLiteral("Bewerk de uitwerking vanaf de rekenfout. Gebruik één regel per stap."), followEditor_));
    steps_ = new QPlainTextEdit(followEditor_);
    steps_->setAccessibleName(QStringLiteral("Stappen van de doorrekening"));
    steps_->setMinimumHeight(84);
    steps_->setMaximumHeight(120);
    {
        QPalette p = steps_->palette();
        p.setColor(QPalette::Text, magenta());
        steps_->setPalette(p);
    }
    // Set before connecting, as with the comments, so that filling the field doesn't count as
    // editing.
    steps_->setPlainText(state_.followThroughText);
    connect(steps_, &QPlainTextEdit::textChanged, this, [this] {
        if (refreshing_)
            return;
        // The text is kept exactly as typed, line breaks included, since each line stands for one
        // step.
        state_.followThroughText = steps_->toPlainText();
        refresh();
    });
    e->addWidget(steps_);
    // The limits come from the draft's own constants, so the text changes along with them.
    stepsWarning_ = tinted(sized(text(QStringLiteral("Gebruik 1–%1 regels met maximaal %2 tekens per regel.")
                                          .arg(CloudGradingDraft::maximumFollowThroughSteps)
                                          .arg(CloudGradingDraft::maximumFollowThroughStepLength),
                                      followEditor_),
                                 0.85),
                           magenta());
    e->addWidget(stepsWarning_);
    f->addWidget(followEditor_);
    layout->addWidget(followSection_);
}

void CloudGradingReview::refresh()
{
    // setChecked sends `toggled` whenever a value changes. The flag silences the handlers until
    // the last line, so a return added in between would leave the panel deaf to later edits.
    refreshing_ = true;
    const CloudGradingDraft& d = state_.draft;
    score_->setText(state_.scoreText());
    previewDisclosure_->setArrowType(state_.showsPreview ? Qt::DownArrow : Qt::RightArrow);
    // Empty while the present choices don't make a valid approval. The preview callback gets it in
    // either case, also while the preview is hidden, so the picture is up to date when it is
    // opened.
    const std::optional<CloudGradingDraft::Approval> approval = state_.approval();
    if (preview_) {
        preview_->setVisible(state_.showsPreview);
        if (callbacks_.preview)
            callbacks_.preview(approval);
    }
    if (notAttempted_)
        notAttempted_->setChecked(state_.notAttempted);
    if (strikeSection_)
        strikeSection_->setVisible(!state_.notAttempted && d.isReviewable());
    for (StrikeRow* row : rows_) {
        // Looked up by id, since a draft with the same id can replace the current one without new
        // rows. A row whose strike is no longer there is left as it is.
        const auto strike = std::find_if(d.strikes.cbegin(), d.strikes.cend(),
                                         [&](const CloudGradingDraft::Strike& s) { return s.id == row->id; });
        if (strike == d.strikes.cend())
            continue;
        const bool on = state_.selected.contains(row->id);
        row->toggle->setChecked(on);
        // One value gives both answers: no reason means the toggle can be used, and a reason
        // blocks it and is attached as the explanation.
        const std::optional<QString> reason = state_.strikeDisabledReason(*strike);
        row->toggle->setEnabled(!reason);
        setDisabledReason(row->toggle, reason);
        if (row->comment) {
            row->comment->setVisible(on);
            // The warning needs no null test of its own, as it is made along with the comment
            // field. An unticked strike shows no warning even if its text is too long.
            row->warning->setVisible(on && state_.commentTooLong(*strike));
        }
    }
    if (followSection_) {
        // Hidden when the answer is marked as not attempted, because there is then no working to
        // carry forward; the switch keeps its setting in the state.
        followSection_->setVisible(!state_.notAttempted);
        followThrough_->setChecked(state_.includesFollowThrough);
        const std::optional<QString> reason = state_.followThroughDisabledReason();
        followThrough_->setEnabled(!reason);
        setDisabledReason(followThrough_, reason);
        // The state decides whether the steps can be edited, so the rule isn't repeated here.
        followEditor_->setVisible(state_.showsStepsEditor());
        stepsWarning_->setVisible(state_.stepsInvalid());
    }
    failureRow_->setVisible(state_.approvalFailed);
    // Worked out anew after each change, so the button opens as soon as the last obstacle is gone
    // and otherwise explains what is still in the way.
    const std::optional<QString> confirmReason = state_.confirmDisabledReason();
    confirm_->setEnabled(!confirmReason);
    setDisabledReason(confirm_, confirmReason);
    refreshing_ = false;
}

} // namespace zv
