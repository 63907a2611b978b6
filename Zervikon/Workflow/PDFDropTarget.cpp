/*
 * Filters the events of another widget to turn drags over it into PDF imports. Entering and moving
 * drags are accepted or refused by their mime data, and a drop is packed into items that go to
 * PDFImportTarget::importItems with the callback. The enabled flag is checked at each of these
 * steps, and setTargeted() keeps the hover flag and the frame in step with it. Both this object
 * and the frame are children of the target and are deleted with it.
 */
#include "Zervikon/Workflow/PDFDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace zv {

namespace {

inline const QString pdfType = QStringLiteral("application/pdf");

// The tinted frame: a rounded rectangle inset 4 points, stroked 2 points wide inside its border.
class DropFrame final : public QWidget {
public:
    explicit DropFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pdf-drop-frame"));
        // The frame covers the whole target, so mouse events have to pass through to the widget
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // An explicit hide keeps the frame hidden when its parent is shown later.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so half its width is added to the inset: the path runs
        // at 5 and the stroke covers 4 to 6. A path radius of 7 likewise gives an outer radius of
        // 8.
        const QRectF inner = QRectF(rect()).adjusted(4 + 1, 4 + 1, -4 - 1, -4 - 1);
        p.drawRoundedRect(inner, 8 - 1, 8 - 1);
    }
};

} // namespace

PDFDropTarget::PDFDropTarget(QWidget* target, bool allowsMultiple, std::function<void(PDFDropOutcome)> onImport)
    : QObject(target), target_(target), allowsMultiple_(allowsMultiple), onImport_(std::move(onImport))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    frame_ = new DropFrame(target);
}

PDFDropTarget::~PDFDropTarget() = default;

void PDFDropTarget::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled)
        setTargeted(false);
}

QList<DroppedItem> PDFDropTarget::items(const QMimeData& data)
{
    QList<DroppedItem> result;
    if (data.hasUrls()) {
        // URLs win when a drag carries both forms, so one document does not become two items.
        for (const QUrl& url : data.urls())
            result.append(DroppedItem{url, {}, {}, {}});
        return result;
    }
    if (data.hasFormat(pdfType))
        result.append(DroppedItem{{}, {}, std::nullopt, data.data(pdfType)});
    return result;
}

bool PDFDropTarget::accepts(const QMimeData& data) { return data.hasUrls() || data.hasFormat(pdfType); }

void PDFDropTarget::setTargeted(bool targeted)
{
    // A disabled target is never marked. Enabling it again in mid-drag does not bring the frame
    // back until the next DragEnter.
    targeted_ = targeted && enabled_;
    if (!frame_)
        return;
    if (targeted_) {
        // Resizes are not followed while the frame is hidden, so its geometry is set afresh here.
        frame_->setGeometry(target_->rect());
        frame_->raise();
        frame_->show();
    } else {
        frame_->hide();
    }
}

bool PDFDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != target_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (enabled_ && e->mimeData() && accepts(*e->mimeData())) {
            e->acceptProposedAction();
            setTargeted(true);
        } else {
            e->ignore();
        }
        return true;
    }
    // Checked again on each move, since the target may have been enabled or disabled after the
    // drag entered.
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (enabled_ && e->mimeData() && accepts(*e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragLeave: setTargeted(false); return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // A drop arrives in place of a DragLeave, so the frame has to be hidden here too.
        setTargeted(false);
        if (!e->mimeData()) {
            e->ignore();
            return true;
        }
        const bool taken = PDFImportTarget::importItems(items(*e->mimeData()), allowsMultiple_, enabled_, this, onImport_);
        if (taken)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Resize:
        if (frame_ && frame_->isVisible())
            frame_->setGeometry(target_->rect());
        // Returning false lets the target handle its own resize.
        return false;
    default: return false;
    }
}

} // namespace zv
