#pragma once
// The list of the assign step's sidebar: draws the rows of AssignListModel (headings, set
// headings with their drop preview, page rows with selection and status dots, students), turns
// clicks into selections, right-clicks into the rows' menus, and drags and drops of the app's
// private drag type into the step's drop rules. Drops are applied after the drag has ended.
#include "Zervikon/AssignStep/AssignListModel.h"
#include "Zervikon/AssignStep/AssignStepActions.h"

#include <QListView>
#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;

namespace zv {

class AssignListView final : public QListView {
    Q_OBJECT
public:
    AssignListView(AssignStepActions& actions, QWidget* parent = nullptr);

    AssignListModel* listModel() const { return model_; }
    // The list the rows come from; read for sets, orders and students.
    void setList(const AssignList* list, WorkStep step);

    // Shows a row's menu at a global position; tests replace it.
    std::function<void(const QList<ActionMenuItem>& items, const QPoint& globalPos)> openMenu;

    // The source of a drag over the list (the drag manager's); tests replace it.
    std::function<QObject*(const QDropEvent*)> dragSource;

    // The drag a row starts; none for a row that cannot be dragged.
    std::optional<AssignmentDragItem> dragItem(int row) const;
    QString dragTitle(const AssignmentDragItem& item, int row) const;
    QMimeData* mimeDataFor(const AssignmentDragItem& item) const;
    // The menu items of a row.
    QList<ActionMenuItem> menuItems(int row) const;
    // The zone under a point of the viewport: the row's set, its page (none on a heading) and
    // the position; none where nothing may be dropped.
    struct Zone {
        PageRef set;
        std::optional<PageRef> row;
        AssignmentSetDropPosition position = AssignmentSetDropPosition::onHeader;
        friend bool operator==(const Zone&, const Zone&) = default;
    };
    std::optional<Zone> zoneAt(const QPoint& viewportPos, const AssignmentDragItem& item) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    std::optional<AssignmentDragItem> itemOf(const QDropEvent* event) const;
    void leaveZone();
    void activate(int row, Qt::KeyboardModifiers modifiers);

    AssignStepActions& actions_;
    AssignListModel* model_;
    const AssignList* list_ = nullptr;
    WorkStep step_ = WorkStep::assignment;
    std::optional<QPoint> pressPos_;
    int pressRow_ = -1;
    Qt::KeyboardModifiers pressModifiers_;
    std::optional<Zone> zone_;
};

} // namespace zv
