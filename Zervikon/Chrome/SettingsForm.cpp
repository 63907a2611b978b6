/*
 * Stacks sections of rows in a scroll area and keeps track of how tall the whole stack wants to
 * be. Sections and free widgets go into one content layout that ends in a stretch, and each
 * addition, layout request, resize or show asks for a measurement. Those requests collapse into
 * one zero-delay timer, which compares the natural height with the viewport, switches the vertical
 * scroll bar and hands the height to the callback. The callback may resize the surrounding window
 * and so start another round, which ends once the measured pair stays the same.
 */
#include "Zervikon/Chrome/SettingsForm.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zv {

namespace {

constexpr int formMargin = 20;
constexpr int sectionSpacing = 18;
constexpr int boxRadius = 8;
constexpr int rowMinimumHeight = 36;

// The rounded box behind a section's rows, with a hairline between the rows.
class SettingsSectionBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Repaints from the current palette each time, so a change of appearance needs no stored
    // colours. A dark box is the window colour mixed with a little white; a light one uses the
    // palette's base colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkAppearance(palette());
        const QColor window = palette().color(QPalette::Window);
        const QColor fill = dark ? WorkspaceColors::mix(window, Qt::white, 0.07) : palette().color(QPalette::Base);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(dark ? 0.16 : 0.11);
        // A 1-wide pen is centred on its path, so the half-unit inset keeps the whole border
        // inside the widget: a 200 by 80 box gets a 199 by 79 outline starting at 0.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, boxRadius, boxRadius);
        p.fillPath(path, fill);
        p.setPen(QPen(line, 1));
        p.drawPath(path);
        // Hairlines between visible rows, inset like a grouped list.
        QList<QWidget*> rows;
        // The children include the layout object as well as the rows, hence the cast. Hidden rows
        // are left out, so that they leave no stray line.
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible())
                rows.append(w);
        // Child order is the order of parenting, not of position; sorting by y makes the first
        // entry the top row.
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        // Starting at 1 leaves the top row without a line: three visible rows give two hairlines,
        // and a single row gives none.
        for (int i = 1; i < rows.size(); ++i) {
            const qreal y = rows[i]->geometry().top() + 0.5;
            p.drawLine(QPointF(12, y), QPointF(width() - 12, y));
        }
    }
};

// Both addRow variants cast the row's layout to QHBoxLayout without a check, so this must keep
// installing exactly that type.
QWidget* rowWidget(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setMinimumHeight(rowMinimumHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    return row;
}

} // namespace

SettingsSecondaryLabel::SettingsSecondaryLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    followPalette();
}

void SettingsSecondaryLabel::followPalette()
{
    // The label's own colour is set from the palette it inherits: the text role alone is its own.
    following_ = true;
    // Read from the parent, because the label's own palette already holds the tinted text colour
    // of the previous call and would not show a new theme. Without a parent the default palette
    // serves.
    QPalette own = parentWidget() ? parentWidget()->palette() : QPalette();
    QColor text = own.color(QPalette::WindowText);
    text.setAlphaF(0.6);
    QPalette tinted;
    // With an empty resolve mask only the role set next counts as the label's own; the other roles
    // keep coming from the parent.
    tinted.setResolveMask(0);
    tinted.setColor(QPalette::WindowText, text);
    setPalette(tinted);
    following_ = false;
}

void SettingsSecondaryLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The colour derives from the parent's palette, so a new parent matters as much as a new
    // palette. The setPalette call in followPalette raises PaletteChange itself, and following_
    // stops that from recursing.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !following_)
        followPalette();
}

SettingsSecondaryLabel* settingsFooterLabel(const QString& text, QWidget* parent)
{
    auto* label = new SettingsSecondaryLabel(text, parent);
    label->setWordWrap(true);
    label->setContentsMargins(2, 0, 2, 0);
    QFont font = label->font();
    // Scales whatever size the label inherited: 13 points become 11.96.
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    return label;
}

SettingsSection::SettingsSection(const QString& header, const QString& footer, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    header_ = new QLabel(header, this);
    header_->setTextFormat(Qt::PlainText);
    QFont headerFont = header_->font();
    headerFont.setBold(true);
    header_->setFont(headerFont);
    header_->setContentsMargins(2, 0, 2, 0);
    header_->setVisible(!header.isEmpty());
    layout->addWidget(header_);

    box_ = new SettingsSectionBox(this);
    box_->setVisible(false); // until the first row
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(0);
    layout->addWidget(box_);

    footer_ = settingsFooterLabel({}, this);
    // Goes through the setter, which also hides an empty footer; footer_ must exist by then.
    setFooter(footer);
    layout->addWidget(footer_);
}

QWidget* SettingsSection::addRow(const QString& label, QWidget* control)
{
    QWidget* row = rowWidget(box_);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    text->setBuddy(control);
    // The row becomes the control's owner, and the box owns the row. The returned pointer is for
    // adjusting the row, not for deleting it as a matter of course.
    control->setParent(row);
    // A name the caller has already given for screen readers wins over the row's label.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    rows_->addWidget(row);
    box_->setVisible(true);
    return row;
}

// The list type is spelled out on purpose: a bare braced control would match this same overload
// and recurse without end.
QWidget* SettingsSection::addRow(QWidget* control) { return addRow(QList<QWidget*>{control}); }

QWidget* SettingsSection::addRow(const QList<QWidget*>& controls)
{
    QWidget* row = rowWidget(box_);
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    // A wrapping text or an expanding control takes the row's width; the others keep theirs.
    bool filled = false;
    for (QWidget* control : controls) {
        control->setParent(row);
        const auto* label = qobject_cast<QLabel*>(control);
        // Expanding and MinimumExpanding carry the expand flag, Preferred and Fixed do not.
        // Several filling controls share the spare width equally, each with stretch 1.
        const bool fills = (label && label->wordWrap()) || (control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
        filled = filled || fills;
        layout->addWidget(control, fills ? 1 : 0, Qt::AlignVCenter);
    }
    // With nothing to take the spare width, a trailing stretch holds the controls at the left
    // edge.
    if (!filled)
        layout->addStretch(1);
    rows_->addWidget(row);
    box_->setVisible(true);
    return row;
}

void SettingsSection::setHeader(const QString& header)
{
    header_->setText(header);
    header_->setVisible(!header.isEmpty());
}

void SettingsSection::setFooter(const QString& footer)
{
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

QString SettingsSection::header() const { return header_->text(); }
QString SettingsSection::footer() const { return footer_->text(); }
// Counts layout items, so a row that was hidden later still counts.
int SettingsSection::rowCount() const { return rows_->count(); }

// Disabling the box reaches its rows through Qt's parent chain. A control that was disabled on its
// own stays disabled when the box is enabled again.
void SettingsSection::setControlsEnabled(bool enabled) { box_->setEnabled(enabled); }

SettingsForm::SettingsForm(HeightReport reportHeight, QWidget* parent)
    : QScrollArea(parent), reportHeight_(std::move(reportHeight))
{
    setObjectName(QStringLiteral("settings-form"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Matches the initial hasOverflow_ of false; measure() changes the policy only when that flag
    // flips.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("settings-form-content"));
    content_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    layout_->setSpacing(sectionSpacing);
    // This stretch must stay the last item: it keeps short content at the top, and addSection and
    // addWidget insert just before it. In an empty form the count is 1, so the first section goes
    // to index 0.
    layout_->addStretch(1);
    setWidget(content_);
    content_->installEventFilter(this);
}

SettingsSection* SettingsForm::addSection(const QString& header, const QString& footer)
{
    auto* section = new SettingsSection(header, footer, content_);
    layout_->insertWidget(layout_->count() - 1, section);
    scheduleMeasure();
    return section;
}

void SettingsForm::addWidget(QWidget* widget)
{
    widget->setParent(content_);
    layout_->insertWidget(layout_->count() - 1, widget);
    scheduleMeasure();
}

QList<SettingsSection*> SettingsForm::sections() const
{
    return content_->findChildren<SettingsSection*>(QString(), Qt::FindDirectChildrenOnly);
}

int SettingsForm::naturalHeight() const
{
    // At the width without a scroll bar: showing or hiding the bar changes nothing measured.
    const int width = maximumViewportSize().width();
    // Wrapping labels, such as the footers, grow taller as the form gets narrower, so the plain
    // size hint would be wrong for them.
    if (layout_->hasHeightForWidth())
        return layout_->totalHeightForWidth(width);
    return layout_->totalSizeHint().height();
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Catches changes inside the content, such as a new row or a longer footer. The event is only
    // observed and still goes on to QScrollArea.
    if (watched == content_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        scheduleMeasure();
    return QScrollArea::eventFilter(watched, event);
}

void SettingsForm::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    scheduleMeasure();
}

void SettingsForm::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    scheduleMeasure();
}

void SettingsForm::scheduleMeasure()
{
    if (measureScheduled_)
        return;
    measureScheduled_ = true;
    // Waiting for the event loop lets a pane add five sections and be measured once. Passing this
    // as context drops the call if the form is destroyed first. The flag is cleared before
    // measuring, so a change caused by the measurement can schedule a new pass.
    QTimer::singleShot(0, this, [this] {
        measureScheduled_ = false;
        measure();
    });
}

void SettingsForm::measure()
{
    const Metrics next{std::ceil(double(naturalHeight())), double(viewport()->height())};
    // Ends the cycle of report, window resize and new measurement once neither number changes.
    if (next == metrics_)
        return;
    metrics_ = next;
    if (!(metrics_.height > 0) || !std::isfinite(metrics_.height) || !(metrics_.viewport > 0))
        return;
    // One point of slack avoids a scroll bar over rounding: content of 500 fits a viewport of 499,
    // but overflows one of 498.
    const bool overflow = metrics_.viewport + 1 < metrics_.height;
    if (overflow != hasOverflow_) {
        hasOverflow_ = overflow;
        setVerticalScrollBarPolicy(overflow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    // Also runs when only the viewport changed, so the receiver can get the same height
    // repeatedly.
    if (reportHeight_)
        reportHeight_(metrics_.height);
}

} // namespace zv
