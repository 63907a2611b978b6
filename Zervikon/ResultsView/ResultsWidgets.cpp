/*
 * Supplies the shared colours, headings and notes of the results page and paints its panel frame,
 * table, metric card, method picker, main button and progress bar by hand. Setters compare new
 * data with what is held and ask for a repaint, plus a new layout where the size depends on it.
 * Sizes and painting go through the same font helpers, so text is measured in the font it is drawn
 * in. Colours are read from the palette while painting, which lets a switch between light and dark
 * show at the next repaint. The picker reports a choice through its callback and leaves its own
 * state alone until it is told the new method.
 */
#include "Zervikon/ResultsView/ResultsWidgets.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace zv {

namespace ResultsLook {


namespace {

QColor secondaryOf(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    // The alpha is replaced, not multiplied, so passing in a colour that is already secondary
    // gives 0.55 again instead of fading it further.
    c.setAlphaF(0.55);
    return c;
}

} // namespace

QColor secondary(const QWidget* widget) { return secondaryOf(widget->palette()); }

// A lighter red on a dark background and a deeper one on a light background; the caller's palette
// decides at the time of painting.
QColor insufficient(const QWidget* widget) { return isDarkAppearance(widget->palette()) ? QColor(255, 69, 58) : QColor(215, 0, 21); }

// The one accent of the picker, the main button and the bar, so a change here recolours all three.
QColor tint() { return CollegeColors::analyseGreen(); }

namespace {
// Outline shared by the panel frame and the metric card. It thins the text colour, so it turns
// light on dark and dark on light, with a higher alpha in dark appearance.
QColor border(const QWidget* widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(isDarkAppearance(widget->palette()) ? 0.16 : 0.1);
    return c;
}
} // namespace

// An icon followed by a semibold title on one line. The title is also the accessible name, since
// painted text is not a label that assistive tools could read.
class Heading : public QWidget {
public:
    Heading(const QString& title, const QString& symbol, int pixelSize, QWidget* parent)
        : QWidget(parent), title_(title), symbol_(symbol), pixelSize_(pixelSize)
    {
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(headingFont());
        // Must agree with paintEvent: the icon takes the line height less 4 and the text starts 8
        // further on. With a line height of 20 the text starts at 24 and the hint is 28 plus the
        // title, which leaves 4 pixels spare at the right.
        return {fm.height() + 8 + fm.horizontalAdvance(title_), fm.height() + 2};
    }
    // The title is painted without eliding, so a layout must not squeeze the heading below its
    // full width.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm(headingFont());
        const int icon = fm.height() - 4;
        Symbols::draw(p, symbol_, QRectF(0, (height() - icon) / 2.0, icon, icon), palette().color(QPalette::WindowText));
        p.setFont(headingFont());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(icon + 8, 0, width() - icon - 8, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title_);
    }

private:
    // Built anew from the widget's current font at each use, so an inherited change of family is
    // followed while the size and weight stay fixed.
    QFont headingFont() const
    {
        QFont f = font();
        f.setPixelSize(pixelSize_);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QString title_, symbol_;
    int pixelSize_;
};

QWidget* sectionHeading(const QString& title, const QString& symbol, QWidget* parent, int pixelSize)
{
    return new Heading(title, symbol, pixelSize, parent);
}

namespace {

// Keeps a widget's text in the secondary ink of the palette it inherits: set once, the colour
// would stay that of the appearance the widget was made in.
class SecondaryInk final : public QObject {
public:
    // The widget is both the watched object and the parent, so the filter is destroyed together
    // with it.
    explicit SecondaryInk(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    static void apply(QWidget* widget)
    {
        // Starts from the parent's palette because the widget's own text colour was already
        // overwritten by an earlier call and would keep the old appearance. Without a parent, the
        // application's palette for this kind of widget stands in.
        const QWidget* parent = widget->parentWidget();
        const QColor ink = secondaryOf(parent ? parent->palette() : QApplication::palette(widget));
        QPalette pal = widget->palette();
        // Ends the recursion: setPalette below sends a PaletteChange, which the filter answers by
        // calling apply again, and that second call finds both roles already set.
        if (pal.color(QPalette::WindowText) == ink && pal.color(QPalette::Text) == ink)
            return;
        pal.setColor(QPalette::WindowText, ink);
        pal.setColor(QPalette::Text, ink);
        widget->setPalette(pal);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // ParentChange counts too, because the ink is derived from the parent and a move to
        // another one can change it.
        if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange || type == QEvent::ParentChange)
            apply(static_cast<QWidget*>(watched));
        // The event is only observed; returning true would keep the widget from handling its own
        // palette change.
        return false;
    }
};

} // namespace

void makeSecondary(QWidget* widget)
{
    if (!widget)
        return;
    // The ink is set once at once, since the filter reacts to later changes and would leave the
    // first display in the primary colour. A null widget is ignored.
    SecondaryInk::apply(widget);
    new SecondaryInk(widget);
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps markup in the text visible as typed; QLabel would otherwise guess whether the string
    // is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    makeSecondary(label);
    return label;
}

} // namespace ResultsLook

using namespace ResultsLook;

// ---- Panel frame

ResultsPanelFrame::ResultsPanelFrame(QWidget* parent) : QFrame(parent)
{
    // A layout set on the frame stays inside these margins, clear of the outline and the rounded
    // corners.
    setContentsMargins(16, 16, 16, 16);
}

void ResultsPanelFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel pen on whole pixels. In a frame 100 wide the line
    // runs from 0.5 to 99.5, covers the outermost pixels sharply and is not cut off at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ResultsLook::border(this), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(r, 12, 12);
}

// ---- Table

namespace {
// Gap in pixels to the left of each column after the first; sizeHint and columnX must both count
// it.
constexpr int columnSpacing = 9;

QFont calloutFont(const QWidget* w, QFont::Weight weight = QFont::Normal)
{
    QFont f = w->font();
    f.setPixelSize(13);
    f.setWeight(weight);
    return f;
}
} // namespace

ResultsTableView::ResultsTableView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void ResultsTableView::setTable(const ResultsTable& table)
{
    if (table == table_)
        return;
    // The size hint depends on the number of rows and on the columns, not on cell text. Changed
    // text therefore needs a repaint but no new layout.
    const bool resized = table.rows.size() != table_.rows.size() || table.columns != table_.columns;
    table_ = table;
    if (resized)
        updateGeometry();
    update();
}

// Text height, 4 pixels of air and 1 for the divider on top. Painting and the tooltip lookup both
// use it, so the row under the pointer is the row that was drawn there.
int ResultsTableView::rowHeight() const { return QFontMetrics(calloutFont(this)).height() + 4 + 1; }
int ResultsTableView::headerHeight() const
{
    // Repeats the header font of paintEvent, semibold at 11 pixels; change both together or the
    // header text will no longer fit its band.
    QFont f = calloutFont(this, QFont::DemiBold);
    f.setPixelSize(11);
    return QFontMetrics(f).height() + 6 + 4;
}

QSize ResultsTableView::sizeHint() const
{
    int fixed = 0;
    for (const ResultsColumn& c : table_.columns)
        fixed += c.width + columnSpacing;
    // The 140 pixels are room for the flexible first column, on top of the widths given for the
    // columns. As the minimum hint is the same, a layout does not push the table below this width.
    return {fixed + 140, headerHeight() + int(table_.rows.size()) * rowHeight()};
}

QSize ResultsTableView::minimumSizeHint() const { return sizeHint(); }

// Returns the left edge of a column and writes its width through the pointer, which must not be
// null; the column must exist. The first column takes what the others leave. With later columns of
// 50 and 60 in a widget 277 wide, 128 is fixed, the first gets 149, and the others start at 158
// and 217, so the last ends exactly at 277.
int ResultsTableView::columnX(qsizetype column, int* width) const
{
    int fixed = 0;
    for (qsizetype i = 1; i < table_.columns.size(); ++i)
        fixed += table_.columns[i].width + columnSpacing;
    // The parameter hides the method width(), hence this->. Below 40 pixels the first column stops
    // shrinking and the later ones run past the right edge instead.
    const int flexible = std::max(40, this->width() - fixed);
    if (column == 0) {
        *width = flexible;
        return 0;
    }
    int x = flexible + columnSpacing;
    for (qsizetype i = 1; i < column; ++i)
        x += table_.columns[i].width + columnSpacing;
    *width = table_.columns[column].width;
    return x;
}

void ResultsTableView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor second = secondary(this);
    QFont head = calloutFont(this, QFont::DemiBold);
    head.setPixelSize(11);
    const int hh = headerHeight();
    p.setFont(head);
    p.setPen(second);
    for (qsizetype c = 0; c < table_.columns.size(); ++c) {
        int w = 0;
        const int x = columnX(c, &w);
        const Qt::Alignment align = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
        p.drawText(QRect(x, 6, w, hh - 6), align | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(head).elidedText(table_.columns[c].title, Qt::ElideRight, w));
    }
    QColor divider = primary;
    divider.setAlphaF(isDarkAppearance(palette()) ? 0.14 : 0.1);
    const int rh = rowHeight();
    for (qsizetype r = 0; r < table_.rows.size(); ++r) {
        const int top = hh + int(r) * rh;
        p.fillRect(QRect(0, top, width(), 1), divider);
        const QList<ResultsCell>& row = table_.rows[r];
        // Cells beyond the last column are skipped, and a row with fewer cells leaves the rest
        // blank.
        for (qsizetype c = 0; c < row.size() && c < table_.columns.size(); ++c) {
            const ResultsCell& cell = row[c];
            int w = 0;
            const int x = columnX(c, &w);
            QFont f = calloutFont(this, cell.semibold ? QFont::DemiBold : (cell.strong ? QFont::Medium : QFont::Normal));
            p.setFont(f);
            const QFontMetrics fm(f);
            const QColor ink = cell.tone == ResultsCell::Tone::insufficient ? insufficient(this)
                                : cell.tone == ResultsCell::Tone::secondary ? second
                                                                            : primary;
            // The divider fills the first pixel of the row, so the text box starts one below it.
            const QRect box(x, top + 1, w, rh - 1);
            if (c == 0) {
                QString text = cell.text;
                int available = w;
                int suffixWidth = 0;
                QFont small = calloutFont(this);
                // Room for the suffix is set aside before the text is elided, so a long text gives
                // way first. With 150 pixels and a suffix of 30, the text gets 115. The floor of
                // 20 keeps a little of the text in a narrow column.
                if (!cell.suffix.isEmpty())
                    suffixWidth = QFontMetrics(small).horizontalAdvance(cell.suffix) + 5;
                text = fm.elidedText(text, Qt::ElideRight, std::max(20, available - suffixWidth));
                p.setPen(ink);
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                if (!cell.suffix.isEmpty()) {
                    p.setFont(small);
                    p.setPen(second);
                    // Placed by the width of the elided text in its own font, so the suffix
                    // follows directly after what is really shown.
                    p.drawText(box.adjusted(fm.horizontalAdvance(text) + 5, 0, 0, 0),
                               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cell.suffix);
                }
            } else {
                p.setPen(ink);
                // Elided at the left: in a right-aligned column the end of the value stays
                // visible.
                p.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, fm.elidedText(cell.text, Qt::ElideLeft, w));
            }
        }
    }
}

bool ResultsTableView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint pos = help->pos();
        QString tip;
        const int hh = headerHeight();
        for (qsizetype c = 0; c < table_.columns.size(); ++c) {
            int w = 0;
            const int x = columnX(c, &w);
            // Half-open ranges, so a position belongs to one column at most. The 9-pixel gaps
            // belong to none and leave the tip empty, which hides any tip still showing.
            if (pos.x() < x || pos.x() >= x + w)
                continue;
            if (pos.y() < hh) {
                tip = table_.columns[c].help;
            } else {
                // With a header of 24 and rows of 21, y = 70 gives 46 / 21, row 2. The test above
                // rules out a negative index; the checks below cover the space under the last row
                // and short rows.
                const qsizetype r = (pos.y() - hh) / rowHeight();
                if (r < table_.rows.size() && c < table_.rows[r].size())
                    tip = table_.rows[r][c].help;
            }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip.toHtmlEscaped(), this);
        return true;
    }
    return QWidget::event(event);
}

// ---- Metric card

ResultsMetricCard::ResultsMetricCard(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResultsMetricCard::setMetric(const ResultsMetric& metric)
{
    if (metric == metric_)
        return;
    metric_ = metric;
    // The card paints its text itself, so title and value are handed to assistive tools here. The
    // size hint rests on the fonts alone, so a new metric needs no new layout.
    setAccessibleName(metric.title);
    setAccessibleDescription(metric.value);
    update();
}

namespace {
QFont metricTitleFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}
QFont metricValueFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(29);
    f.setWeight(QFont::DemiBold);
    return f;
}
} // namespace

QSize ResultsMetricCard::sizeHint() const
{
    // Follows the painting from top to bottom: margin, title line, gap of 8, value line, margin.
    // Change it together with paintEvent.
    return {200, 16 + QFontMetrics(metricTitleFont(this)).height() + 8 + QFontMetrics(metricValueFont(this)).height() + 16};
}
QSize ResultsMetricCard::minimumSizeHint() const { return {60, sizeHint().height()}; }

void ResultsMetricCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ResultsLook::border(this), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRect inner = rect().adjusted(16, 16, -16, -16);
    QFont title = metricTitleFont(this);
    QFontMetrics tm(title);
    // Taken from the full-size title and kept when the title shrinks, so the room worked out below
    // stays valid.
    const int icon = tm.height() - 3;
    // Shrinks the title to 82 % before eliding it.
    const int room = inner.width() - icon - 6;
    if (tm.horizontalAdvance(metric_.title) > room) {
        // 13 * 0.82 is 10.66, cut to 10 pixels. The metrics are renewed next, because the eliding
        // further down must measure the smaller font.
        title.setPixelSize(std::max(9, int(13 * 0.82)));
        tm = QFontMetrics(title);
    }
    Symbols::draw(p, metric_.icon, QRectF(inner.left(), inner.top() + (tm.height() - icon) / 2.0, icon, icon), secondary(this));
    p.setFont(title);
    p.setPen(secondary(this));
    p.drawText(QRect(inner.left() + icon + 6, inner.top(), room, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(metric_.title, Qt::ElideRight, room));
    const QFont value = metricValueFont(this);
    p.setFont(value);
    p.setPen(metric_.value == ResultsFormat::absent ? secondary(this) : palette().color(QPalette::WindowText));
    // Uses the full-size title font even if the title was shrunk, so values in cards side by side
    // stay on one line.
    const int top = inner.top() + QFontMetrics(metricTitleFont(this)).height() + 8;
    p.drawText(QRect(inner.left(), top, inner.width(), QFontMetrics(value).height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(value).elidedText(metric_.value, Qt::ElideRight, inner.width()));
}

// ---- Method picker

namespace {
const QString citoTitle = QStringLiteral("Cito-norm");
const QString standardTitle = QStringLiteral("Standaard-norm");
} // namespace

ResultsMethodPicker::ResultsMethodPicker(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Voorlopige norm"));
}

// Shows the method without calling onChoose, so the owner can set it in answer to a choice without
// starting a loop.
void ResultsMethodPicker::setMethod(ProvisionalGradeMethod method)
{
    if (method == method_)
        return;
    method_ = method;
    update();
}

QSize ResultsMethodPicker::sizeHint() const
{
    const QFontMetrics fm(calloutFont(this));
    // Both halves are equally wide, so the longer title sets the size of each, with 14 pixels of
    // air on either side; the minimum hint goes down to 6.
    return {2 * (fm.horizontalAdvance(standardTitle) + 28), std::max(28, fm.height() + 10)};
}
QSize ResultsMethodPicker::minimumSizeHint() const
{
    const QFontMetrics fm(calloutFont(this));
    return {2 * (fm.horizontalAdvance(standardTitle) + 12), sizeHint().height()};
}

void ResultsMethodPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(calloutFont(this));
    const qreal half = r.width() / 2;
    for (int i = 0; i < 2; ++i) {
        const ProvisionalGradeMethod m = i == 0 ? ProvisionalGradeMethod::cito : ProvisionalGradeMethod::standard;
        // Despite the inset, the halves meet at the middle of the widget, where the mouse handler
        // also splits: at a width of 301 the boundary is 0.5 + 150 = 150.5.
        const QRectF option(r.left() + i * half, r.top(), half, r.height());
        if (m == method_) {
            p.setPen(Qt::NoPen);
            p.setBrush(tint());
            p.drawRoundedRect(option, option.height() / 2, option.height() / 2);
            // White ink as on every step-filled control, with a thin shade for the light green.
            p.setPen(QColor(0, 0, 0, 60));
            p.drawText(option.translated(0, 1), Qt::AlignCenter, i == 0 ? citoTitle : standardTitle);
            p.setPen(CollegeColors::activeControlInk());
        } else {
            p.setPen(palette().color(QPalette::WindowText));
        }
        p.drawText(option, Qt::AlignCenter | Qt::TextSingleLine, i == 0 ? citoTitle : standardTitle);
    }
    if (hasFocus()) {
        QColor ring = tint();
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The radius shrinks by the same pixel as the rectangle, which keeps the ring parallel to
        // the track.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }
}

// Accepted so that the press does not travel on to the parent, as it would with QWidget's default
// handler.
void ResultsMethodPicker::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ResultsMethodPicker::mouseReleaseEvent(QMouseEvent* event)
{
    // The choice falls on release, so dragging off the control before letting go cancels it.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // In a widget 200 wide, x = 99 picks the left half and x = 100 the right. The callback also
    // runs for the method already shown, and the highlight does not move until setMethod is
    // called.
    const auto m = event->position().x() < width() / 2.0 ? ProvisionalGradeMethod::cito : ProvisionalGradeMethod::standard;
    if (onChoose)
        onChoose(m);
}

void ResultsMethodPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Left and Right name a fixed side and do not step from the current one, so there is no
        // wrapping at the ends.
        if (onChoose)
            onChoose(event->key() == Qt::Key_Left ? ProvisionalGradeMethod::cito : ProvisionalGradeMethod::standard);
        event->accept();
        return;
    }
    // Other keys go to the base class, so that they can still reach the parent.
    QWidget::keyPressEvent(event);
}

// ---- Primary button

ResultsPrimaryButton::ResultsPrimaryButton(const QString& text, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

// The base class knows nothing of the symbol, so the repaint has to be requested here.
void ResultsPrimaryButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    update();
}

namespace {
QFont headlineFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}
} // namespace

// Fixed whatever the text, so a change of label does not move the layout; paintEvent fits the
// label instead.
QSize ResultsPrimaryButton::sizeHint() const { return {294, 40}; }
QSize ResultsPrimaryButton::minimumSizeHint() const { return {40, 40}; }

void ResultsPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint();
    if (!isEnabled())
        fill.setAlphaF(0.12);
    else if (isDown())
        fill = fill.darker(108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, 10, 10);
    const QColor ink = isEnabled() ? CollegeColors::activeControlInk() : secondary(this);
    QFont f = headlineFont(this);
    QFontMetrics fm(f);
    const int icon = 17;
    // 12 pixels of margin on both sides, the icon and its gap come off: at 294 wide, 246 remain. A
    // longer label first drops to 11 pixels (14 * 0.8, cut) and is elided if that is still too
    // wide.
    const int room = width() - 24 - icon - 7;
    if (fm.horizontalAdvance(text()) > room) {
        f.setPixelSize(std::max(10, int(14 * 0.8)));
        fm = QFontMetrics(f);
    }
    const QString label = fm.elidedText(text(), Qt::ElideRight, room);
    const int total = icon + 7 + fm.horizontalAdvance(label);
    // Icon and label are centred as one group. A label of 100 makes 124, so at 294 wide the icon
    // starts at 85 and the text at 109.
    const qreal left = (width() - total) / 2.0;
    Symbols::draw(p, symbol_, QRectF(left, (height() - icon) / 2.0, icon, icon), ink);
    p.setFont(f);
    const QRectF textRect(left + icon + 7, 0, width() - left - icon - 7, height());
    if (isEnabled()) {
        // The shade lies one pixel lower and is drawn first, so that the ink covers it. A disabled
        // button has a faint fill and secondary ink, and goes without.
        p.setPen(QColor(0, 0, 0, 70));
        p.drawText(textRect.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
    }
}

// ---- Bar

ResultsBar::ResultsBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(8);
}

void ResultsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.1);
    // One pixel off the top and bottom of the fixed height of 8 leaves a track 6 high.
    const QRectF r = QRectF(rect()).adjusted(0, 1, 0, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The constructor clamps the fraction to 0 to 1, so the fill cannot outgrow the track. Zero
    // draws no fill at all, while a tiny value is widened to the bar's height to keep its ends
    // round: 0.01 of 200 pixels is 2, drawn as 6.
    if (fraction_ > 0) {
        // A factor of 100 leaves the colour unchanged in dark appearance; 115 darkens it to stand
        // out on a light background.
        p.setBrush(tint().darker(isDarkAppearance(palette()) ? 100 : 115));
        p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * fraction_), r.height()), r.height() / 2,
                          r.height() / 2);
    }
}

} // namespace zv
