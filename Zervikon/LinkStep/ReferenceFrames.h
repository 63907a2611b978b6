#pragma once
// Question frames on the exercise and solution documents: which question a dragged item stands
// for, whether a frame may be placed now, the drop rectangle, and the frame after a drop, a drawn
// frame, a removed part or an edited guide. Every result is a changed copy of the project or the
// frame to store; nothing is written here.
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QList>
#include <optional>

namespace zv::ReferenceFrames {

// Whether the reference view stands beside the scans.
bool showsComparisonPane(const WindowState& state);

// A student's question while its student exists, or a question of this document.
std::optional<QString> questionNumber(const Project& project, const AssignmentDragItem& item, InputKind kind);

// In the link step on the document shown in place of the scans or beside them; in the grade step
// only while the question has no frame on the document; never elsewhere.
bool canPlace(const Project& project, const WindowState& state, InputKind kind, const Question& question,
              qint64 pageCount);

// Where a question dropped at a unit point lands: while it has no reference page on the document,
// a recognised heading of it under the pointer (its bounds grown by 0.025 left and right and 0.015
// above and below); else the text-box geometry.
QRectF dropRegion(const WindowState& state, InputKind kind, const Question& question, qint64 page, QPointF at,
                  const QList<QRectF>& boxes);

// Whether a dragged region spans the page width: not for a question with a saved frame here.
bool fullWidth(const Project& project, const WindowState& state, const AssignmentDragItem& item, InputKind kind,
               qint64 pageCount);

struct Frame {
    qint64 page = 0; // the reference page
    QList<ReferenceFragment> parts;
};
// The saved parts followed by the placement's (clipped) parts; a proposal counts as no parts.
// None when a page lies outside the document, the start has no rectangle, the question is gone or
// nothing is left.
std::optional<Frame> appended(const Project& project, const AssignmentDropPlacement<int>& placement,
                              const QUuid& questionID, InputKind kind, qint64 pageCount);

// The project with the frame stored as the question's manual frame, its reference page `page`, and
// the frame's pages no longer suppressed. None when the question is gone, the page lies outside the
// document or no part stays on its page.
std::optional<Project> linking(const Project& project, qint64 page, const QUuid& questionID, InputKind kind,
                               const QList<ReferenceFragment>& parts, qint64 pageCount);

struct Change {
    Project project;
    std::optional<GradingSoundCue> sound;
};

// The guide as built for the selected question, with what it was built from.
struct Guide {
    QUuid questionID;
    QString number;
    InputKind kind = InputKind::exercise;
    QList<ReferenceFragment> parts;
    bool proposed = false;
    std::optional<qint64> referencePage; // the question's reference page when the guide was built
};

// Removes part `index`: the other parts stay as a saved frame, the last part takes the frame off
// that page. None when nothing changes.
std::optional<Change> removingPart(const Project& project, const Guide& guide, qint64 index, qint64 pageCount);

// The guide edited to `parts`: a proposal is confirmed with them, a saved frame takes them. None
// when the question is gone or its reference page changed since the guide was built.
std::optional<Change> editing(const Project& project, const Guide& guide, const QList<ReferenceFragment>& parts,
                              qint64 pageCount);

} // namespace zv::ReferenceFrames
