/*
 * Builds the row for one batch job from a copy of the job, then shows or hides its content on
 * request. The constructor creates the header and the outcome blocks once, so later changes to the
 * job need a new row. The chevron and a click on the header both go through setOpen, which updates
 * the visible state and a set of open job ids shared by all rows. A new row reads that set at the
 * end of its construction. OutcomeTitle shortens its own text again whenever its size changes.
 */
#include "Zervikon/CloudRun/CloudBatchHistoryRow.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/CloudRun/CloudSheetParts.h"
#include "Zervikon/CloudRun/CloudTextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

namespace Style = CloudTextStyle;

// The jobs whose rows the teacher opened: a row made anew for the same job opens again.
QSet<QUuid>& openJobs()
{
    // Lives as long as the process and is not stored, so after a restart the rows start closed.
    static QSet<QUuid> open;
    return open;
}

QLabel* rowText(const QString& content, QWidget* parent, double scale, QFont::Weight weight, bool secondary)
{
    QLabel* label = secondary ? CloudSheetParts::secondaryText(content, parent) : CloudSheetParts::text(content, parent);
    Style::apply(label, scale, weight);
    return label;
}

// A status's symbol and title in the caption font and the secondary style.
QWidget* statusLabel(CloudBatchRunner::Status status, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QLabel* text = rowText(CloudBatchRunner::title(status), row, Style::caption, QFont::Normal, true);
    text->setWordWrap(false);
    // Measured after rowText has set the font, so the symbol is as high as the text beside it.
    const int size = QFontMetrics(text->font()).height();
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("status-symbol"));
    icon->setProperty("symbol", CloudBatchRunner::symbol(status));
    icon->setPixmap(Symbols::pixmap(CloudBatchRunner::symbol(status), size, CloudSheetParts::secondaryColor(parent),
                                    parent->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch(1);
    return row;
}

// Plain text cut after two lines of `width` points, the second ending in an ellipsis.
QString twoLines(const QString& text, const QFont& font, int width)
{
    // Lays the text out only to find where lines break; nothing is drawn. Each return after
    // beginLayout must be preceded by endLayout.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    // The width decides where this line ends, so it must be set before the next line is created.
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (!second.isValid()) {
        layout.endLayout();
        return text;
    }
    second.setLineWidth(width);
    const int secondStart = second.textStart();
    // A third line is created just to learn whether text is left after the second. If not, the
    // text is returned uncut.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!more)
        return text;
    // Everything from the start of the second line is shortened as one piece. If the first line
    // holds characters 0 to 19, those stay as they are and the text from 20 on is cut to the
    // width.
    const QString rest = QFontMetrics(font).elidedText(text.mid(secondStart), Qt::ElideRight, width);
    return text.left(secondStart) + rest;
}

// An outcome's title: plain text, at most two lines.
class OutcomeTitle final : public QLabel {
public:
    OutcomeTitle(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text))
    {
        // Without this, a title that looks like markup could be shown as formatted text.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        Style::apply(this, Style::caption, QFont::Medium);
        setText(full_);
        // Keeps the whole title within reach when the label shows a shortened one.
        setToolTip(full_);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from the full title, not from the text shown, so widening the row brings words
        // back. The floor of 20 keeps a usable width while the label is still very narrow.
        const QString cut = twoLines(full_, font(), std::max(20, contentsRect().width()));
        // Setting text can trigger a new layout and another resize, so an unchanged text is left
        // alone.
        if (cut != text())
            setText(cut);
    }

private:
    QString full_;
};

} // namespace

CloudBatchHistoryRow::CloudBatchHistoryRow(const CloudBatchRunner::Job& job, QWidget* parent)
    : QWidget(parent), job_(job)
{
    setObjectName(QStringLiteral("cloud-batch-history-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    // The label: the disclosure chevron beside the mode's title and the job's status.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    disclosure_ = new QToolButton(this);
    disclosure_->setObjectName(QStringLiteral("disclosure"));
    disclosure_->setAutoRaise(true);
    disclosure_->setFixedSize(18, 18);
    disclosure_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    disclosure_->setAccessibleName(CloudAssessmentRun::title(job.mode));
    header->addWidget(disclosure_, 0, Qt::AlignTop);
    auto* label = new QVBoxLayout;
    label->setSpacing(4);
    label->addWidget(rowText(CloudAssessmentRun::title(job.mode), this, Style::callout, QFont::Medium, false));
    label->addWidget(statusLabel(job.status, this));
    header->addLayout(label, 1);
    column->addLayout(header);

    // The content.
    content_ = new QWidget(this);
    auto* lines = new QVBoxLayout(content_);
    lines->setContentsMargins(24, 2, 0, 2);
    lines->setSpacing(2);
    // With 3 outcomes in a job of 10 this reads "3 van 10 verwerkt".
    lines->addWidget(rowText(QStringLiteral("%1 van %2 verwerkt").arg(job.outcomes.size()).arg(job.total), content_,
                             Style::caption, QFont::Normal, true));
    lines->addWidget(rowText(QStringLiteral("Deelverzoeken: %1").arg(job.requestCount), content_, Style::caption,
                             QFont::Normal, true));
    // The line is left out, not shown as zero, when nothing was excluded.
    if (job.excludedCount >= 1)
        lines->addWidget(rowText(QStringLiteral("%1 uitgesloten").arg(job.excludedCount), content_, Style::caption,
                                 QFont::Normal, true));
    for (const CloudBatchRunner::Outcome& outcome : job.outcomes) {
        auto* block = new QWidget(content_);
        block->setObjectName(QStringLiteral("outcome"));
        block->setProperty("outcomeID", outcome.id);
        auto* b = new QVBoxLayout(block);
        b->setContentsMargins(0, 3, 0, 3);
        b->setSpacing(3);
        b->addWidget(new OutcomeTitle(outcome.title, block));
        b->addWidget(statusLabel(outcome.status, block));
        if (outcome.message) {
            QLabel* message = rowText(*outcome.message, block, Style::caption, QFont::Normal, true);
            message->setObjectName(QStringLiteral("outcome-message"));
            // Lets the message be selected and copied by mouse or keyboard.
            message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            b->addWidget(message);
        }
        lines->addWidget(block);
    }
    column->addWidget(content_);

    connect(disclosure_, &QToolButton::clicked, this, [this] { setOpen(!isOpen()); });
    // Must come after content_ and disclosure_ are made, since setOpen uses both. It also gives
    // the chevron its first icon.
    setOpen(openJobs().contains(job.id));
}

bool CloudBatchHistoryRow::isOpen() const { return open_; }

// The top edge of content_ is the border: a release at or below it changes nothing, so clicking
// among the outcomes does not close the row.
void CloudBatchHistoryRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click on the label opens or closes the row, as one on the chevron does.
    if (event->button() == Qt::LeftButton && event->position().y() < content_->y())
        setOpen(!isOpen());
    QWidget::mouseReleaseEvent(event);
}

// Every change of state passes through here, which keeps the flag, the shared set, the content and
// the chevron in step. Repeating the same state is harmless, as the set holds an id at most once.
void CloudBatchHistoryRow::setOpen(bool open)
{
    open_ = open;
    if (open)
        openJobs().insert(job_.id);
    else
        openJobs().remove(job_.id);
    content_->setVisible(open);
    const int size = 12;
    disclosure_->setIcon(Symbols::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                       CloudSheetParts::secondaryColor(this)));
    disclosure_->setIconSize(QSize(size, size));
}

QString CloudBatchHistoryRow::shownText() const
{
    return CloudSheetParts::shownLabelTexts(this);
}

} // namespace zv
