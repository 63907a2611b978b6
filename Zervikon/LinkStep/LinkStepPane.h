#pragma once
// The link step's work area: the question list (reference documents, then one section per
// student), the scan pane showing the selected student's pages or the reference document chosen
// in their place, and the exercise and solution beside it. Reads the project from the document and
// the selection from the window's state; every change goes out through the callbacks, one write
// per gesture.
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Chrome/SidebarHeadings.h"
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"
#include "Zervikon/Workflow/ScanAssignmentDrop.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Chrome/ActionMenuItem.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QHash>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace zv {
class AssignmentDragSession;
class AssignmentHeader;
class LinkStepDocumentPane;
class LinkStepPlaceholder;
class LinkStepReferenceView;
class LinkingValues;
class ProjectDocument;
class ReferencePanes;
class ScanPageSizeCache;
class Scheduler;
class ScanScrollView;
class LinkStepListView;
class SidebarClassHeading;
class SidebarSearchControls;
class ScoreMenuButton;
class SidebarRecognitionRow;
class WorkspacePDFZoom;
class WorkspaceSplitSizing;
class WorkspacePDFZooms;

struct LinkStepCallbacks {
    // Writes a changed project as one undo step.
    std::function<void(const Project&, const QString&)> write;
    // Changes the window's state.
    std::function<void(const std::function<void(WindowState&)>&)> update;
    std::function<void(GradingSoundCue)> play;
    // Whether a recognition run is in progress.
    std::function<bool()> recognitionRunning;
    // The confirmation before links are broken, with its informative text; true when confirmed.
    std::function<bool(const QString&)> confirmLinkRemoval;
    // A warning alert with "Annuleer" and a destructive button; true when that was chosen.
    std::function<bool(const QString& title, const QString& text, const QString& destructive)> confirm;
    // Opens the import panel for a kind of input.
    std::function<void(InputKind)> importFiles;
    // Why an input of that kind cannot be imported now; none when it can.
    std::function<std::optional<QString>(InputKind)> importUnavailable;
    // Switches the window to another work step.
    std::function<void(WorkStep)> selectWorkStep;
    // The window's cache of scan page sizes; without one the pane keeps its own.
    ScanPageSizeCache* pageSizeCache = nullptr;
    // The recognition row at the sidebar's foot: its main button (`cloud` as the row derives it),
    // the chevron that anchors the recognition menu, and the cloud recognition's reason against.
    std::function<void(bool cloud)> recognizeQuestions;
    std::function<void(QWidget* anchor)> openRecognitionMenu;
    std::function<std::optional<QString>()> cloudRecognitionReason;
    // Why the students' or questions' entry cannot open now; none when it can.
    std::function<std::optional<QString>(ManualAssessmentEntryKind)> editorUnavailable;
    // Opens the entry of students or questions; without it the pane opens the sheet itself.
    std::function<void(ManualAssessmentEntryKind)> openManualEntry;
    // The items of an imported file's heading menu (the exercise, the solution, the workbook of the
    // class list section, all student work); none when the heading has no menu.
    std::function<QList<ActionMenuItem>(InputKind)> fileMenu;
    // Asks for a pending file or page removal of the window state and carries it out.
    std::function<void()> confirmPendingRemovals;
    // Shows a row's menu at a global position; without it the pane shows a native menu.
    std::function<void(const QList<ActionMenuItem>&, const QPoint&)> openMenu;
};

class LinkStepPane final : public QWidget {
public:
    // `clock` runs the header's rolls.
    LinkStepPane(ProjectDocument& document, std::function<const WindowState&()> state, LinkStepCallbacks callbacks,
                 Scheduler& clock, QWidget* parent = nullptr);
    ~LinkStepPane() override;

    // Rebuilds the list and the panes from the project and the window state.
    void refresh();
    // The imported files' heading menus and their removal, which the window shares with the
    // assign step.
    void setFileActions(std::function<QList<ActionMenuItem>(InputKind)> menu, std::function<void()> confirmPending);

    LinkStepListView* questionList() const { return list_; }
    SidebarClassHeading* classHeading() const { return sidebarHeadings_.className; }
    SidebarClassHeading* examHeading() const { return sidebarHeadings_.examTitle; }
    SidebarSearchControls* searchControls() const { return search_; }
    // "Cloudvoorstellen controleren", shown while cloud proposals are stored.
    QPushButton* cloudReviewButton() const { return cloudReview_; }
    // The sort menu's items.
    QList<ActionMenuItem> sortMenuItems() const;
    // The issues-only flag as the list uses it: on only while questions are still open.
    bool effectiveIssuesOnly() const;
    // The items of a row's right-click menu.
    QList<ActionMenuItem> rowMenuItems(const LinkListRow& row);
    ScanScrollView* scanView() const { return scan_; }
    // The screen in place of the scan when there is no page to show.
    LinkStepPlaceholder* scanPlaceholder() const { return scanPlaceholder_; }
    // The exercise and solution beside the scans.
    LinkStepReferenceView* comparisonView() const { return comparison_; }
    // The reference document shown in place of the scans.
    LinkStepDocumentPane* documentPane(InputKind kind) const;
    // Which of the scan, its placeholder and the two documents fills the scan pane's place.
    QWidget* shownScanArea() const;
    ScoreMenuButton* actionsButton() const { return actions_; }
    AssignmentHeader* header() const { return header_; }
    // The sidebar's foot: the recognition row while questions are open, else the completion mark.
    SidebarRecognitionRow* recognitionRow() const { return recognition_; }
    QLabel* completionMark() const { return completion_; }
    QString headingTitle() const;
    QString headingSubtitle() const;
    // "Annuleren" and "Accepteren" over the scan while a region is proposed.
    QWidget* proposalBar() const { return proposalBar_; }
    QPushButton* rejectButton() const { return reject_; }
    QPushButton* acceptButton() const { return accept_; }
    // Where the pane's views report the step fade's panes once they are drawn (the scan canvas, the
    // reference views, or at once for a placeholder); none while the fade waits for nothing.
    void setFadeReadiness(std::function<std::optional<WorkspacePDFReadiness>(WorkspacePDFPane)> readiness)
    {
        fadeReadiness_ = std::move(readiness);
    }
    // The window's drag session, which the list's question drags run in and the panes accept.
    AssignmentDragSession& dragSession() const { return *session_; }
    // The scan pages the scan pane shows.
    const QList<PageRef>& shownPages() const { return shownPages_; }
    // The canvas handed to the scan view last, callbacks included.
    const ScanCanvas& shownCanvas() const { return shownCanvas_; }

    // A dragged item released on a scan page at a unit point; true when the project changed.
    bool drop(const AssignmentDragItem& item, const PageRef& page, QPointF point);
    // A placement on the shown scan pages; true when the project changed.
    bool applyScanAssignment(const AssignmentDragItem& item, const AssignmentDropPlacement<PageRef>& placement);
    // Stores the question's frame on the exercise or solution, `page` its reference page; plays
    // `sound`. False when nothing was stored.
    bool setReferenceLink(qint64 page, const QUuid& questionID, InputKind kind, const QList<ReferenceFragment>& parts,
                          GradingSoundCue sound);
    // A frame dropped or drawn on a reference document, after the question's saved parts.
    bool appendReferencePlacement(const AssignmentDropPlacement<int>& placement, const QUuid& questionID,
                                  InputKind kind);
    // Accepts the proposal of the selected question: its recognised region on the student's
    // pages, or its recognised frame on the reference document shown. False when there is none.
    bool acceptProposal();
    // Removes the selected question's proposed region or frame.
    bool rejectProposal();
    // Removes the selected question's region, frame or proposal, or clears its not-made mark.
    bool removeCurrentQuestionLink();
    // Marks the selected question not made for the selected student, asking first when that
    // removes a correction; true also when the teacher cancels.
    bool markCurrentQuestionMissing();
    // Removes part `partIndex` of the question frame `range` shown on the scan page.
    bool removeScanGuide(const PageRef& page, std::optional<qint64> partIndex, const std::optional<ScanQuestionRange>& range);
    // The scan pane scrolled `page` into view while showing `target` for `navigation`.
    void reportVisibleScanPage(const PageRef& page, const std::optional<PageRef>& target, const QUuid& navigation);
    // Selects a row of the list as a click does.
    void select(const AssignmentQuestionRow& row);
    // A question dragged from the list: in the link step the pane first shows where it lands, the
    // student's scans at that question or the reference document, unless it shows them already.
    void prepareQuestionDrop(const AssignmentDragItem& item);
    // Shows a reference document in place of the scans, as its group heading does.
    void showDocument(InputKind kind);
    // After confirmation, removes the question links and not-made marks of the student's pages;
    // false when nothing changed.
    bool breakStudentQuestionLinks(const QUuid& studentID);

private:
    QWidget* buildSidebar(QWidget* parent);
    QWidget* buildSidebarFoot(QWidget* parent);
    QWidget* buildWorkArea(QWidget* parent, Scheduler& clock);
    QWidget* buildScanFrame();
    // What a render of the scan pane saw; a canvas callback of an older render does nothing.
    struct ScanSnapshot {
        QUuid navigation;
        std::optional<QString> question;
        WorkStep step = WorkStep::linking;
        std::optional<QUuid> owner;
        std::optional<PageRef> target;
        QList<PageRef> pages;
        std::optional<ScanQuestionRange> range;
    };
    const Project& project() const;
    const LinkingValues& linking() const;
    bool recognizing() const;
    bool holds(const ScanSnapshot& snapshot) const;
    void rebuildList();
    void activate(const LinkListRow& row);
    void showMenu(const QList<ActionMenuItem>& items, const QPoint& at);
    void rebuildScan();
    void rebuildReference();
    void rebuildHeader();
    void rebuildSidebarFoot();
    void editFrame(const ScanSnapshot& snapshot, const QuestionFragmentEdit& edit);
    std::shared_ptr<WorkspacePDFZoom> zoom(const QString& pane, const std::optional<QString>& identity);
    QList<ActionMenuItem> fitItems(bool reference, bool enabled);
    std::optional<WorkspacePDFReadiness> readinessFor(WorkspacePDFPane pane) const;
    // A pane shown by a placeholder reports on the next turn.
    void reportPlaceholder(WorkspacePDFPane pane);

    ProjectDocument& document_;
    std::function<const WindowState&()> state_;
    LinkStepCallbacks callbacks_;
    std::unique_ptr<AssignmentDragSession> session_;
    std::unique_ptr<ScanPageSizeCache> ownPageSizes_;
    ScanPageSizeCache* pageSizes_ = nullptr;
    std::shared_ptr<WorkspacePDFZooms> zooms_;
    QWidget* sidebar_ = nullptr;
    SidebarHeadings sidebarHeadings_;
    SidebarSearchControls* search_ = nullptr;
    LinkStepListView* list_ = nullptr;
    QPushButton* cloudReview_ = nullptr;
    QWidget* sidebarFoot_ = nullptr;
    SidebarRecognitionRow* recognition_ = nullptr;
    QLabel* completion_ = nullptr;
    AssignmentHeader* header_ = nullptr;
    ScoreMenuButton* actions_ = nullptr;
    QStackedWidget* scanArea_ = nullptr;
    QWidget* scanFrame_ = nullptr;
    ScanScrollView* scan_ = nullptr;
    LinkStepPlaceholder* scanPlaceholder_ = nullptr;
    LinkStepDocumentPane* inPlaceSolution_ = nullptr;
    LinkStepDocumentPane* inPlaceExercise_ = nullptr;
    LinkStepReferenceView* comparison_ = nullptr;
    WorkspaceSplitSizing* comparisonSizing_ = nullptr;
    QWidget* proposalBar_ = nullptr;
    QPushButton* reject_ = nullptr;
    QPushButton* accept_ = nullptr;
    QSplitter* split_ = nullptr;
    QList<PageRef> shownPages_;
    ScanSnapshot shown_;
    ScanCanvas shownCanvas_;
    std::unique_ptr<ReferencePanes> references_;
    bool refreshing_ = false;
    bool confirming_ = false;
    std::function<std::optional<WorkspacePDFReadiness>(WorkspacePDFPane)> fadeReadiness_;
    QHash<WorkspacePDFPane, QUuid> placeholderReports_;
};

} // namespace zv
