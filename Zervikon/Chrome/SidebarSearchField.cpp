/*
 * Implements a line edit that decides for itself which focus changes to accept and paints its own
 * rounded shape and ring, along with a palette helper and a separate outline widget. User edits
 * run through `report`, which updates `query_` and emits `queryChanged`; `setQuery` goes the other
 * way and emits no `queryChanged`. Focus changes pass through `acceptsFocus`, which relies on
 * `explicitFocusRequest_`, raised only during a call that asks for the focus, and on
 * `keepsFocus_`, set by the focus events. The outline shares none of this state and has to be told
 * when its entry is focused.
 */
#include "Zervikon/Chrome/SidebarSearchField.h"

#include "Zervikon/Chrome/FocusKeeper.h"
#include "Zervikon/Chrome/SelectionTint.h"
#include "Zervikon/Chrome/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>

namespace zv {

// Does nothing for a null widget. For the search field, Base is made transparent in all three
// colour groups, as the line edit would otherwise fill over the shape that `paintEvent` draws
// before it.
void applyWorkspaceSelectionTint(QWidget* textWidget, const QColor& tint)
{
    if (!textWidget)
        return;
    QPalette own = SelectionTint::ownPalette(*textWidget, tint);
    // The search field draws its own rounded background.
    if (qobject_cast<SidebarSearchField*>(textWidget))
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            own.setColor(group, QPalette::Base, Qt::transparent);
    textWidget->setPalette(own);
}

SidebarSearchField::SidebarSearchField(const QString& placeholder, const QColor& tint, QWidget* parent)
    : QLineEdit(parent), tint_(tint)
{
    FocusKeeper::shared();
    setObjectName(QStringLiteral("sidebar-search"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A rounded field drawn by paintEvent: the line edit itself draws no frame and no background.
    setFrame(false);
    setTextMargins(4, 0, 4, 0);
    setMinimumHeight(26);
    setPlaceholder(placeholder);
    applyWorkspaceSelectionTint(this, tint_);
    const QColor ink = palette().color(QPalette::PlaceholderText);
    addAction(Symbols::icon(QStringLiteral("magnifyingglass"), ink), QLineEdit::LeadingPosition);
    clear_ = addAction(Symbols::icon(QStringLiteral("xmark.circle.fill"), ink), QLineEdit::TrailingPosition);
    clear_->setObjectName(QStringLiteral("clear-query"));
    clear_->setToolTip(QStringLiteral("Wis zoekopdracht"));
    connect(clear_, &QAction::triggered, this, &SidebarSearchField::clearSidebarQuery);
    // `textEdited` fires for the user's edits but not for `setText`, so a query set by the program
    // is not reported back. `textChanged` fires for both, which keeps the clear button in step
    // with either.
    connect(this, &QLineEdit::textEdited, this, &SidebarSearchField::report);
    connect(this, &QLineEdit::textChanged, this, &SidebarSearchField::updateClearButton);
    // No text change has happened yet, so the button's first state has to be set here.
    updateClearButton();
}

void SidebarSearchField::setQuery(const QString& query)
{
    // When the owner hands back what was just typed, say "ab" while the field shows "ab",
    // `setText` is skipped and the cursor stays where it is.
    query_ = query;
    if (text() != query)
        setText(query);
}

void SidebarSearchField::setPlaceholder(const QString& placeholder)
{
    if (placeholderText() != placeholder)
        setPlaceholderText(placeholder);
    if (accessibleName() != placeholder)
        setAccessibleName(placeholder);
}

void SidebarSearchField::setTint(const QColor& tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    applyWorkspaceSelectionTint(this, tint_);
    update();
}

void SidebarSearchField::report(const QString& text)
{
    // Compares with the last known query, so clearing a query that is already empty emits nothing.
    if (text == query_)
        return;
    query_ = text;
    Q_EMIT queryChanged(query_);
}

void SidebarSearchField::updateClearButton() { clear_->setVisible(!text().isEmpty()); }

void SidebarSearchField::clearSidebarQuery()
{
    if (!isEnabled())
        return;
    // `setFocus` below uses a reason that `acceptsFocus` refuses unless this flag is up. The
    // former value is put back at the end, so a call nested in another request does not end that
    // request early.
    const bool before = std::exchange(explicitFocusRequest_, true);
    // Drops a composition in progress before the text is emptied. The input method serves the
    // focused object, so it is left alone when that is another widget.
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
    setText(QString());
    // `setText` does not emit `textEdited`, so the empty query is reported by hand.
    report(QString());
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
    explicitFocusRequest_ = before;
    update();
}

void SidebarSearchField::requestFocus()
{
    const bool before = std::exchange(explicitFocusRequest_, true);
    setFocus(Qt::OtherFocusReason);
    explicitFocusRequest_ = before;
}

bool SidebarSearchField::acceptsFocus(Qt::FocusReason reason) const
{
    // A request under way or a return arranged by the focus keeper wins over every reason below.
    if (explicitFocusRequest_ || FocusKeeper::shared().isReturningTo(this))
        return true;
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason: return true;
    // Only the teacher's Tab: a widget hidden under the focus (a step switched) also hands it on
    // "for Tab".
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason: return FocusKeeper::shared().handlingTab();
    // The focus comes back to the field that had it before its window, a popup or the menu bar's
    // keyboard navigation took it.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    // For example, a popup takes the focus and `focusOutEvent` sets `keepsFocus_`; when the popup
    // closes, the field accepts it again. Had the focus left by a click elsewhere, the flag would
    // be false and the field would refuse.
    case Qt::MenuBarFocusReason: return keepsFocus_;
    default: return false;
    }
}

void SidebarSearchField::focusInEvent(QFocusEvent* event)
{
    // A refused focus is given up before the base class sees the event, so the line edit does not
    // begin editing.
    if (!acceptsFocus(event->reason())) {
        keepsFocus_ = false;
        clearFocus();
        return;
    }
    keepsFocus_ = true;
    QLineEdit::focusInEvent(event);
    update();
}

void SidebarSearchField::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    keepsFocus_ = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
    QLineEdit::focusOutEvent(event);
    update();
}

void SidebarSearchField::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is ignored; Escape with Shift, for instance, goes to the line edit as an
    // ordinary key.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Escape in an empty field is the window's.
        if (text().isEmpty()) {
            event->ignore();
            return;
        }
        clearSidebarQuery();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SidebarSearchField::paintEvent(QPaintEvent* event)
{
    {
        // The field's own Base is transparent, so the fill comes from the parent's palette, or the
        // application's without a parent.
        const QPalette& around = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        // This painter must end with its block, because `QLineEdit::paintEvent` opens another on
        // the same widget. The order puts the shape at the back, the text over it and the ring on
        // top.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = around.color(QPalette::WindowText);
        border.setAlphaF(isEnabled() ? 0.22 : 0.12);
        p.setPen(QPen(border, 1));
        p.setBrush(around.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
        p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    }
    QLineEdit::paintEvent(event);
    if (!hasFocus() || !window()->isActiveWindow())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2.5-point line inset by 1.5 covers 0.25 to 2.75 points from the edge, so the widget's
    // bounds do not clip it.
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor color = tint_;
    color.setAlphaF(0.82);
    p.setPen(QPen(color, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
}

void SidebarSearchField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // The ring depends on whether the window is active, so a change of activation needs a repaint.
    if (event->type() == QEvent::ActivationChange)
        update();
}

WorkspaceEntryOutline::WorkspaceEntryOutline(const QColor& accent, QWidget* parent) : QWidget(parent), accent_(accent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void WorkspaceEntryOutline::setFocused(bool focused)
{
    if (focused_ == focused)
        return;
    focused_ = focused;
    update();
}

void WorkspaceEntryOutline::setAccent(const QColor& accent)
{
    if (accent_ == accent)
        return;
    accent_ = accent;
    update();
}

void WorkspaceEntryOutline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal line = focused_ ? 2 : 1;
    QColor color = focused_ ? accent_ : palette().color(QPalette::WindowText);
    if (!focused_)
        color.setAlphaF(0.18);
    QPen pen(color, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    // Insetting by half the line keeps the whole stroke inside the widget: 1 point for the focused
    // line of 2, 0.5 for the plain line of 1.
    const QRectF shape = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.drawRoundedRect(shape, 7, 7);
}

} // namespace zv
