/*
 * Builds the review sheet from a plan, lets the user choose grades, and hands the confirmed choice
 * to the transfer. The constructor lays out the fixed parts once; everything that changes goes
 * through render(), which derives a fresh presentation from the plan, the transfer's state and the
 * sheet's own selection, submitted flag and failure text. Check boxes, the transfer's changed
 * signal and confirmSelection() all end in render(), so no handler edits the labels or buttons
 * directly. A sheet submits at most one confirmation to the transfer; problems before that point
 * leave it open for another try.
 */
#include "Zervikon/SchoolService/SomtodayReviewView.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/SchoolService/SomtodayFutures_p.h"
#include "Zervikon/SchoolService/SomtodayTransfer.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zv {

namespace {

using Tone = SomtodayReviewPresentation::Tone;

// Derives the muted colour from the palette's own text colour at 62% opacity, so it follows both
// light and dark appearances without a second colour table.
QColor reviewSecondary(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.62);
    return colour;
}


// Green and orange have separate shades for dark and light appearances. The secondary tone leaves
// the switch and gets the muted text colour, as would a tone added later without a case here.
QColor reviewToneColour(Tone tone, const QPalette& palette)
{
    const bool dark = isDarkAppearance(palette);
    switch (tone) {
    case Tone::green: return dark ? QColor(48, 209, 88) : QColor(36, 138, 61);
    case Tone::orange: return dark ? QColor(255, 159, 10) : QColor(201, 52, 0);
    case Tone::secondary: break;
    }
    return reviewSecondary(palette);
}

// Changes a copy of the label's own palette and sets it back, so the other colour roles keep their
// values.
void reviewSetColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The scale multiplies the default font size of a new label: at 10 points, 1.45 gives 14.5 and
// 0.85 gives 8.5. Plain text format matters because pupil names and page values are shown here,
// and Qt would otherwise detect and render markup in them.
QLabel* reviewLabel(const QString& text, qreal scale, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

// The default selection is read from plan_, not from the parameter, which has been moved from by
// then. This relies on plan_ being declared before selected_ in the class, since members are
// initialised in declaration order.
SomtodayReviewView::SomtodayReviewView(SomtodayPlan plan, SomtodayTransfer& transfer, std::function<void()> onClose,
                                       QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), transfer_(transfer), onClose_(std::move(onClose)),
      selected_(plan_.defaultSelectedIDs())
{
    setObjectName(QStringLiteral("somtoday-review"));
    setMinimumSize(740, 560);
    const QPalette pal = palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    layout->addWidget(reviewLabel(SomtodayReviewPresentation::title(), 1.45, true, this));

    // This first presentation decides which context lines and pupil rows exist. Later renders only
    // fill in existing row widgets and do not add or remove any.
    const SomtodayReviewPresentation first = presentation();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int line = 0;
    for (const auto& [label, value] : first.context) {
        QLabel* name = reviewLabel(label, 1.0, false, this);
        reviewSetColour(name, reviewSecondary(pal));
        grid->addWidget(name, line, 0, Qt::AlignLeft);
        grid->addWidget(reviewLabel(value, 1.0, false, this), line, 1, Qt::AlignLeft);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    QColor lineColour = pal.color(QPalette::WindowText);
    lineColour.setAlphaF(0.15);
    dividerPalette.setColor(QPalette::WindowText, lineColour);
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("somtoday-review-rows"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar is kept visible at all times, so the width left for the columns does not depend on
    // the number of pupils.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rowsLayout = new QGridLayout(list);
    rowsLayout->setContentsMargins(0, 0, 8, 0);
    rowsLayout->setHorizontalSpacing(12);
    rowsLayout->setVerticalSpacing(10);
    // Header cells share the grid with the pupil rows, which keeps both aligned on the same
    // columns. They take grid row 0, so pupils start at 1.
    const auto headerCell = [&](const QString& text, int column, Qt::Alignment alignment) {
        QLabel* cell = reviewLabel(text, 0.85, true, list);
        reviewSetColour(cell, reviewSecondary(pal));
        rowsLayout->addWidget(cell, 0, column, alignment | Qt::AlignVCenter);
    };
    headerCell(QStringLiteral("Leerling"), 0, Qt::AlignLeft);
    headerCell(QStringLiteral("Huidig"), 1, Qt::AlignRight);
    headerCell(QStringLiteral("Nieuw"), 2, Qt::AlignRight);
    headerCell(QStringLiteral("Status"), 3, Qt::AlignLeft);
    rowsLayout->setColumnStretch(0, 1);
    rowsLayout->setColumnMinimumWidth(1, 55);
    rowsLayout->setColumnMinimumWidth(2, 55);
    rowsLayout->setColumnMinimumWidth(3, 180);
    int r = 1;
    for (const SomtodayReviewPresentation::Row& row : first.rows) {
        RowWidgets w;
        w.box = new QCheckBox(row.name, list);
        // The handler keeps its own copy of the identifier, because the presentation that holds
        // the row is a local of this constructor and is gone when the box is clicked.
        const QUuid id = row.id;
        // Only a change made by the user arrives here, since render() blocks the box's signals
        // while it sets the state. The selection set is updated first because render() reads it to
        // derive the new presentation.
        connect(w.box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                selected_.insert(id);
            else
                selected_.remove(id);
            render();
        });
        w.current = reviewLabel({}, 1.0, false, list);
        w.next = reviewLabel({}, 1.0, false, list);
        for (QLabel* digits : {w.current, w.next}) {
            // The app's fonts (DejaVu, Liberation) have digits of equal width.
            digits->setFixedWidth(55);
            digits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        w.status = reviewLabel({}, 0.85, false, list);
        w.status->setFixedWidth(180);
        rowsLayout->addWidget(w.box, r, 0, Qt::AlignVCenter);
        rowsLayout->addWidget(w.current, r, 1);
        rowsLayout->addWidget(w.next, r, 2);
        rowsLayout->addWidget(w.status, r, 3);
        // Widgets are stored in presentation order; render() later matches them to rows by index,
        // not by identifier.
        rows_.append(w);
        ++r;
    }
    // An empty grid row below the last pupil absorbs spare height, so a short list stays at the
    // top. With three pupils they occupy rows 1 to 3 and the stretch goes to row 4.
    rowsLayout->setRowStretch(r, 1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    QLabel* note = reviewLabel(SomtodayReviewPresentation::note(), 0.85, false, this);
    note->setWordWrap(true);
    reviewSetColour(note, reviewSecondary(pal));
    layout->addWidget(note);
    // The warning text is fixed, so render() only shows or hides this label. The failure and stop
    // labels below start empty and get their text there too.
    warning_ = reviewLabel(SomtodayReviewPresentation::uncertainWarning(), 1.0, false, this);
    warning_->setWordWrap(true);
    warning_->setObjectName(QStringLiteral("somtoday-review-warning"));
    reviewSetColour(warning_, reviewToneColour(Tone::orange, pal));
    failureLabel_ = reviewLabel({}, 1.0, false, this);
    failureLabel_->setWordWrap(true);
    failureLabel_->setObjectName(QStringLiteral("somtoday-review-failure"));
    reviewSetColour(failureLabel_, isDarkAppearance(pal) ? QColor(255, 105, 97) : QColor(215, 0, 21));
    stopLabel_ = reviewLabel({}, 1.0, false, this);
    stopLabel_->setWordWrap(true);
    stopLabel_->setObjectName(QStringLiteral("somtoday-review-stop"));
    reviewSetColour(stopLabel_, reviewSecondary(pal));
    layout->addWidget(warning_);
    layout->addWidget(failureLabel_);
    layout->addWidget(stopLabel_);

    auto* buttons = new QHBoxLayout;
    closeButton_ = new QPushButton(this);
    closeButton_->setObjectName(QStringLiteral("somtoday-review-close"));
    // Escape triggers the same handler as a click, so during a run it asks for a stop and does not
    // close the sheet.
    closeButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        // One button has two meanings, decided at the moment of the click. While a run is active
        // it only requests a stop, and the sheet stays open to show how the current row ends;
        // otherwise it calls the close callback, if one was given.
        if (transfer_.isRunning())
            transfer_.cancelAfterCurrentReadBack();
        else if (onClose_)
            onClose_();
    });
    enterButton_ = new QPushButton(this);
    enterButton_->setObjectName(QStringLiteral("somtoday-review-enter"));
    enterButton_->setDefault(true);
    enterButton_->setAutoDefault(true);
    connect(enterButton_, &QPushButton::clicked, this, [this] { confirmSelection(); });
    progress_ = new QProgressBar(this);
    // An equal minimum and maximum of 0 puts the bar in Qt's busy mode, which shows activity
    // without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 6);
    buttons->addWidget(closeButton_);
    buttons->addStretch();
    buttons->addWidget(progress_);
    buttons->addWidget(enterButton_);
    layout->addLayout(buttons);

    // The signal is connected before the first render below, which fills the row labels and button
    // texts that were created empty.
    connect(&transfer_, &SomtodayTransfer::changed, this, [this] { render(); });
    render();
}

// Computed anew on each call from the current state, with nothing cached, so callers can compare
// it with the transfer at any moment.
SomtodayReviewPresentation SomtodayReviewView::presentation() const
{
    return SomtodayReviewPresentation::derive({plan_, transfer_.rowStates(), transfer_.isRunning(), transfer_.stopReason(),
                                               transfer_.stoppedOnRequest(), selected_, submitted_, failure_});
}

// The index loop stops at the shorter of the two lists, so a difference in length cannot read past
// the end of either.
void SomtodayReviewView::render()
{
    const SomtodayReviewPresentation p = presentation();
    const QPalette pal = palette();
    for (qsizetype i = 0; i < rows_.size() && i < p.rows.size(); ++i) {
        const auto& row = p.rows[i];
        RowWidgets& w = rows_[i];
        // Without the blocker, setChecked() would emit toggled, whose handler edits the selection
        // and calls render() again from inside this loop.
        const QSignalBlocker block(w.box);
        w.box->setChecked(row.checked);
        w.box->setEnabled(row.checkable);
        w.current->setText(row.current);
        w.next->setText(row.next);
        w.status->setText(row.status);
        reviewSetColour(w.status, reviewToneColour(row.tone, pal));
    }
    warning_->setVisible(p.showsUncertainWarning);
    failureLabel_->setVisible(p.failure.has_value());
    // An absent failure clears the text as well as hiding the label, so an old message cannot
    // reappear later.
    failureLabel_->setText(p.failure.value_or(QString()));
    stopLabel_->setVisible(p.stopText.has_value());
    stopLabel_->setText(p.stopText.value_or(QString()));
    closeButton_->setText(p.closeTitle);
    // The enter button and the progress bar share the right side; since both test the same value,
    // at most one of them is visible.
    enterButton_->setVisible(p.rightSide == SomtodayReviewPresentation::RightSide::enterButton);
    enterButton_->setText(p.enterTitle);
    enterButton_->setEnabled(p.enterEnabled);
    progress_->setVisible(p.rightSide == SomtodayReviewPresentation::RightSide::progress);
}

// Confirms the selection against the plan, then starts the transfer. Errors while confirming are
// shown and leave submitted_ false, so the user can change the selection and press again.
void SomtodayReviewView::confirmSelection()
{
    // The flag is not cleared again, so a second click or a repeated Enter cannot start another
    // transfer from this sheet.
    if (submitted_)
        return;
    SomtodayPlan::Confirmation confirmation;
    try {
        confirmation = plan_.confirm(selected_, QDateTime::currentDateTimeUtc());
    } catch (const SomtodayTransferError& e) {
        failure_ = e.errorDescription();
        render();
        return;
    } catch (const std::exception&) {
        failure_ = SomtodayTransferError(SomtodayTransferError::Case::invalidSelection).errorDescription();
        render();
        return;
    }
    // Must be set before execute(), which emits changed() before it returns and so runs render()
    // while this method is still active.
    submitted_ = true;
    render();
    // The result may arrive after the sheet has been closed and destroyed, so the callback checks
    // this guarded pointer before touching members.
    const QPointer<SomtodayReviewView> self(this);
    // The clock is read again here, after the confirmation was made, because execute() rejects a
    // confirmation dated later than its own time.
    somtoday::whenFinishedVoid(transfer_.execute(plan_, confirmation, QDateTime::currentDateTimeUtc()), this,
                               [self](std::exception_ptr error) {
        // No error means the run was started and has ended, which includes a run that stopped
        // halfway. Its outcome has already reached the sheet through changed().
        if (!self || !error)
            return;
        try {
            std::rethrow_exception(error);
        } catch (const SomtodayTransferError& e) {
            self->failure_ = e.errorDescription();
        } catch (...) {
            // An error of a foreign type is shown as a stale confirmation, so the user still gets
            // a message in the feature's own wording.
            self->failure_ = SomtodayTransferError(SomtodayTransferError::Case::staleConfirmation).errorDescription();
        }
        self->render();
    });
}

} // namespace zv
