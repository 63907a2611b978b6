/*
 * Provides a switch, a colour well and a round swatch as custom-painted buttons. The well and the
 * swatch show only what their owner sets: a picked colour goes out through colorPicked and appears
 * once setColor is called with it, and the swatch's ring appears through setSelected. The switch
 * relies on the checked state that QAbstractButton keeps.
 */
#include "Zervikon/Chrome/SettingsControls.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace zv {

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SettingsSwitch::sizeHint() const { return QSize(38, 22); }

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing keeps its 38 x 22 size and is centred when a layout makes the widget larger.
    const QRectF track = QRectF(0, 0, 38, 22).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
    // Taken from the Active group, so the switch keeps its colour in a background window.
    QColor on = palette().color(QPalette::Active, QPalette::Highlight);
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.22);
    QColor fill = isChecked() ? on : off;
    // Scales the alpha the colour already has: the off track goes from 0.22 to about 0.1.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, 11, 11);
    const qreal knob = 18;
    // Leaves 2 points around the knob: in the 38-point track it starts at 2 when off and at 18
    // when on.
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        QColor ring = on;
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), 12.5, 12.5);
    }
}

SettingsColorWell::SettingsColorWell(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SettingsColorWell::openPanel);
}

void SettingsColorWell::setColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

QSize SettingsColorWell::sizeHint() const { return QSize(44, 24); }

void SettingsColorWell::pick(const QColor& color)
{
    // A cancelled dialog returns an invalid colour, which must not reach listeners as a choice.
    if (color.isValid())
        Q_EMIT colorPicked(color);
}

void SettingsColorWell::openPanel()
{
    const QColor chosen = QColorDialog::getColor(color_, window(), QStringLiteral("Correctiekleur"));
    pick(chosen);
}

void SettingsColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1-pixel pen covers whole pixels and stays within the widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(isEnabled() ? 0.3 : 0.15);
    p.setPen(QPen(edge, 1));
    p.setBrush(palette().color(QPalette::Button));
    p.drawRoundedRect(outer, 5, 5);
    QColor fill = color_;
    if (!isEnabled())
        fill.setAlphaF(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(outer.adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
}

SettingsSwatch::SettingsSwatch(const QString& title, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), color_(color)
{
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Checkable so that assistive technology reads the selected swatch as selected.
    setCheckable(true);
}

void SettingsSwatch::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    setChecked(selected);
    update();
}

QSize SettingsSwatch::sizeHint() const { return QSize(26, 26); }

void SettingsSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF padded = QRectF(0, 0, 26, 26).translated((width() - 26) / 2.0, (height() - 26) / 2.0);
    const QRectF circle = padded.adjusted(3, 3, -3, -3);
    QColor fill = color_;
    if (!isEnabled())
        fill.setAlphaF(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(edge, 1));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    // Reads selected_, not the checked state that a click toggles by itself.
    if (selected_) {
        QColor ring = palette().color(QPalette::WindowText);
        ring.setAlphaF(0.65);
        p.setPen(QPen(ring, 1.5));
        // Inset by half the 1.5-point pen, the ring just fits the 26-point square and leaves a gap
        // of 1.5 points to the circle.
        p.drawEllipse(padded.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

} // namespace zv
