/*
 * Turns a list of items into a themed pop-up menu and runs the action of the picked item. Both
 * ways in build the menu with makeMenu, which stores each item's list index in its action, so a
 * pick leads back to its item. runAt blocks in exec and performs the action before it returns,
 * while open runs the menu through runMenu and leaves the action to a later turn of the event
 * loop. In open, choice_ follows the opening: beginTracking comes before the menu runs,
 * endTracking after it is deleted.
 */
#include "Zervikon/Chrome/NativeActionMenu.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace zv {

namespace {

// An item's key equivalent as a key sequence: the control characters of return, enter, tab and
// escape as their keys, any other text as written.
QKeySequence keySequence(const QString& keyEquivalent)
{
    // Only a one-character text is tested against the control codes: character 13 becomes Return,
    // while the digit "3" has code 51 and, like "Ctrl+S", is parsed by fromString.
    if (keyEquivalent.size() == 1)
        switch (keyEquivalent[0].unicode()) {
        case 13: return QKeySequence(Qt::Key_Return);
        case 3: return QKeySequence(Qt::Key_Enter);
        case 9: return QKeySequence(Qt::Key_Tab);
        case 27: return QKeySequence(Qt::Key_Escape);
        default: break;
        }
    return QKeySequence::fromString(keyEquivalent);
}

// While the menu is open, a key equivalent chooses its enabled item as a click would: the item is
// highlighted and taken as Return takes it, so the menu closes with that choice. Return and Enter
// take a highlighted item first.
class KeyEquivalents final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored so that keypad keys count too; with another modifier held the
        // key passes on to the menu.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && menu->activeAction())
            return false;
        const QKeySequence pressed(key->key());
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled() || !a->isVisible() || a->shortcut() != pressed)
                continue;
            menu->setActiveAction(a);
            // This Return goes through the same filter first. An action is active now, so the
            // isReturn test lets it pass to the menu, which triggers the item.
            QKeyEvent take(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &take);
            return true;
        }
        return false;
    }
};

// Runs the callback in a later turn of the event loop, after the menu has gone.
void later(std::function<void()> perform)
{
    // With qApp as context the callback still runs when the menu or its opener has been deleted by
    // then; an empty function queues nothing.
    if (perform)
        QTimer::singleShot(0, qApp, std::move(perform));
}

// A row click of an action menu: the item is chosen and the menu closes.
void chooseAndClose(QAction* a, QPointer<QAction>* chosen)
{
    *chosen = a;
    if (auto* menu = qobject_cast<QMenu*>(a->parent()))
        menu->close();
}

} // namespace

NativeActionMenu::NativeActionMenu(QObject* parent) : QObject(parent)
{
    runMenu = [](QMenu& menu, const QPoint& at) { menu.exec(at); };
}

void NativeActionMenu::runAt(const QList<Item>& items, const QPoint& globalPos, QWidget* parent,
                             const std::optional<QColor>& tint, bool selection)
{
    if (items.isEmpty())
        return;
    // Shared with the click handler, which may live as long as the menu and so outlast this call.
    auto clicked = std::make_shared<QPointer<QAction>>();
    QMenu* menu = selection ? makeMenu(items, parent, tint, {}, true)
                            : makeMenu(items, parent, tint, [clicked](QAction* a) { chooseAndClose(a, clicked.get()); });
    QAction* chosen = menu->exec(globalPos);
    // exec returns null when a row click ended the menu through close(), so the click handler's
    // record fills in.
    if (!chosen)
        chosen = *clicked;
    std::function<void()> perform;
    if (chosen) {
        const int i = chosen->data().toInt();
        if (i >= 0 && i < items.size() && items[i].enabled)
            perform = items[i].perform;
    }
    menu->deleteLater();
    if (perform)
        perform();
}

QMenu* NativeActionMenu::makeMenu(const QList<Item>& items, QWidget* parent, const std::optional<QColor>& tint,
                                  const std::function<void(QAction*)>& onClick, bool showsState)
{
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    if (tint) {
        QPalette p = menu->palette();
        p.setColor(QPalette::Highlight, *tint);
        p.setColor(QPalette::HighlightedText, Qt::white);
        menu->setPalette(p);
    }
    const QColor ink = menu->palette().color(QPalette::WindowText);
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.startsNewGroup)
            menu->addSeparator();
        QAction* a = menu->addAction(item.title);
        // The list index, not the position in the menu: with a separator before the first item,
        // that item is the menu's second action yet carries 0.
        a->setData(i);
        if (!item.keyEquivalent.isEmpty()) {
            a->setShortcut(keySequence(item.keyEquivalent));
            a->setShortcutContext(Qt::WidgetShortcut);
            a->setShortcutVisibleInContextMenu(true);
        }
        a->setEnabled(item.enabled);
        a->setToolTip(item.help.value_or(QString()));
        if (item.symbol && !Symbols::resourcePath(*item.symbol).isEmpty())
            a->setIcon(Symbols::icon(*item.symbol, ink));
        if (item.state != ActionMenuItemState::off) {
            a->setCheckable(true);
            a->setChecked(item.state == ActionMenuItemState::on);
        }
        // Stops macOS from moving an item into the application menu because of its title.
        a->setMenuRole(QAction::NoRole);
    }
    ThemedMenuRows::apply(menu, tint, showsState, onClick);
    menu->installEventFilter(new KeyEquivalents(menu));
    return menu;
}

void NativeActionMenu::open(QWidget* sender)
{
    if (!sender || !sender->isEnabled())
        return;
    open(items, sender);
}

void NativeActionMenu::open(const QList<Item>& list, QWidget* view)
{
    if (choice_.isTracking() || !view || !view->isVisible())
        return;
    // The lambda holds its own copy of the list, so the indices stay right even if `items` changes
    // while the menu is open.
    const auto choose = [this, list](QAction* a) { selectItem(list[a->data().toInt()]); };
    QMenu* menu = makeMenu(list, view, tint, [choose](QAction* a) {
        choose(a);
        if (auto* shown = qobject_cast<QMenu*>(a->parent()))
            shown->close();
    });
    // Picks made by keyboard arrive as triggered; separators are skipped, as their empty data
    // would read as index 0.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [choose, a] { choose(a); });
    const QSize size = menu->sizeHint();
    const QPoint topLeft = ActionMenuLayout::menuTopLeft(view->rect(), size.width(), view->isRightToLeft());
    const QPointer<NativeActionMenu> self(this);
    const QPointer<QMenu> shown(menu);
    choice_.beginTracking();
    runMenu(*menu, view->mapToGlobal(topLeft));
    // The menu's event loop may have destroyed the menu or this object. The QPointers are null
    // then: deleting null does nothing, and choice_ is not touched once its owner is gone.
    delete shown.data();
    if (!self)
        return;
    later(choice_.endTracking());
}

void NativeActionMenu::selectItem(const Item& item) { later(choice_.choose(item)); }

} // namespace zv
