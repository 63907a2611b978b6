/*
 * Turns symbol names into tinted images. resourcePath finds the SVG, renderedSymbol draws and
 * colours it, and pixmap puts Qt's pixmap cache in front of that; draw and icon both go through
 * pixmap and share its entries. appIcon stands apart, rendering its own SVG in several sizes with
 * the file's own colours.
 */
#include "Zervikon/Chrome/Symbols.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>

namespace zv::Symbols {

QString resourcePath(const QString& name)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(path) ? path : QString();
}

namespace {

QPixmap renderedSymbol(const QString& name, int px, const QColor& color, qreal dpr)
{
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    // An unknown name gives a transparent pixmap rather than a null one.
    const QString path = resourcePath(name);
    if (path.isEmpty())
        return out;
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(path);
        renderer.render(&p, QRectF(0, 0, px, px));
        // SourceIn replaces the colour and keeps the coverage already drawn, so only the SVG's
        // shape and alpha matter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    // Set after painting, so that the drawing above works in physical pixels.
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr)
{
    // Size 16 at a ratio of 1.5 gives 24 pixels; the lower limit of 1 avoids a null pixmap.
    const int px = qMax(1, qRound(size * dpr));
    // Painting asks for the same few symbols again and again: each is parsed and drawn once. The
    // pixmap cache serves the UI thread only.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return renderedSymbol(name, px, color, dpr);
    // The ratio belongs in the key beside px: 16 at ratio 2 and 32 at ratio 1 are both 32 pixels
    // but differ in logical size.
    const QString key = QStringLiteral("zv-symbol/%1/%2/%3/%4").arg(name).arg(px).arg(color.rgba(), 0, 16).arg(dpr);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    out = renderedSymbol(name, px, color, dpr);
    QPixmapCache::insert(key, out);
    return out;
}

void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPixmap pm = pixmap(name, qCeil(side), color, dpr);
    // A centred square with the rectangle's shorter side; the source rectangle below is in the
    // pixmap's physical pixels.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, pm, QRectF(0, 0, pm.width(), pm.height()));
}

QIcon icon(const QString& name, const QColor& color)
{
    QIcon out;
    for (int size : {16, 20, 24, 32, 48})
        out.addPixmap(pixmap(name, size, color));
    return out;
}

QIcon appIcon()
{
    // Drawn once: every window and the application take the same icon. Kept to the end, past
    // the application object.
    static const QIcon* icon = [] {
        QIcon out;
        QSvgRenderer renderer(QStringLiteral(":/icons/zervikon.svg"));
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pm(size, size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(0, 0, size, size));
            out.addPixmap(pm);
        }
        return new QIcon(out);
    }();
    return *icon;
}

} // namespace zv::Symbols
