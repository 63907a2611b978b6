#pragma once
// The exercise and solution panes of the link and grade steps: each document at the page to show
// with the selected question's frame, its edits and removal, frames dropped or drawn on it, its
// zoom memory and the page in view; and the reference view beside the scans with its tabs, its
// actions and the divider between the two documents. Reads the project from the document and the
// selection from the window's state; every change goes out through the callbacks, one write per
// gesture.
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Chrome/ActionMenuItem.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <functional>
#include <memory>
#include <optional>

namespace zv {
class AssignmentDragSession;
class LinkStepDocumentPane;
class LinkStepReferenceView;
class ProjectDocument;
class WorkspacePDFZoom;
class WorkspacePDFZooms;
struct Project;

// "Passend maken" and "Toon hele pagina" of a PDF pane, both calling `fit` with their mode; a
// disabled pair explains "Selecteer eerst een pagina.", an enabled width fit `widthHelp`.
QList<ActionMenuItem> fitMenuItems(bool enabled, const std::function<void(PDFPageFitRequest::Mode)>& fit,
                                   const std::optional<QString>& widthHelp = std::nullopt);

struct ReferencePaneCallbacks {
    // Writes a changed project as one undo step.
    std::function<void(const Project&, const QString&)> write;
    // Changes the window's state.
    std::function<void(const std::function<void(WindowState&)>&)> update;
    std::function<void(GradingSoundCue)> play;
    // Why a document of that kind cannot be imported now; none when it can.
    std::function<std::optional<QString>(InputKind)> importUnavailable;
    // Opens the import panel for a kind of document.
    std::function<void(InputKind)> importFiles;
    // The panes are to be shown again: another tab, or a fit of the documents.
    std::function<void()> changed;
    // The step fade's readiness request of a document's pane, none without one; a pane showing its
    // placeholder is reported at once through `reportPlaceholder`.
    std::function<std::optional<WorkspacePDFReadiness>(WorkspacePDFPane)> readiness;
    std::function<void(WorkspacePDFPane)> reportPlaceholder;
};

class ReferencePanes {
public:
    // `zooms` holds the zoom memory of the documents; `session` is the step's drag session, whose
    // sidebar rows drop their questions onto the documents.
    ReferencePanes(ProjectDocument& document, std::function<const WindowState&()> state,
                   std::shared_ptr<WorkspacePDFZooms> zooms, AssignmentDragSession& session,
                   ReferencePaneCallbacks callbacks);
    ~ReferencePanes();

    // Takes the reference view's tabs and import buttons.
    void attach(LinkStepReferenceView& view);
    // The reference view beside the scans: its tab, its actions, the divider between the documents
    // and the documents of the tab.
    void present(LinkStepReferenceView& view);
    // One document's pane: the import placeholder while it has no pages, else the document. In the
    // link step `inPlace` shows it in place of the scans.
    void show(LinkStepDocumentPane& pane, bool inPlace);

    // "Passend maken" and "Toon hele pagina" for the documents.
    QList<ActionMenuItem> fitItems(bool enabled);
    void fit(PDFPageFitRequest::Mode mode);

    // Stores the question's frame on the exercise or solution, `page` its reference page; plays
    // `sound`. False when nothing was stored.
    bool setReferenceLink(qint64 page, const QUuid& questionID, InputKind kind, const QList<ReferenceFragment>& parts,
                          GradingSoundCue sound);
    // A frame dropped or drawn on a document, after the question's saved parts.
    bool appendReferencePlacement(const AssignmentDropPlacement<int>& placement, const QUuid& questionID,
                                  InputKind kind);

private:
    const Project& project() const;
    std::shared_ptr<WorkspacePDFZoom> zoom(InputKind kind, const QByteArray& data);

    ProjectDocument& document_;
    std::function<const WindowState&()> state_;
    std::shared_ptr<WorkspacePDFZooms> zooms_;
    AssignmentDragSession& session_;
    ReferencePaneCallbacks callbacks_;
    std::optional<PDFPageFitRequest> fit_;
};

} // namespace zv
