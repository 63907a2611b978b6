#pragma once
// Row drag and drop of the entry sheet's list: the drag source (one per sheet), the grip that
// starts a drag, and the drop target of a row. A drag carries no row data: it is recognised by
// its private type and by the mime data of the running drag, and the row is read from the source.
// Row drags never leave the app.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;

namespace zv {

class AssessmentRowDrag final : public QObject {
    Q_OBJECT
public:
    static QString mimeType() { return QStringLiteral("nl.velmora.zervikon.assessment-row"); }

    explicit AssessmentRowDrag(QObject* parent = nullptr) : QObject(parent) {}

    // Runs a drag of `rowID` from `grip`, showing `label`; `onFinish` runs after it ends. Does
    // nothing while a drag runs.
    void start(const QUuid& rowID, const QString& label, QWidget* grip, std::function<void()> onFinish);
    // The two halves of start() around the platform's drag loop. begin() gives the drag's mime
    // data (owned by the caller until the drag takes it), or null while a drag runs.
    QMimeData* begin(const QUuid& rowID, std::function<void()> onFinish);
    // Ends the running drag: the registered move is kept only for a move operation; then, after
    // the current event, the finish action runs and then the move.
    void end(Qt::DropAction operation);

    // The dragged row when `data` is this source's running drag; none for any other data.
    std::optional<QUuid> source(const QMimeData* data) const;
    // The move a drop registers for the end of the drag; a later one replaces it.
    void accept(std::function<void()> move) { move_ = std::move(move); }
    bool isDragging() const { return rowID_.has_value(); }

    // The drag image: the label on a rounded plate, at most 240 wide and 24 high.
    static QPixmap image(const QString& label, const QWidget* style);

private:
    std::optional<QUuid> rowID_;
    std::function<void()> move_;
    std::function<void()> finish_;
    const QMimeData* data_ = nullptr;
};

// The handle at the start of a row: a press and a move of 4 points start one drag.
class AssessmentRowGrip final : public QWidget {
    Q_OBJECT
public:
    explicit AssessmentRowGrip(QWidget* parent = nullptr);
    // None: the grip cannot be dragged.
    void setStart(std::function<void(AssessmentRowGrip*)> start);
    bool canDrag() const { return bool(start_); }
    void setTint(const QColor& color);
    QSize sizeHint() const override { return {20, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(AssessmentRowGrip*)> start_;
    std::optional<QPoint> mouseOrigin_;
    QColor tint_;
};

// Makes `row` a drop place for rows of `drag` (never for the row itself): hover reports the
// lower half (true), the upper half (false) or the drag leaving (none); a drop registers the
// move of the dragged row before or after this row with the drag source.
class AssessmentRowDropTarget final : public QObject {
    Q_OBJECT
public:
    AssessmentRowDropTarget(QWidget* row, const QUuid& rowID, AssessmentRowDrag* drag,
                            std::function<void(std::optional<bool>)> hover,
                            std::function<void(const QUuid&, bool)> move);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QUuid> dragged(const QMimeData* data) const;
    bool lowerHalf(const QDropEvent* event) const;
    QWidget* row_;
    QUuid rowID_;
    QPointer<AssessmentRowDrag> drag_;
    std::function<void(std::optional<bool>)> hover_;
    std::function<void(const QUuid&, bool)> move_;
};

} // namespace zv
