#pragma once
// An action menu as a pop-up menu under its button. The menu is built anew from `items` at every
// opening; the chosen item's action runs after the menu has closed.
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QColor>
#include <QObject>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace zv {

class NativeActionMenu final : public QObject {
    Q_OBJECT
public:
    using Item = ActionMenuItem;

    explicit NativeActionMenu(QObject* parent = nullptr);

    QList<Item> items;
    // The highlighted row's colour; none keeps the style's own.
    std::optional<QColor> tint;

    bool isTracking() const { return choice_.isTracking(); }
    // The button's action: opens `items` under the sender unless it is disabled.
    void open(QWidget* sender);
    // Opens the items under `view` and returns when the menu has closed.
    void open(const QList<Item>& items, QWidget* view);
    // The menu of the items: a separator before each item that starts a group (the first too),
    // each item's enabled flag exactly as given, its help as tooltip, its symbol and its state.
    // Its rows are themed in `tint`, with the state column kept when `showsState`; a clicked row
    // goes to `onClick` when given.
    static QMenu* makeMenu(const QList<Item>& items, QWidget* parent = nullptr, const std::optional<QColor>& tint = {},
                           const std::function<void(QAction*)>& onClick = {}, bool showsState = false);
    // Shows the items' menu at a global position and, once it has closed, runs the chosen item
    // when it is enabled. A selection menu (a popup's) keeps the state column and leaves clicks
    // to the menu; an action menu's row click chooses its item and closes the menu.
    static void runAt(const QList<Item>& items, const QPoint& globalPos, QWidget* parent,
                      const std::optional<QColor>& tint = {}, bool selection = false);

    // Runs the menu at a global position until it closes (QMenu::exec); tests replace it.
    std::function<void(QMenu& menu, const QPoint& globalTopLeft)> runMenu;

private:
    void selectItem(const Item& item);
    ActionMenuChoice choice_;
};

} // namespace zv
