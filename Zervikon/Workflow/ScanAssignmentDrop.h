#pragma once
// What a student or a student's question dropped on the scan pane does: where it may land, how
// wide the dragged region is, and the project a released drop leaves, all changes made on one
// copy so that one gesture is one write (one undo step).
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <QList>
#include <QRectF>
#include <optional>

namespace zv::ScanAssignment {

// The rectangle the item would occupy on the page at a unit point; none when it may not drop there.
std::optional<QRectF> region(const Project& project, const WindowState& state, const AssignmentDragItem& item,
                             const PageRef& page, QPointF point, const QList<QRectF>& boxes);

// Whether the region sized while dragging spans the page width: false only for a question that
// already has a region for the student.
bool fullWidth(const Project& project, const WindowState& state, const AssignmentDragItem& item);

// Whether the sheet may be given to the student: the student exists, and no other student holds one
// of its pages or has a mark or a score placed on one.
bool canAssignSheet(const Project& project, const QSet<PageRef>& sheet, const QUuid& studentID);

struct Applied {
    Project project;
    QUuid studentID;
    std::optional<QString> questionNumber; // a question drop selects it
    std::optional<PageRef> scanPage;       // a student drop makes it the current page
};

// The project after the drop, or none when it is refused or changes nothing. A pupil dropped on a
// page takes the page's linking sheet, with the drop's rectangle as the sheet's name frame and its
// name field switched on again; a refused assignment gives its reason in `failure`.
std::optional<Applied> apply(const Project& project, const WindowState& state, const AssignmentDragItem& item,
                             const AssignmentDropPlacement<PageRef>& placement, bool recognitionRunning,
                             QString* failure = nullptr);

// A frame the canvas drew over its page positions, on the shown pages: none when its start or one of
// its ordered pages lies outside them or has no rectangle.
std::optional<AssignmentDropPlacement<PageRef>> onPages(const AssignmentDropPlacement<int>& placed,
                                                        const QList<PageRef>& pages);

// A guide edit of the shown question range, as the canvas reports it, at render time.
struct FrameEditContext {
    QList<PageRef> shownPages;
    QString question;
    QUuid owner;
    ScanQuestionRange range;
};
struct FrameEditResult {
    Project project;
    enum class Sound { none, placed, removed } sound = Sound::none;
};
// The project after a guide edit of a student's question frame; an edit that leaves no part
// removes the question's link on the student's pages. None when nothing changes.
std::optional<FrameEditResult> editQuestionFrame(const Project& project, const FrameEditContext& context,
                                                 const QuestionFragmentEdit& edit);

} // namespace zv::ScanAssignment
