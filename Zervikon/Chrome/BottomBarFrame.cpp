/*
 * Resizes the bar to its hint, centres it (frame 400, bar 100: x 150) and raises it over its
 * siblings.
 */
#include "Zervikon/Chrome/BottomBarFrame.h"

namespace zv {

void BottomBarFrame::placeBar()
{
    if (!bar)
        return;
    bar->adjustSize();
    const QSize size = bar->sizeHint();
    bar->setGeometry((width() - size.width()) / 2, height() - size.height() - 12, size.width(), size.height());
    bar->raise();
}

} // namespace zv
