/*
 * Turns a pointer height into an autoscroll step and a Qt drop event into the plain record the
 * drop rules read, and builds the mouse-transparent preview layer.
 */
#include "Zervikon/Canvas/AssignmentDropTarget.h"

namespace zv {

double AssignmentDropPreviewRules::autoscrollDelta(double y, double visibleHeight)
{
    if (!(visibleHeight > 0) || y < 0 || y > visibleHeight)
        return 0;
    const double zone = std::min(visibleHeight / 3, 40.0);
    if (zone <= 0)
        return 0;
    // Each edge pulls from 0 at the zone's border to 1 at the edge itself. With height 600 and y
    // 590 the zone is 40, nearEnd is 0.75 and the step is 20.25.
    const double nearEnd = std::max(0.0, 1 - (visibleHeight - y) / zone);
    const double nearStart = std::max(0.0, 1 - y / zone);
    return 27 * (nearEnd - nearStart);
}

AssignmentDropEvent AssignmentDropPreviewRules::event(const QDropEvent& event, QPointF position, qint64 sequence)
{
    AssignmentDropEvent result;
    result.source = event.source();
    // Without MIME data the payload stays empty.
    if (event.mimeData())
        result.payload = event.mimeData()->data(QString::fromLatin1(AssignmentLinkDrag::mimeType));
    result.sequence = sequence;
    result.position = position;
    result.modifiers = event.modifiers();
    return result;
}

AssignmentDropPreview::AssignmentDropPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connections_ = new ScanQuestionConnectionsView(this);
    connections_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace zv
