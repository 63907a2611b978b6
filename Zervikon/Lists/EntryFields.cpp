/*
 * Builds the parts that give the entry sheet its look: a frame that paints a rounded plate under
 * an editor and keeps an outline above it, a bare line field meant to sit in such a frame, and
 * fonts and colours derived from the font or palette passed in. The frame does not watch its
 * editor's focus; the outline changes only through setFocused().
 */
#include "Zervikon/Lists/EntryFields.h"

#include "Zervikon/Chrome/SidebarSearchField.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace zv {

EntryFrame::EntryFrame(QWidget* editor, const QColor& accent, QWidget* parent, QMargins padding)
    : QWidget(parent), editor_(editor), outline_(new WorkspaceEntryOutline(accent, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->addWidget(editor);
    // The outline was created before the layout took the editor in as a child, so it must be
    // raised to lie above it.
    outline_->raise();
}

void EntryFrame::setFocused(bool focused) { outline_->setFocused(focused); }
bool EntryFrame::isFocused() const { return outline_->isFocused(); }

void EntryFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The outline is not in the layout and has to follow the frame's size by hand.
    outline_->setGeometry(rect());
    outline_->raise();
}

void EntryFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // The half-point inset keeps the antialiased edge inside: a frame 100 wide is filled from 0.5
    // to 99.5.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(plate, palette().color(QPalette::Base));
}

QLineEdit* makeEntryLine(const QString& title, const QString& prompt, bool trailing, QWidget* parent)
{
    auto* line = new QLineEdit(parent);
    line->setFrame(false);
    line->setAccessibleName(title);
    line->setPlaceholderText(prompt.isEmpty() ? title : prompt);
    line->setAlignment(trailing ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    line->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A drag over the field then goes to a parent that accepts drops instead of inserting text.
    line->setAcceptDrops(false);
    QPalette palette = line->palette();
    // Lets the plate of the frame show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    line->setPalette(palette);
    return line;
}

namespace EntryFonts {
QFont title(const QFont& base)
{
    QFont f = base;
    // A base of 10 points gives a title of 14.
    f.setPointSizeF(base.pointSizeF() * 1.4);
    f.setWeight(QFont::DemiBold);
    return f;
}
QFont headline(const QFont& base)
{
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}
QFont callout(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.93);
    return f;
}
QFont caption(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}
} // namespace EntryFonts

QColor secondaryText(const QPalette& palette, qreal opacity)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(opacity);
    return c;
}

QFrame* sheetDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette palette = divider->palette();
    // A plain line frame draws in this colour role. The parent is read here, so it must not be
    // null.
    palette.setColor(QPalette::WindowText, secondaryText(parent->palette(), 0.16));
    divider->setPalette(palette);
    return divider;
}

} // namespace zv
