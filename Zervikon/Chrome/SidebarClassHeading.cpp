/*
 * Lets one line edit act as a plain label until a double-click turns it into a field. The flag
 * editing_ decides how mouse, keys, palette and painting behave, and configure() must run after
 * each flip to bring the widget in line with it. display() stores the saved name and shows it;
 * beginEditing() loads that name into the field. Return, Escape, loss of focus and destruction all
 * end in finish(), which compares the typed text with the saved name and calls the rename callback
 * only when they differ.
 */
#include "Zervikon/Chrome/SidebarClassHeading.h"

#include "Zervikon/Chrome/FocusKeeper.h"
#include "Zervikon/Chrome/TextEntry.h"

#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Chrome/SelectionTint.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace zv {

using namespace SidebarClassHeadingRules;

SidebarClassHeading::SidebarClassHeading(Kind kind, const QColor& tint, QWidget* parent)
    : QLineEdit(parent), kind_(kind), tint_(tint)
{
    setObjectName(kind == Kind::className ? QStringLiteral("class-heading") : QStringLiteral("exam-heading"));
    QFont f = font();
    if (kind == Kind::className) {
        f.setWeight(QFont::DemiBold);
    } else {
        // Scales in proportion to the inherited font: 13 points become 11, and 26 would become 22.
        f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
        f.setWeight(QFont::Normal);
    }
    setFont(f);
    setPlaceholderText(placeholder(kind));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(SidebarClassHeadingRules::height(kind));
    setTextMargins(0, 0, 0, 0);
    configure();
    display(std::nullopt);
}

// Saves a pending edit but defers the callback, so that it does not run from inside the
// destructor.
SidebarClassHeading::~SidebarClassHeading() { finish(true, true, true); }

void SidebarClassHeading::configure()
{
    setReadOnly(!editing_);
    setFrame(editing_);
    setFocusPolicy(editing_ ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(editing_ ? Qt::IBeamCursor : Qt::ArrowCursor);
    setToolTip(editing_ ? QString() : helpText(kind_));
    // While editing, the name says what the field is for, as its text is read as the value;
    // otherwise the shown text is the name.
    setAccessibleName(editing_ ? accessibilityName(kind_) : text());
    restyle();
    update();
}

void SidebarClassHeading::restyle()
{
    if (restyling_)
        return;
    restyling_ = true;
    // Only the roles set here are the heading's own; the rest follows the sidebar.
    QPalette own;
    // WindowText is never set here, so it keeps coming from the sidebar and the ink below can be
    // derived from it again on each call without fading further.
    own.setResolveMask(0);
    const QPalette& current = palette();
    QColor selection = tint_;
    selection.setAlphaF(0.35f);
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor ink = current.color(g, QPalette::WindowText);
        // Only the resting test heading is dimmed; its text gets full strength during an edit.
        if (kind_ == Kind::examTitle && !editing_)
            ink.setAlphaF(0.55f);
        own.setColor(g, QPalette::Text, ink);
        own.setColor(g, QPalette::HighlightedText, current.color(g, QPalette::WindowText));
        own.setColor(g, QPalette::Highlight, selection);
        // While showing, the heading is plain text on the sidebar.
        own.setColor(g, QPalette::Base, editing_ ? current.color(g, QPalette::Window).lighter(106) : QColor(Qt::transparent));
    }
    // Raises PaletteChange, which changeEvent would answer with another restyle; restyling_ breaks
    // that loop.
    setPalette(own);
    restyling_ = false;
}

void SidebarClassHeading::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_)
        restyle();
}

void SidebarClassHeading::display(const std::optional<QString>& name)
{
    // The saved name is left alone too, so finish() still compares with the name the edit started
    // from, and an Escape returns to it.
    if (editing_)
        return;
    savedName_ = name;
    // Without a name the placeholder becomes real text in the widget, so text() can read "Klas"
    // for a class that has no name.
    const QString shown = name.value_or(placeholder(kind_));
    if (text() != shown)
        setText(shown);
    // Shows a name that is too long for the sidebar from its beginning.
    setCursorPosition(0);
    setAccessibleName(shown);
}

void SidebarClassHeading::setTint(const QColor& tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    restyle();
    update();
}

bool SidebarClassHeading::beginEditing()
{
    if (editing_ || !window()->isVisible())
        return false;
    editing_ = true;
    configure();
    // Loads the saved name rather than the visible text; otherwise the placeholder of an unnamed
    // class could be committed as its name.
    setText(savedName_.value_or(QString()));
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return true;
}

void SidebarClassHeading::finish(bool save, bool resign, bool deferRename)
{
    if (!editing_)
        return;
    // Must be read before display() below replaces the text and the saved name. With "3B" saved,
    // typing " 3B " gives no rename, while typing only spaces reports an absent name.
    const std::optional<QString> name = committedName(text());
    const bool changed = save && name != savedName_;
    // Cleared before the focus is given up: the focus-out handler may call finish() again, and
    // after Escape that would save the cancelled text. display() also ignores calls while this is
    // set.
    editing_ = false;
    if (resign && hasFocus())
        clearFocus();
    configure();
    display(save ? name : savedName_);
    if (!changed || !onRename_)
        return;
    if (deferRename) {
        // During tear-down: the project is not changed while the views are dismantled. A rename
        // for a window that is gone by then is dropped.
        QWidget* top = window();
        // The window stands in for the heading, which may be gone when the task runs; the task
        // therefore copies the callback and the name and never touches this. A heading that is its
        // own window leaves the owner null, and the rename is dropped.
        QPointer<QWidget> owner(top != this ? top : nullptr);
        Scheduler::main().after(std::chrono::milliseconds(0), [onRename = onRename_, name, owner] {
            if (owner)
                onRename(name);
        });
    } else {
        // Comes last, so a callback that calls display() finds the edit already closed.
        onRename_(name);
    }
}

void SidebarClassHeading::mousePressEvent(QMouseEvent* event)
{
    if (editing_)
        QLineEdit::mousePressEvent(event);
    else
        event->accept(); // a single click neither focuses nor selects
}

void SidebarClassHeading::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (editing_) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    // Other buttons are swallowed as well, but only the left one starts an edit.
    event->accept();
    if (event->button() == Qt::LeftButton)
        beginEditing();
}

void SidebarClassHeading::mouseMoveEvent(QMouseEvent* event)
{
    // Swallowing moves at rest prevents selecting the label's text by dragging.
    if (editing_)
        QLineEdit::mouseMoveEvent(event);
    else
        event->accept();
}

void SidebarClassHeading::mouseReleaseEvent(QMouseEvent* event)
{
    if (editing_)
        QLineEdit::mouseReleaseEvent(event);
    else
        event->accept();
}

void SidebarClassHeading::keyPressEvent(QKeyEvent* event)
{
    if (editing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Handled before QLineEdit sees the key. Escape below takes the same route with save off,
        // which restores the saved name.
        finish(true, true, false);
        event->accept();
        return;
    }
    if (editing_ && event->key() == Qt::Key_Escape) {
        finish(false, true, false);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool SidebarClassHeading::event(QEvent* e)
{
    if (editing_ && TextEntry::claimsEditingKey(e))
        return true;
    // The outline depends on whether the window is active, so both changes need a repaint.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        update();
    return QLineEdit::event(e);
}

void SidebarClassHeading::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Tab or a click elsewhere commits once the teacher has moved on; the edit's own context menu,
    // a menu or the menu bar that gives the focus back and the window going to the background do
    // not end it.
    FocusKeeper::shared().whenLeft(this, event->reason(), [this] {
        // Checked again because the focus may have come back to the field, in which case the edit
        // goes on. There is no focus left to resign, hence the false.
        if (!hasFocus())
            finish(true, false, false);
    });
}

std::unique_ptr<QMenu> SidebarClassHeading::makeContextMenu()
{
    // An absent value means no menu at all, whereas false gives a disabled item whose tooltip
    // tells why.
    if (!canAddStudent_)
        return nullptr;
    // The heading is the parent, but the unique_ptr deletes the menu first in normal use, and Qt
    // then removes it from the parent's children.
    auto menu = std::make_unique<QMenu>(this);
    menu->setToolTipsVisible(true);
    QAction* add = menu->addAction(Symbols::icon(addStudentSymbol, palette().color(QPalette::WindowText)), addStudentTitle);
    add->setObjectName(QStringLiteral("add-student"));
    add->setEnabled(*canAddStudent_);
    if (!*canAddStudent_)
        add->setToolTip(addStudentWaitReason);
    connect(add, &QAction::triggered, this, &SidebarClassHeading::addStudent);
    ThemedMenuRows::apply(menu.get(), tint_, false);
    return menu;
}

void SidebarClassHeading::contextMenuEvent(QContextMenuEvent* event)
{
    if (editing_) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // Accepted even when there is no menu, so the request does not travel on to the parent widget.
    event->accept();
    if (auto menu = makeContextMenu())
        menu->exec(event->globalPos());
}

void SidebarClassHeading::addStudent()
{
    // Checks permission again, since this is public and can be called without the menu; an absent
    // value counts as no.
    if (canAddStudent_.value_or(false) && onAddStudent_)
        onAddStudent_();
}

QSize SidebarClassHeading::sizeHint() const
{
    const QString shown = text().isEmpty() ? placeholderText() : text();
    return {fontMetrics().horizontalAdvance(shown) + 12, SidebarClassHeadingRules::height(kind_)};
}

// A zero minimum width lets the sidebar become narrower than the name.
QSize SidebarClassHeading::minimumSizeHint() const { return {0, SidebarClassHeadingRules::height(kind_)}; }

void SidebarClassHeading::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // The outline marks where typing goes, so it needs an edit, the focus and an active window
    // together.
    if (!editing_ || !hasFocus() || !window()->isActiveWindow())
        return;
    QPainter p(this);
    SelectionTint::strokeOutline(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4, 1.5, tint_);
}

} // namespace zv
