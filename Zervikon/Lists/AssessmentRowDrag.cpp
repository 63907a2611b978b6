/*
 * Reorders rows by drag and drop within the app. A grip turns a mouse press and a short movement
 * into a call of its start callback; the drag object keeps the dragged row's id and runs the
 * system drag. Drop targets filter their row's events, report which half is hovered and hand over
 * the move on a drop. The move is not run during the drop but after the drag has ended, following
 * the finish callback.
 */
#include "Zervikon/Lists/AssessmentRowDrag.h"

#include "Zervikon/Chrome/Symbols.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace zv {

// One drag at a time: null while another is running, and its callbacks are then untouched. The
// single byte only marks the format; the row id stays in rowID_ and source() recognises the data
// by its address.
QMimeData* AssessmentRowDrag::begin(const QUuid& rowID, std::function<void()> onFinish)
{
    if (rowID_)
        return nullptr;
    rowID_ = rowID;
    finish_ = std::move(onFinish);
    move_ = nullptr;
    auto* data = new QMimeData;
    data->setData(mimeType(), QByteArray(1, '\x01'));
    data_ = data;
    return data;
}

// Keeps the move only if the drag ended as a move, so a cancelled drag runs just the finish
// callback. The state is cleared first, which lets begin() accept a new drag. Both callbacks wait
// for the event loop, so neither runs while the grip's mouse handler and the drag's exec() are
// still on the stack.
void AssessmentRowDrag::end(Qt::DropAction operation)
{
    std::function<void()> move = (operation & Qt::MoveAction) ? std::move(move_) : nullptr;
    std::function<void()> finish = std::move(finish_);
    rowID_.reset();
    move_ = nullptr;
    finish_ = nullptr;
    data_ = nullptr;
    QTimer::singleShot(0, this, [finish = std::move(finish), move = std::move(move)] {
        if (finish)
            finish();
        if (move)
            move();
    });
}

void AssessmentRowDrag::start(const QUuid& rowID, const QString& label, QWidget* grip, std::function<void()> onFinish)
{
    QMimeData* data = begin(rowID, std::move(onFinish));
    if (!data)
        return;
    auto* drag = new QDrag(grip);
    drag->setMimeData(data);
    const QPixmap picture = image(label, grip);
    drag->setPixmap(picture);
    // The hot spot is in logical pixels: a picture 480 pixels wide at ratio 2 is held at x = 120,
    // and 12 is half its height.
    drag->setHotSpot(QPoint(int(picture.width() / picture.devicePixelRatio() / 2), 12));
    const Qt::DropAction result = drag->exec(Qt::MoveAction, Qt::MoveAction);
    end(result);
}

// Comparing the pointer refuses data of the same format that comes from elsewhere.
std::optional<QUuid> AssessmentRowDrag::source(const QMimeData* data) const
{
    if (!rowID_ || !data || data != data_ || !data->hasFormat(mimeType()))
        return std::nullopt;
    return rowID_;
}

QPixmap AssessmentRowDrag::image(const QString& label, const QWidget* style)
{
    const QFont font = style ? style->font() : QFont();
    const QFontMetrics metrics(font);
    // Ten pixels of margin on each side: a label 75 wide gives 96. At the limit of 240, the label
    // is clipped to 220.
    const int width = std::min(240, metrics.horizontalAdvance(label) + 1 + 20);
    const qreal ratio = style ? style->devicePixelRatioF() : 1.0;
    QPixmap picture(QSize(width, 24) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = style ? style->palette() : QPalette();
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0, 0, width, 24), 6, 6);
    p.fillPath(plate, palette.color(QPalette::Window));
    p.setFont(font);
    p.setPen(palette.color(QPalette::WindowText));
    const QRect text(10, 4, width - 20, 16);
    p.setClipRect(text);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label);
    return picture;
}

AssessmentRowGrip::AssessmentRowGrip(QWidget* parent) : QWidget(parent), tint_(palette().color(QPalette::WindowText))
{
    setFixedSize(20, 22);
    setAccessibleName(QStringLiteral("Volgorde wijzigen"));
}

void AssessmentRowGrip::setStart(std::function<void(AssessmentRowGrip*)> start)
{
    start_ = std::move(start);
    if (start_)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    mouseOrigin_.reset();
}

void AssessmentRowGrip::setTint(const QColor& color)
{
    if (tint_ != color) {
        tint_ = color;
        update();
    }
}

void AssessmentRowGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(plate, fill);
    Symbols::draw(p, QStringLiteral("line.3.horizontal"), QRectF(rect()).adjusted(4, 5, -4, -5), tint_);
}

void AssessmentRowGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && start_)
        mouseOrigin_ = event->position().toPoint();
    event->accept();
}

void AssessmentRowGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseOrigin_)
        return;
    // A movement of (2, 1) counts 3 and is still a click; (2, 2) counts 4 and starts the drag.
    if ((event->position().toPoint() - *mouseOrigin_).manhattanLength() < 4)
        return;
    // Cleared before the call, which can block for the whole drag, so later movement doesn't start
    // a second one.
    mouseOrigin_.reset();
    if (start_)
        start_(this);
}

void AssessmentRowGrip::mouseReleaseEvent(QMouseEvent* event)
{
    mouseOrigin_.reset();
    event->accept();
}

AssessmentRowDropTarget::AssessmentRowDropTarget(QWidget* row, const QUuid& rowID, AssessmentRowDrag* drag,
                                                 std::function<void(std::optional<bool>)> hover,
                                                 std::function<void(const QUuid&, bool)> move)
    : QObject(row), row_(row), rowID_(rowID), drag_(drag), hover_(std::move(hover)), move_(std::move(move))
{
    row->setAcceptDrops(true);
    row->installEventFilter(this);
}

// A row is no target for itself, so its own id counts as nothing dragged.
std::optional<QUuid> AssessmentRowDropTarget::dragged(const QMimeData* data) const
{
    if (!drag_)
        return std::nullopt;
    const auto id = drag_->source(data);
    if (!id || *id == rowID_)
        return std::nullopt;
    return id;
}

bool AssessmentRowDropTarget::lowerHalf(const QDropEvent* event) const
{
    // In a row 41 high the middle is 20.5: y = 20 means before the row, y = 21 after it.
    return event->position().y() >= row_->height() / 2.0;
}

bool AssessmentRowDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != row_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so the cast fits both events.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!dragged(e->mimeData())) {
            e->ignore();
            return true;
        }
        if (hover_)
            hover_(lowerHalf(e));
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (hover_)
            hover_(std::nullopt);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const auto id = dragged(e->mimeData());
        if (!id) {
            e->ignore();
            return true;
        }
        const bool after = lowerHalf(e);
        if (drag_)
            drag_->accept([move = move_, id = *id, after] {
                if (move)
                    move(id, after);
            });
        // This action is what the drag's exec() returns, and end() discards the move without it.
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return true;
    }
    default: return false;
    }
}

} // namespace zv
