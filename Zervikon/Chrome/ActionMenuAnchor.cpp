/*
 * Maps the control's rectangle into its window and measures it against the window's contents
 * rectangle, afresh on each call, so a moved or resized control needs no update.
 */
#include "Zervikon/Chrome/ActionMenuAnchor.h"

#include <algorithm>

namespace zv::ActionMenuAnchor {

std::optional<Position> Location::position() const
{
    if (!view_)
        return std::nullopt;
    QWidget* window = view_->window();
    // A parentless widget is its own window, so it has no place in one.
    if (!window || window == view_ || !window->isVisible())
        return std::nullopt;
    const QRect frame(view_->mapTo(window, QPoint(0, 0)), view_->size());
    const QRect content = window->contentsRect();
    return Position{double(std::max(0, frame.y() + frame.height() - content.y())),
                    double((content.x() + content.width()) - (frame.x() + frame.width()))};
}

} // namespace zv::ActionMenuAnchor
