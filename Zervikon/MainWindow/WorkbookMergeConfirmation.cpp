/*
 * Builds the dialog that confirms a workbook merge and reports the answer through two callbacks.
 * The constructor lays out the texts of content_: a title and message, a scrolling list of
 * duplicates if there are any, an optional warning, and one or two buttons. The buttons and reject
 * all lead to finish, which runs the callback. A dialog made by present also closes itself and
 * answers once; one built directly stays up until its owner closes it.
 */
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zv {

namespace {

// Also the base of the wrapping width from which the height of the duplicate lists is worked out.
constexpr int sheetWidth = 480;
constexpr int detailsMaximumHeight = 190;

QLabel* textLabel(const QString& text, QWidget* parent, bool secondary)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps markup in a text from being interpreted: a name holding <b> shows those
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) {
        QPalette p = label->palette();
        QColor ink = p.color(QPalette::WindowText);
        // Fades the palette's own text colour to 60 percent, so secondary text follows a light or
        // dark palette.
        ink.setAlphaF(0.6);
        p.setColor(QPalette::WindowText, ink);
        label->setPalette(p);
    }
    return label;
}

} // namespace

WorkbookMergeConfirmation::WorkbookMergeConfirmation(const WorkbookMergeSummary& merge, std::function<void()> onContinue,
                                                     std::function<void()> onCancel, const QColor& tint, QWidget* parent)
    : QDialog(parent), content_(WorkbookMergeConfirmationContent::of(merge)), onContinue_(std::move(onContinue)),
      onCancel_(std::move(onCancel))
{
    setWindowTitle(content_.title);
    setObjectName(QStringLiteral("workbookMergeConfirmation"));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(15);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle"), 20, palette().color(QPalette::WindowText),
                                    devicePixelRatioF()));
    auto* title = new QLabel(content_.title, this);
    QFont titleFont = font();
    // Scales with the dialog's font: 13 points gives a title of 15, and 26 gives 30.
    titleFont.setPointSizeF(font().pointSizeF() * 15.0 / 13.0);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAccessibleDescription(QStringLiteral("Kop"));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    layout->addWidget(textLabel(content_.message, this, true));

    if (!content_.duplicateGroups.isEmpty()) {
        // Has no parent at first; setWidget below hands it to the scroll area, which then owns it.
        detailsBody_ = new QWidget();
        auto* groups = new QVBoxLayout(detailsBody_);
        groups->setContentsMargins(0, 0, 4, 0);
        groups->setSpacing(10);
        for (const auto& group : content_.duplicateGroups) {
            auto* box = new QVBoxLayout();
            box->setSpacing(3);
            auto* heading = textLabel(group.heading, detailsBody_, false);
            QFont bold = font();
            bold.setWeight(QFont::Bold);
            heading->setFont(bold);
            box->addWidget(heading);
            auto* entries = textLabel(group.entries, detailsBody_, false);
            entries->setObjectName(QStringLiteral("duplicateEntries"));
            box->addWidget(entries);
            groups->addLayout(box);
        }
        // Takes up spare height, so the groups stay together at the top.
        groups->addStretch(1);
        details_ = new QScrollArea(this);
        details_->setObjectName(QStringLiteral("duplicateDetails"));
        // The body has its layout and labels by now, as QScrollArea expects of a widget handed to
        // it.
        details_->setWidget(detailsBody_);
        details_->setWidgetResizable(true);
        details_->setFrameShape(QFrame::NoFrame);
        details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        details_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        details_->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, which switches the body's background filling on.
        detailsBody_->setAutoFillBackground(false);
        layout->addWidget(details_);
        // The lists show at their own height up to 190 points, and scroll beyond.
        const int inner = sheetWidth - 44 - 4;
        // The labels wrap, so their height depends on the width: 480 less 44 for the side margins
        // of 22 and 4 more leaves 432. A wanted height of 120 is used as it is, while 300 is cut
        // to 190 and scrolls.
        const int wanted = groups->hasHeightForWidth() ? groups->totalHeightForWidth(inner) : detailsBody_->sizeHint().height();
        details_->setFixedHeight(std::min(wanted, detailsMaximumHeight));
    }

    if (content_.skippedWarning)
        layout->addWidget(textLabel(*content_.skippedWarning, this, true));

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    if (content_.offersContinue) {
        cancel_ = new QPushButton(QStringLiteral("Annuleer"), this);
        // Without this the button would become the default on getting the focus, and Enter would
        // cancel instead of continue.
        cancel_->setAutoDefault(false);
        continue_ = new QPushButton(QStringLiteral("Voeg nieuwe regels toe"), this);
        continue_->setDefault(true);
        // The pressed colour is derived from the tint: darker(115) divides its brightness by 1.15,
        // so 230 becomes 200.
        continue_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                                " border-radius: 6px; padding: 5px 16px; font-weight: 600; }"
                                                "QPushButton:pressed { background-color: %3; }")
                                     .arg(tint.name(), CollegeColors::activeControlInk().name(), tint.darker(115).name()));
        buttons->addWidget(cancel_);
        buttons->addWidget(continue_);
        connect(continue_, &QPushButton::clicked, this, [this] { finish(onContinue_); });
    } else {
        // With nothing to continue with, the single button runs onCancel_, so the caller still
        // hears that the dialog is done.
        cancel_ = new QPushButton(QStringLiteral("OK"), this);
        cancel_->setDefault(true);
        buttons->addWidget(cancel_);
    }
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(onCancel_); });
    layout->addLayout(buttons);
}

WorkbookMergeConfirmation* WorkbookMergeConfirmation::present(QWidget* parent, const WorkbookMergeSummary& merge,
                                                              std::function<void()> onContinue,
                                                              std::function<void()> onCancel, const QColor& tint)
{
    auto* sheet = new WorkbookMergeConfirmation(merge, std::move(onContinue), std::move(onCancel), tint, parent);
    // The dialog deletes itself after closing, so the returned pointer mustn't be used beyond
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the parent's window when there is one; without a parent the whole application is
    // blocked.
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->closesAfterAction_ = true;
    sheet->show();
    return sheet;
}

void WorkbookMergeConfirmation::finish(const std::function<void()>& action)
{
    if (finished_)
        return;
    // Set before the action, so a second click or a close from within the action doesn't run a
    // callback again. Without closesAfterAction_ the flag stays false and the dialog can answer
    // more than once.
    if (closesAfterAction_)
        finished_ = true;
    if (action)
        action();
    if (closesAfterAction_)
        close();
}

void WorkbookMergeConfirmation::reject()
{
    // close() in finish comes back here through QDialog's close handling. The flag then lets the
    // base class hide the dialog; calling finish again would return at once and leave it on
    // screen. Before an answer, a rejection such as Escape counts as a cancel.
    if (finished_) {
        QDialog::reject();
        return;
    }
    finish(onCancel_);
}

} // namespace zv
