#pragma once
// The list of the link step's sidebar: draws the rows of LinkStepListRows (headings with their
// green dot, questions with their status dot and the rounded selection in the step's colour),
// turns clicks into the rows' actions, right-clicks into their menus, and starts the drags of the
// question rows through the window's drag session.
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"

#include <QListView>
#include <functional>
#include <optional>

class QMimeData;

namespace zv {
class AssignmentDragSession;
class LinkListModel;
class SidebarSelectionReveal;

class LinkStepListView final : public QListView {
public:
    explicit LinkStepListView(AssignmentDragSession& session, QWidget* parent = nullptr);
    ~LinkStepListView() override;

    void setRows(const QList<LinkListRow>& rows);
    const QList<LinkListRow>& rows() const;
    // The row of a key; -1 when the list does not show it.
    int indexOfKey(const QString& key) const;
    const LinkListRow* row(int index) const;
    // The rectangle of a row in the viewport, after scrolling it into view; empty when not shown.
    QRect revealedRect(const QString& key);
    // What keeps the selected row in view.
    SidebarSelectionReveal* selectionReveal() const { return reveal_; }

    // The drag a row starts; none for a row that cannot be dragged.
    std::optional<AssignmentDragItem> dragItem(int index) const;
    QMimeData* mimeDataFor(const AssignmentDragItem& item) const;

    // A click on a row (enabled rows only).
    std::function<void(const LinkListRow&)> activated;
    // A right click on a row at a global position.
    std::function<void(const LinkListRow&, const QPoint&)> contextMenu;
    // Runs on a turn after a row's drag has started, while it goes on.
    std::function<void(const AssignmentDragItem&)> prepareDrop;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AssignmentDragSession& session_;
    LinkListModel* model_;
    std::optional<QPoint> pressPos_;
    int pressRow_ = -1;
    std::optional<QString> shownSelected_;
    SidebarSelectionReveal* reveal_;
};

} // namespace zv
