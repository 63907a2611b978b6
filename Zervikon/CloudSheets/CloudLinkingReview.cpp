/*
 * Builds the review dialog once from its project copy and then keeps the widgets in step with one
 * state object. User actions follow one path: a handler changes state_, and refresh() writes that
 * state back into the rows, buttons and detail pane. The checks of the proposals run on a worker
 * thread with their own copies, and their result comes back to the UI thread, where it fills the
 * state. Decisions leave through the callbacks, so nothing here writes to the project itself.
 */
#include "Zervikon/CloudSheets/CloudLinkingReview.h"

#include "Zervikon/Chrome/ProminentButton.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudSheets/CloudLinkingFramePreview.h"
#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

using namespace CloudSheetParts;

// A row whose background shows whether it is the active one.
class ProposalRowFrame : public QWidget {
public:
    using QWidget::QWidget;
    void setActive(bool active)
    {
        // refresh() calls this for each row, so only the rows whose state flips are repainted.
        if (active_ != active) {
            active_ = active;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!active_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = CollegeColors::purple();
        c.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The half-pixel inset keeps the antialiased edge of the rounded shape inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    bool active_ = false;
};

// A flat button with two lines of text: the source title and the question line.
class TwoLineButton : public QPushButton {
public:
    // The button gets no text of its own. Two child labels in a layout carry the lines, which is
    // why the size hints, the painting and the accessible name are all set by hand below.
    TwoLineButton(const QString& title, const QString& subtitle, QWidget* parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 4, 2, 4);
        layout->setSpacing(3);
        title_ = CloudSheetParts::text(title, this, 0.95, true);
        title_->setWordWrap(false);
        subtitle_ = CloudSheetParts::secondaryText(subtitle, this);
        QFont f = subtitle_->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        subtitle_->setFont(f);
        // Caps the wrapping subtitle at two lines: with a line spacing of 15 pixels the label can
        // grow to 15 * 2 + 2 = 32.
        subtitle_->setMaximumHeight(QFontMetrics(f).lineSpacing() * 2 + 2);
        // The labels cover the button, so they must let the mouse through for presses and hovering
        // to reach it.
        for (QLabel* l : {title_, subtitle_})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title_);
        layout->addWidget(subtitle_);
        setAccessibleName(title + QLatin1Char(' ') + subtitle);
    }
    // The base class would measure the button's own text, which is empty; the layout knows the
    // height of the two labels.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // The fixed 60 lets a long title be cut off rather than force the row wider than its column;
    // the height still follows the labels.
    QSize minimumSizeHint() const override { return QSize(60, layout()->minimumSize().height()); }

protected:
    // Draws no button face, so the tint of the active ProposalRowFrame stays visible behind the
    // labels.
    void paintEvent(QPaintEvent*) override {}

private:
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace

// Ties a proposal id to its widgets. The widgets belong to their Qt parents; only the struct
// itself is owned by rows_.
struct CloudLinkingReview::Row {
    QUuid id;
    ProposalRowFrame* frame = nullptr;
    QCheckBox* toggle = nullptr;
    QPushButton* button = nullptr;
};

// The order of the steps matters: the widgets must exist before refresh() touches them, and
// refresh() puts them in their unchecked starting state before the background checks begin. An
// unset or empty proposal list gives the notice instead of the two columns, which leaves
// selectAll_, detail_, picker_ and preview_ null.
CloudLinkingReview::CloudLinkingReview(Project project, CloudLinkingReviewCallbacks callbacks, QWidget* parent)
    : QDialog(parent), project_(std::move(project)), callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("cloud-linking-review"));
    setWindowTitle(QStringLiteral("Cloudvoorstellen controleren"));
    applyWorkspaceTheme(this, WorkStep::linking);
    resize(940, 650);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    layout->addWidget(symbolLabel(QStringLiteral("cloud"), QStringLiteral("Cloudvoorstellen controleren"),
                                  palette().color(QPalette::WindowText), this, 1.35, true));

    const QList<CloudFrameProposal>& list = proposals();
    if (list.isEmpty()) {
        layout->addWidget(buildEmptyNotice(), 1);
    } else {
        auto* body = new QHBoxLayout;
        body->setSpacing(16);
        body->addWidget(buildProposalColumn(list), 0);
        body->addWidget(buildDetail(), 1);
        layout->addLayout(body, 1);
    }
    // Without questions in the project the picker has none of them to offer, so this line tells
    // the teacher what to do first.
    if (!list.isEmpty() && project_.questions.isEmpty())
        layout->addWidget(secondaryText(QStringLiteral("Voeg eerst opgaven toe om voorstellen te kunnen koppelen."), this));
    issue_ = secondaryText(QStringLiteral("Overnemen niet mogelijk. Controleer de selectie en bron."), this);
    issue_->setObjectName(QStringLiteral("cloud-linking-issue"));
    // Starts hidden; from here on its visibility follows state_.issue in refresh().
    issue_->hide();
    layout->addWidget(issue_);
    layout->addWidget(divider(this));
    layout->addLayout(buildFooter());

    if (!list.isEmpty())
        state_.activeID = std::nullopt;
    refresh();
    startClassification();
}

// The sheet without proposals.
QWidget* CloudLinkingReview::buildEmptyNotice()
{
    auto* empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), 44, secondaryColor(this), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* title = text(QStringLiteral("Er zijn geen cloudvoorstellen."), empty, 1.25, true);
    title->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    emptyLayout->addWidget(title);
    emptyLayout->addStretch(1);
    return empty;
}

// The list of proposals with their toggles and the button that ticks them all.
QWidget* CloudLinkingReview::buildProposalColumn(const QList<CloudFrameProposal>& list)
{
    auto* column = new QWidget(this);
    column->setFixedWidth(280);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(text(QStringLiteral("Voorstellen"), column, 1.05, true));
    header->addStretch(1);
    selectAll_ = new QPushButton(column);
    selectAll_->setObjectName(QStringLiteral("cloud-linking-select-all"));
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        state_.toggleAll();
        refresh();
    });
    header->addWidget(selectAll_);
    columnLayout->addLayout(header);
    auto* scroll = new QScrollArea(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto* rowsHost = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rowsHost);
    rowsLayout->setContentsMargins(4, 4, 4, 4);
    rowsLayout->setSpacing(2);
    for (const CloudFrameProposal& p : list) {
        auto* row = new Row;
        row->id = p.id;
        row->frame = new ProposalRowFrame(rowsHost);
        auto* rowLayout = new QHBoxLayout(row->frame);
        rowLayout->setContentsMargins(6, 2, 6, 2);
        rowLayout->setSpacing(8);
        row->toggle = new QCheckBox(row->frame);
        row->toggle->setAccessibleName(QStringLiteral("Neem voorstel over"));
        row->button = new TwoLineButton(CloudLinkingReviewState::sourceTitle(p, project_),
                                        CloudLinkingReviewState::questionLine(p), row->frame);
        // The handlers keep the id by value and look the proposal up again when they run, so they
        // do not depend on the loop variable.
        const QUuid id = p.id;
        connect(row->toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            // refresh() sets the check boxes itself, which also emits toggled. Without this guard
            // each such change would count as a click, move the active proposal to that row and
            // call refresh() again from within.
            if (refreshing_)
                return;
            state_.setTicked(id, on);
            refresh();
        });
        // Clicking the text only puts the proposal on show. The check box does both, as
        // setTicked() also makes its proposal the active one.
        connect(row->button, &QPushButton::clicked, this, [this, id] {
            state_.activeID = id;
            refresh();
        });
        rowLayout->addWidget(row->toggle, 0, Qt::AlignVCenter);
        rowLayout->addWidget(row->button, 1);
        rowsLayout->addWidget(row->frame);
        rows_.append(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    rowsLayout->addStretch(1);
    scroll->setWidget(rowsHost);
    columnLayout->addWidget(scroll, 1);
    return column;
}

// The active proposal: its question picker, its notes, the legend and the frame preview.
QWidget* CloudLinkingReview::buildDetail()
{
    detail_ = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(10);
    detailTitle_ = text(QString(), detail_, 1.05, true);
    detailLayout->addWidget(detailTitle_);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    auto* pickerLabel = text(QStringLiteral("Opgave"), detail_);
    pickerLabel->setWordWrap(false);
    picker_ = new QComboBox(detail_);
    picker_->setObjectName(QStringLiteral("cloud-linking-question"));
    picker_->setAccessibleName(QStringLiteral("Opgave"));
    pickerLabel->setBuddy(picker_);
    // The first entry carries an empty number. Picking it reaches choose() as "no question", and a
    // proposal without a mapping is matched to it in refreshDetail().
    picker_->addItem(QStringLiteral("Opgave kiezen"), QString());
    // The label is what the teacher sees; the number travels as item data and is what the mapping
    // stores.
    for (const Question& q : project_.questions)
        picker_->addItem(q.displayLabel(), q.number);
    picker_->setMinimumWidth(200);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so
    // refreshDetail() can set the picker without writing to the mappings.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const CloudFrameProposal* active = CloudLinkingReviewState::active(proposals(), state_.activeID);
        if (!active)
            return;
        state_.choose(active->id, picker_->itemData(index).toString());
        refresh();
    });
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    detailLayout->addLayout(pickerRow);
    needsReview_ = symbolLabel(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Controle vereist"), orange(),
                               detail_, 1.0, false, orange());
    detailLayout->addWidget(needsReview_);
    stale_ = secondaryText(QStringLiteral("Bron of koppeling gewijzigd"), detail_);
    detailLayout->addWidget(stale_);
    overlap_ = secondaryText(
        QStringLiteral("Dit voorstel overlapt een bevestigd kader. Het bestaande kader blijft behouden."), detail_);
    detailLayout->addWidget(overlap_);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(14);
    legend->addWidget(symbolLabel(QStringLiteral("square.dashed"), QStringLiteral("Voorstel"), orange(), detail_, 0.85));
    legend->addWidget(symbolLabel(QStringLiteral("square"), QStringLiteral("Bevestigd kader"), secondaryColor(this),
                                  detail_, 0.85, false, secondaryColor(this)));
    legend->addStretch(1);
    detailLayout->addLayout(legend);
    preview_ = new CloudLinkingFramePreview(detail_);
    detailLayout->addWidget(preview_, 1);
    return detail_;
}

// Remove, close and take over.
QLayout* CloudLinkingReview::buildFooter()
{
    auto* footer = new QHBoxLayout;
    remove_ = new QPushButton(QStringLiteral("Verwijder voorstellen"), this);
    auto* close = new QPushButton(QStringLiteral("Sluit"), this);
    apply_ = new QPushButton(QStringLiteral("Neem geselecteerde voorstellen over"), this);
    // Return triggers taking over. The other two buttons give up autoDefault, as otherwise the one
    // with the focus would become the default and react to Return instead.
    apply_->setDefault(true);
    makeProminent(apply_, CollegeColors::purple());
    apply_->setAutoDefault(true);
    close->setAutoDefault(false);
    remove_->setAutoDefault(false);
    connect(remove_, &QPushButton::clicked, this, &CloudLinkingReview::removeProposals);
    // Closing calls neither onApply nor onReject, so choices made in the sheet are dropped.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &CloudLinkingReview::takeOver);
    footer->addWidget(remove_);
    footer->addStretch(1);
    footer->addWidget(close);
    footer->addWidget(apply_);
    return footer;
}

// The rows are plain structs without a Qt parent, so they are freed here; the widgets they point
// to are deleted by their parents.
CloudLinkingReview::~CloudLinkingReview() { qDeleteAll(rows_); }

// The static empty list makes it possible to return a reference when the project has no list, so
// callers treat "unset" and "empty" alike. The pointers that active() returns point into this list
// and hold as long as project_ is left alone.
const QList<CloudFrameProposal>& CloudLinkingReview::proposals() const
{
    static const QList<CloudFrameProposal> none;
    return project_.cloudLinkingProposals ? *project_.cloudLinkingProposals : none;
}

// Returns null for an id that has no row, which includes every id when the sheet shows the empty
// notice.
QCheckBox* CloudLinkingReview::toggle(const QUuid& id) const
{
    for (Row* r : rows_)
        if (r->id == id)
            return r->toggle;
    return nullptr;
}

QPushButton* CloudLinkingReview::rowButton(const QUuid& id) const
{
    for (Row* r : rows_)
        if (r->id == id)
            return r->button;
    return nullptr;
}

// Runs classify() on a worker thread and takes its result on the UI thread. With no proposals
// nothing is started, so classified() is not emitted and isClassified() stays false.
void CloudLinkingReview::startClassification()
{
    if (proposals().isEmpty())
        return;
    // Each start raises the key, and a result is accepted only under the latest one: after two
    // starts, the result with key 1 is dropped and the one with key 2 is applied.
    const quint64 key = ++classificationKey_;
    auto* watcher = new QFutureWatcher<QList<CloudLinkingReviewState::Classification>>(this);
    QPointer<CloudLinkingReview> self(this);
    // Connected before setFuture(), so that a task that ends at once is not missed. With the
    // dialog as context the handler does not run once the dialog has been destroyed.
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, key] {
        watcher->deleteLater();
        if (!self || key != self->classificationKey_)
            return;
        // The state is filled and the widgets are refreshed before the signal goes out, so a
        // listener to classified() finds ticks and buttons that match the result.
        self->state_.apply(watcher->result(), self->proposals());
        self->classified_ = true;
        self->refresh();
        Q_EMIT self->classified();
    });
    // The task captures its own list and project, not the dialog, so it can run on after the sheet
    // is closed.
    watcher->setFuture(QtConcurrent::run([list = proposals(), copy = project_] {
        return CloudLinkingReviewState::classify(list, copy);
    }));
}

// Writes the whole state into the widgets and must follow every change of state_. It reads the
// state but does not alter it, so calling it once too often does no harm.
void CloudLinkingReview::refresh()
{
    refreshing_ = true;
    const CloudFrameProposal* active = CloudLinkingReviewState::active(proposals(), state_.activeID);
    for (Row* r : rows_) {
        r->toggle->setChecked(state_.selected.contains(r->id));
        // Only ready proposals can be ticked: those that are current, overlap no confirmed frame
        // and have a question.
        r->toggle->setEnabled(state_.ready.contains(r->id));
        r->frame->setActive(active && active->id == r->id);
    }
    // The button exists only when there are proposals. With three ready and two ticked it reads
    // "Selecteer alles"; once all three are ticked it reads "Deselecteer alles".
    if (selectAll_)
        selectAll_->setText(state_.selectsAll() ? QStringLiteral("Selecteer alles") : QStringLiteral("Deselecteer alles"));
    remove_->setEnabled(!proposals().isEmpty());
    apply_->setEnabled(!state_.selected.isEmpty());
    // Uses the same condition as the line above, so the reason is present exactly while the button
    // is disabled and is cleared with it.
    setDisabledReason(apply_, state_.selected.isEmpty() ? std::optional(QStringLiteral("Selecteer eerst een voorstel."))
                                                        : std::nullopt);
    issue_->setVisible(state_.issue);
    refreshing_ = false;
    refreshDetail();
}

// Fills the detail pane from the active proposal. Returns early when the sheet was built without a
// pane.
void CloudLinkingReview::refreshDetail()
{
    if (!detail_)
        return;
    const CloudFrameProposal* p = CloudLinkingReviewState::active(proposals(), state_.activeID);
    if (!p)
        return;
    detailTitle_->setText(CloudLinkingReviewState::sourceTitle(*p, project_));
    // A proposal without a mapping yields an empty string, which finds the "Opgave kiezen" entry.
    const QString mapped = state_.mappings.value(p->id);
    int index = picker_->findData(mapped);
    if (index < 0) {
        // A stored number the project lacks shows as itself, so the choice is not silently lost.
        picker_->addItem(Question::displayLabel(mapped), mapped);
        index = picker_->count() - 1;
    }
    picker_->setCurrentIndex(index);
    needsReview_->setVisible(p->needsReview);
    stale_->setVisible(!state_.current.contains(p->id));
    overlap_->setVisible(state_.overlaps.contains(p->id));
    preview_->show(*p, project_);
}

// Removes the ticked proposals, or all of them when none is ticked. With five proposals and two
// ticked, onReject gets those two without a question; with none ticked, the teacher is asked first
// and onReject gets all five.
void CloudLinkingReview::removeProposals()
{
    QSet<QUuid> ids = state_.selected;
    if (ids.isEmpty()) {
        for (const CloudFrameProposal& p : proposals())
            ids.insert(p.id);
        // Nothing ticked removes every proposal: ask first.
        const qsizetype n = ids.size();
        const QString message = n == 1 ? QStringLiteral("Het enige cloudvoorstel wordt uit het project verwijderd.")
                                       : QStringLiteral("Alle %1 cloudvoorstellen worden uit het project verwijderd.").arg(n);
        // A refusal returns before onReject is called and leaves the sheet open as it was.
        if (callbacks_.confirm &&
            !callbacks_.confirm(QStringLiteral("Alle voorstellen verwijderen?"), message, QStringLiteral("Verwijder")))
            return;
    }
    if (callbacks_.onReject)
        callbacks_.onReject(ids);
    accept();
}

// Hands over the ticked ids with the complete mapping, which can also hold entries for proposals
// that are not ticked. The sheet closes only when onApply returns true.
void CloudLinkingReview::takeOver()
{
    if (state_.selected.isEmpty())
        return;
    if (callbacks_.onApply && callbacks_.onApply(state_.selected, state_.mappings)) {
        accept();
        return;
    }
    // A refused or absent onApply ends here: the sheet stays open with its ticks and choices kept,
    // and the issue line appears.
    state_.issue = true;
    refresh();
}

} // namespace zv
