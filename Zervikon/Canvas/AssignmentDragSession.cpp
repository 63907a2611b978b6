/*
 * Carries one drag at a time from its start to the effect of its drop. begin() stores the item
 * under a fresh id, start() runs the platform drag, and finish() clears the session and schedules
 * the effect that a target left through acceptDrop(). A set payload_ is what marks a drag as
 * running, so each successful begin() needs its finish(). Both prepare and the drop's effect run
 * on a later turn of the main scheduler.
 */
#include "Zervikon/Canvas/AssignmentDragSession.h"

#include "Platform/Timing/Scheduler.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>

#include <cmath>

namespace zv {

AssignmentSetDropPosition AssignmentSetDrop::at(double y, double height, std::optional<double> headerInset)
{
    if (!headerInset)
        return y < height * 0.5 ? AssignmentSetDropPosition::before : AssignmentSetDropPosition::after;
    const double h = *headerInset;
    // The outer bands are a quarter of the height below the header each. With height 100 and inset
    // 20 the band is 20: below 40 is before, above 80 is after, and 40 to 80 is onHeader. A zone
    // lower than its inset has no band and answers before throughout.
    const double band = std::max(height - h, 0.0) * 0.25;
    if (y < h + band)
        return AssignmentSetDropPosition::before;
    if (y > height - band)
        return AssignmentSetDropPosition::after;
    return AssignmentSetDropPosition::onHeader;
}

AssignmentDragSession::AssignmentDragSession(QObject* parent) : QObject(parent) {}

bool AssignmentDragSession::begin(const AssignmentDragItem& item, const QString& title,
                                  std::function<void(const AssignmentDragItem&)> prepare)
{
    if (payload_)
        return false;
    // The id ties the delayed prepare to this drag. If the drag has ended by then, or another has
    // begun, the ids differ and prepare is skipped.
    const QUuid id = QUuid::createUuid();
    dragID_ = id;
    payload_ = Payload{item, title};
    // An effect left from before must not run at the end of this drag.
    commit_ = {};
    if (prepare) {
        QPointer<AssignmentDragSession> self(this);
        Scheduler::main().after(std::chrono::milliseconds(0), [self, id, item, prepare = std::move(prepare)] {
            if (self && self->dragID_ == id)
                prepare(item);
        });
    }
    return true;
}

void AssignmentDragSession::finish(Qt::DropAction operation)
{
    std::function<void()> commit;
    // Taken out before the session is cleared; after any other operation the stored effect is
    // dropped.
    if (operation == Qt::CopyAction || operation == Qt::MoveAction)
        commit = std::move(commit_);
    // Cleared before the effect is scheduled, so the session is free for a new drag by the time it
    // runs.
    payload_.reset();
    dragID_.reset();
    commit_ = {};
    if (commit)
        Scheduler::main().after(std::chrono::milliseconds(0), std::move(commit));
}

void AssignmentDragSession::start(const AssignmentDragItem& item, const QString& title, QObject* dragSource,
                                  std::function<void(const AssignmentDragItem&)> prepare)
{
    Q_UNUSED(dragSource);
    if (!begin(item, title, std::move(prepare)))
        return;
    // The session itself is the drag's source, so targets recognise their own window's drags.
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mimeData());
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const QPalette palette = qGuiApp ? qGuiApp->palette() : QPalette();
    const QImage image = dragImage(title, palette.color(QPalette::Window), palette.color(QPalette::WindowText), ratio);
    drag->setPixmap(QPixmap::fromImage(image));
    // The image is measured in device pixels and the hot spot in logical ones. At ratio 2 an image
    // of 600 by 48 gives 150, 12, the middle of the 300 by 24 plate.
    drag->setHotSpot(QPoint(int(image.width() / ratio / 2), int(image.height() / ratio / 2)));
    // Blocks until the drag is over, while targets read the payload and store their effect.
    // finish() has to follow, or payload_ stays set and later drags are refused.
    const Qt::DropAction result = drag->exec(operationMask(), Qt::CopyAction);
    drag->deleteLater();
    finish(result);
}

std::optional<AssignmentDragSession::Payload> AssignmentDragSession::item(const QObject* dragSource) const
{
    // Another window has its own session, so its drags fail this comparison and get no payload.
    if (dragSource != this || !payload_)
        return std::nullopt;
    return payload_;
}

QMimeData* AssignmentDragSession::mimeData() const
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(AssignmentLinkDrag::mimeType),
                  payload_ ? AssignmentLinkDrag::encode(payload_->item) : QByteArray());
    return data;
}

bool AssignmentDragSession::matches(const QObject* dragSource, const QByteArray& payload) const
{
    const std::optional<Payload> own = item(dragSource);
    if (!own)
        return false;
    // Data that cannot be decoded counts as no match.
    const std::optional<AssignmentDragItem> decoded = AssignmentLinkDrag::decode(payload);
    return decoded && *decoded == own->item;
}

bool AssignmentDragSession::canTargetSet() const
{
    if (!payload_)
        return false;
    const auto kind = payload_->item.kind;
    return kind == AssignmentDragItem::Kind::student || kind == AssignmentDragItem::Kind::scanPages ||
           kind == AssignmentDragItem::Kind::scanSet;
}

Qt::DropActions AssignmentDragSession::operationMask() const
{
    if (payload_ && payload_->item.movesSets())
        return Qt::CopyAction | Qt::MoveAction;
    return Qt::CopyAction;
}

QSize AssignmentDragSession::dragImageSize(qreal textWidth)
{
    // The 22 are the margins of 11 on either side of the text. A text of 100.3 gives 101 + 22 =
    // 123; one of 400 is held at 300, and dragImage() shortens it to the 278 that remain.
    return QSize(int(std::min(std::ceil(textWidth) + 22, 300.0)), 24);
}

QImage AssignmentDragSession::dragImage(const QString& title, const QColor& plate, const QColor& text,
                                        qreal devicePixelRatio)
{
    const QFont font = qGuiApp ? QGuiApplication::font() : QFont();
    const QFontMetricsF metrics(font);
    const QSize size = dragImageSize(title.isEmpty() ? 0 : metrics.horizontalAdvance(title));
    // Allocated in device pixels; with the ratio set before the painter is made, all drawing below
    // is in logical units. At ratio 2 the height of 24 takes 48 pixels.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has undefined contents, and the corners outside the rounded plate are not
    // painted over.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plateShape;
    plateShape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 7, 7);
    painter.fillPath(plateShape, plate);
    const qreal textHeight = std::ceil(metrics.height());
    // Centres the text in the height of 24: a text height of 16 starts at 4.
    const QRectF textRect(11, (24 - textHeight) / 2, size.width() - 22, textHeight);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title, Qt::ElideRight, std::max<qreal>(textRect.width(), 0)));
    return image;
}

} // namespace zv
