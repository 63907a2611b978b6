/*
 * Picks the screen to open on and works out the position there: centre() takes the screen from
 * teachersScreen(), centres the window's frame in the available area and has keptInside() correct
 * the result before moving the window.
 */
#include "Platform/Document/ScreenPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zv::ScreenPlacement {

QScreen* teachersScreen()
{
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = active->screen())
            return screen;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QRect keptInside(const QRect& frame, const QRect& visible)
{
    if (visible.isEmpty())
        return frame;
    // Shrinking comes first: std::clamp needs a lower bound that is not above the upper one, which
    // holds below only once the frame fits.
    QRect out(frame.topLeft(), QSize(std::min(frame.width(), visible.width()), std::min(frame.height(), visible.height())));
    // QRect::right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, a frame 400
    // wide at 1800 moves to 1919 + 1 - 400 = 1520.
    out.moveLeft(std::clamp(out.left(), visible.left(), visible.right() + 1 - out.width()));
    out.moveTop(std::clamp(out.top(), visible.top(), visible.bottom() + 1 - out.height()));
    return out;
}

void centre(QWidget& window)
{
    QScreen* screen = teachersScreen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    // The frame's margins are known only once the window is shown; until then the size is all.
    const QSize extra = window.frameGeometry().size() - window.size();
    QRect frame(QPoint(), window.size() + extra);
    frame.moveCenter(visible.center());
    frame = keptInside(frame, visible);
    window.move(frame.topLeft());
}

} // namespace zv::ScreenPlacement
