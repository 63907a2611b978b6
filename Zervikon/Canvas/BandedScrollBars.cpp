/*
 * Splits the painting of a tall scroll bar into clipped passes, each repeating the whole drawing
 * while the clip lets one band through. install() gives both bars of an area the same style
 * object, made on first use.
 */
#include "Zervikon/Canvas/BandedScrollBars.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComplex>

namespace zv::BandedScrollBars {

namespace {

// The application's style, with scroll bars drawn band by band under a clip.
class BandedScrollBarStyle final : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        constexpr int bandRows = 64;
        if (control != CC_ScrollBar || !painter || option->rect.height() <= bandRows) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect rect = option->rect;
        for (int top = rect.top(); top <= rect.bottom(); top += bandRows) {
            painter->save();
            // Intersecting keeps a clip the painter already has. A bar 150 rows high gets bands at
            // offsets 0, 64 and 128, the last one reaching past its end.
            painter->setClipRect(QRect(rect.left(), top, rect.width(), bandRows), Qt::IntersectClip);
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            painter->restore();
        }
    }
};

QStyle* bandedStyle()
{
    // Lives as long as the application; the base is the application's style.
    static QPointer<QStyle> style;
    if (!style) {
        style = new BandedScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void install(QAbstractScrollArea* area)
{
    // setStyle() does not take ownership, so both bars can share the one style parented to the
    // application.
    area->verticalScrollBar()->setStyle(bandedStyle());
    area->horizontalScrollBar()->setStyle(bandedStyle());
}

} // namespace zv::BandedScrollBars
