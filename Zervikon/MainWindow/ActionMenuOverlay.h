#pragma once
// The layer over the window content that draws the one open action menu next to the button that
// opened it; a click beside the menu closes it.
#include "Zervikon/ProjectWindow/WindowMenus.h"

#include <QColor>
#include <QWidget>
#include <functional>

namespace zv {
class ActionMenuPopover;

class ActionMenuOverlay final : public QWidget {
public:
    ActionMenuOverlay(std::function<void()> close, QWidget* parent);

    // Shows the menu; the list is rebuilt only when its items or the kind changed.
    void show(const AssignmentActionMenu& menu, const QList<ActionMenuItem>& items, const QColor& tint);
    ActionMenuPopover* popover() const { return popover_; }
    QWidget* card() const { return card_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::function<void()> close_;
    QWidget* card_ = nullptr;
    ActionMenuPopover* popover_ = nullptr;
    QString signature_;
    AssignmentActionMenu::Kind kind_ = AssignmentActionMenu::Kind::imports;
    ActionMenuPosition position_;
    double naturalHeight_ = 0;
};

} // namespace zv
