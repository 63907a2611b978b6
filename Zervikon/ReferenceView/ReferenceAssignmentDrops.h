#pragma once
// Assignment drags over the reference pages: while drops are configured every page of the
// document takes them (with the document's bytes for its text), and the drop target shows where
// the item would land and performs the drop.
#include "Zervikon/Canvas/AssignmentDropTarget.h"

#include <QByteArray>

#include <optional>

namespace zv {

class ReferencePDFView;

class ReferenceAssignmentDrops {
public:
    explicit ReferenceAssignmentDrops(ReferencePDFView& view) : view_(view) {}

    // A configuration turns drops on for the document `data`; none turns them off.
    void configure(std::optional<AssignmentDropConfiguration<int>> configuration, const QByteArray& data);
    AssignmentDropTarget<int>& target() { return target_; }
    AssignmentDropHost<int> host() const;
    std::optional<AssignmentDropPage<int>> page(QPointF viewportPoint) const;
    std::optional<AssignmentDropPage<int>> page(int index) const;
    // The operation the drag offers at its position (none off the pages), with the preview.
    Qt::DropAction update(const AssignmentDropEvent& event);
    bool perform(const AssignmentDropEvent& event) { return target_.perform(event, host()); }
    void exit() { target_.exit(); }

private:
    ReferencePDFView& view_;
    AssignmentDropTarget<int> target_;
    std::optional<QByteArray> data_;
};

} // namespace zv
