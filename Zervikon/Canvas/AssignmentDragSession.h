#pragma once
// The one drag session of a project window: it starts the drags of sidebar rows, keeps the
// dragged item for the whole drag, and runs an accepted drop's effect after the drag has ended.
// Drop targets take the item from here, and only for a drag whose source is this session.
#include "Zervikon/Canvas/AssignmentLinkDrag.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace zv {

namespace AssignmentSetDrop {
// The position for a vertical offset `y` from the top of a zone of `height`.
AssignmentSetDropPosition at(double y, double height, std::optional<double> headerInset);
} // namespace AssignmentSetDrop

class AssignmentDragSession : public QObject {
    Q_OBJECT
public:
    struct Payload {
        AssignmentDragItem item;
        QString title;
    };

    explicit AssignmentDragSession(QObject* parent = nullptr);

    // Starts a drag of `item` and runs it to its end (a nested event loop); ignored while a drag
    // runs. `prepare` runs on a later turn of the UI thread, unless this drag has ended by then.
    void start(const AssignmentDragItem& item, const QString& title, QObject* dragSource,
               std::function<void(const AssignmentDragItem&)> prepare = {});

    // The two halves of `start` without the platform drag (tests and hosts with their own drag).
    // `begin` answers false while a drag runs. `finish` ends the drag with its final operation:
    // the stored commit runs on a later turn only for a copy or a move.
    bool begin(const AssignmentDragItem& item, const QString& title,
               std::function<void(const AssignmentDragItem&)> prepare = {});
    void finish(Qt::DropAction operation);

    // The payload, but only for a drag whose source is this very session.
    std::optional<Payload> item(const QObject* dragSource) const;
    // The mime data of the running drag: the encoded item under the private type.
    QMimeData* mimeData() const;
    // Whether the drag's own payload matches the session's (a foreign or altered payload does not).
    bool matches(const QObject* dragSource, const QByteArray& payload) const;

    // Stores the effect of an accepted drop, replacing an earlier one.
    void acceptDrop(std::function<void()> commit) { commit_ = std::move(commit); }

    const std::optional<Payload>& payload() const { return payload_; }
    std::optional<QUuid> dragID() const { return dragID_; }
    bool isMovingSets() const { return payload_ && payload_->item.movesSets(); }
    bool canTargetSet() const;
    // The operations this drag offers: copy without payload, copy and move for sets, else copy.
    Qt::DropActions operationMask() const;

    // The drag image of a title: width min(ceil(text width) + 22, 300), height 24, the text
    // truncated at its tail on a rounded plate of the window colour.
    static QImage dragImage(const QString& title, const QColor& plate, const QColor& text, qreal devicePixelRatio = 1);
    static QSize dragImageSize(qreal textWidth);

private:
    std::optional<Payload> payload_;
    std::optional<QUuid> dragID_;
    std::function<void()> commit_;
};

} // namespace zv
