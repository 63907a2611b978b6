#pragma once
// The row at the top of every step sidebar: the search field taking the remaining width and the
// sort button beside it (two arrows and a chevron in the step's tint), 8 points from the edges.
// Given `menuItems`, a press on the button opens that menu below it and runs the chosen item once
// the menu has closed.
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QMenu;

namespace zv {
class SidebarSearchField;

// The sort button of a sidebar: up-and-down arrows and a small chevron in the tint, 5 points
// apart with 6 points of padding, at least 22 points high; a soft wash under the pointer. A menu
// set on it opens under it at a press.
class WorkspaceSortButton final : public QToolButton {
    Q_OBJECT
public:
    WorkspaceSortButton(const QString& title, const QColor& tint, QWidget* parent = nullptr);
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tint_;
};

class SidebarSearchControls final : public QWidget {
    Q_OBJECT
public:
    SidebarSearchControls(const QString& searchPrompt, const QString& sortTitle, const QColor& tint,
                          QWidget* parent = nullptr);
    SidebarSearchField* field() const { return field_; }
    WorkspaceSortButton* sortButton() const { return sort_; }
    void setTint(const QColor& tint);

    // The items of the sort menu, asked for each time it opens.
    std::function<QList<ActionMenuItem>()> menuItems;
    // The teacher typed or cleared the search.
    std::function<void(const QString&)> queryChanged;
    // Shows the menu at a global position and runs the chosen item; tests replace it.
    std::function<void(const QList<ActionMenuItem>&, const QPoint&)> openMenu;
    // Opens the sort menu as a press on the button does; nothing without `menuItems`.
    void showSortMenu();
    // A menu of the sort button's own, opened at a press, its rows highlighted in `highlight`;
    // the caller fills it.
    QMenu* attachSortMenu(const QColor& highlight);

private:
    QColor tint_;
    SidebarSearchField* field_;
    WorkspaceSortButton* sort_;
};

} // namespace zv
