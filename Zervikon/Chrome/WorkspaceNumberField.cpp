/*
 * A line edit for a number that leaves the course of an edit to editing_ and keeps the value,
 * range and digits itself. Typed text goes to editing_, which answers through callbacks: one
 * stores the value and emits valueWritten, another shows a text. Changes of value, range, digits,
 * locale or enabled state go through refresh, which hands editing_ the current settings. Gaining
 * focus opens an edit, Return commits, Escape cancels, and FocusKeeper decides when a loss of
 * focus ends it.
 */
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Zervikon/Chrome/TextEntry.h"
#include "Zervikon/Chrome/FocusKeeper.h"

#include "Zervikon/Chrome/SelectionTint.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace zv {

WorkspaceNumberField::WorkspaceNumberField(const QString& title, ClosedRange range, DigitRange digits, QWidget* parent)
    : QLineEdit(parent), range_(range), digits_(digits), tint_(accentInk(WorkStep::assignment)),
      editing_([this] { return value_; },
               [this](double v) {
                   value_ = v;
                   Q_EMIT valueWritten(v);
               },
               [this](const QString& text) { showText(text); })
{
    setObjectName(QStringLiteral("workspace-number-field"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Gives way before its neighbours when space is short.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // textEdited fires only for the user's own changes, so a text set by showText does not come
    // back here as typing.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { editing_.textChanged(text); });
    setTitle(title);
    SelectionTint::apply(this, tint_);
    refresh();
}

WorkspaceNumberField::~WorkspaceNumberField() = default;

void WorkspaceNumberField::setValue(double value)
{
    // Assigned directly and not through the writing callback, so this step emits no valueWritten.
    value_ = value;
    refresh();
}

void WorkspaceNumberField::setTitle(const QString& title)
{
    setPlaceholderText(title);
    setAccessibleName(title);
}

void WorkspaceNumberField::setRange(ClosedRange range)
{
    range_ = range;
    refresh();
}

void WorkspaceNumberField::setFractionDigits(DigitRange digits)
{
    digits_ = digits;
    refresh();
}

void WorkspaceNumberField::setStep(WorkStep step)
{
    const QColor tint = accentInk(step);
    if (tint == tint_)
        return;
    tint_ = tint;
    SelectionTint::apply(this, tint_);
    update();
}

void WorkspaceNumberField::refresh() { editing_.update(locale(), range_, digits_, isEnabled()); }

void WorkspaceNumberField::showText(const QString& text)
{
    // An equal text is left alone, so the cursor stays where the user is typing.
    if (QLineEdit::text() != text)
        setText(text); // puts the cursor at the end
}

QSize WorkspaceNumberField::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    // Half the usual width, but with room for "00,00": a usual width of 140 gives 70, unless that
    // text plus 24 is wider.
    s.setWidth(std::max(s.width() / 2, fontMetrics().horizontalAdvance(QStringLiteral("00,00")) + 24));
    return s;
}

QSize WorkspaceNumberField::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    s.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("0,0")) + 12);
    return s;
}

void WorkspaceNumberField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key is not passed on to QLineEdit, so returnPressed is not emitted; listen to
        // valueWritten instead.
        editing_.commit(text());
        event->accept();
        return;
    case Qt::Key_Escape:
        editing_.cancel();
        event->accept();
        return;
    default: QLineEdit::keyPressEvent(event);
    }
}

bool WorkspaceNumberField::event(QEvent* e)
{
    // Return and Escape stay with the field: no default button, no closing of a dialog.
    if (TextEntry::claimsEditingKey(e))
        return true;
    // The outline depends on the window being active, and the field's own focus events do not
    // cover that.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        update();
    return QLineEdit::event(e);
}

void WorkspaceNumberField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // An edit can still be open from before, when the focus left only for a while; it then
    // continues instead of starting over.
    if (!editing_.isEditing())
        editing_.beginEditing();
    update();
}

void WorkspaceNumberField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The edit ends once the teacher has moved on: not while a menu, the menu bar, a popover or an
    // alert holds the focus and gives it back, nor while the window is in the background.
    FocusKeeper::shared().whenLeft(this, event->reason(), [this] {
        // The focus may be back, or the edit already closed, by the time this runs.
        if (editing_.isEditing() && !hasFocus())
            editing_.endEditing(text());
        update();
    });
    update();
}

void WorkspaceNumberField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // Both are inputs of refresh, so editing_ would otherwise keep working with the old locale or
    // enabled state.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LocaleChange)
        refresh();
}

bool WorkspaceNumberField::showsFocusOutline() const
{
    return editing_.isEditing() && hasFocus() && window()->isActiveWindow();
}

void WorkspaceNumberField::paintEvent(QPaintEvent* event)
{
    // The field is painted first so that the ring lies on top of it.
    QLineEdit::paintEvent(event);
    if (!showsFocusOutline())
        return;
    QPainter p(this);
    QColor ring = tint_;
    ring.setAlphaF(0.82);
    SelectionTint::strokeOutline(p, QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 2.5, ring);
}

} // namespace zv
