#pragma once
// The link step's work area: the question list (reference documents, then one section per
// student), the scan pane showing the selected student's pages and the exercise or solution
// beside it. Reads the project from the document and the selection from the window's state;
// every change goes out through the callbacks, one write per gesture.
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/LinkStep/LinkStepLists.h"
#include "Zervikon/LinkStep/ReferenceHeadingRecognition.h"
#include "Zervikon/LinkStep/ScanAssignmentDrop.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QSplitter;
class QToolButton;

namespace zv {
class AssignmentDragSession;
class ProjectDocument;
class ReferencePDFView;
class ScanPageSizeCache;
class ScanScrollView;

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
};

// The question list; its rows drag questions onto the pages.
class LinkStepQuestionList final : public QTreeWidget {
public:
    enum Role { rowRole = Qt::UserRole + 1, draggableRole, studentRole };
    explicit LinkStepQuestionList(AssignmentDragSession& session, QWidget* parent = nullptr);
    // The item of a row, when it may be dragged.
    static std::optional<AssignmentDragItem> dragItem(const QTreeWidgetItem* item);

protected:
    void startDrag(Qt::DropActions supported) override;

private:
    AssignmentDragSession& session_;
};

class LinkStepPane final : public QWidget {
public:
    LinkStepPane(ProjectDocument& document, std::function<const WindowState&()> state, LinkStepCallbacks callbacks,
                 QWidget* parent = nullptr);
    ~LinkStepPane() override;

    // Rebuilds the list and the panes from the project and the window state.
    void refresh();

    LinkStepQuestionList* questionList() const { return list_; }
    ScanScrollView* scanView() const { return scan_; }
    ReferencePDFView* referenceView() const { return reference_; }
    QToolButton* actionsButton() const { return actions_; }
    // The search for the questions' headings on the reference documents; a run of question
    // recognition starts it. Searches whose document or questions change are stopped.
    ReferenceHeadingRecognition& headingRecognition() { return *headings_; }
    // The scan pages the scan pane shows.
    const QList<PageRef>& shownPages() const { return shownPages_; }

    // A dragged item released on a scan page at a unit point; true when the project changed.
    bool drop(const AssignmentDragItem& item, const PageRef& page, QPointF point);
    // A placement on the shown scan pages; true when the project changed.
    bool applyScanAssignment(const AssignmentDragItem& item, const AssignmentDropPlacement<PageRef>& placement);
    // Stores the question's frame on the exercise or solution, `page` its reference page; plays
    // `sound`. False when nothing was stored.
    bool setReferenceLink(qint64 page, const QUuid& questionID, InputKind kind, const QList<ReferenceFragment>& parts,
                          GradingSoundCue sound);
    // Accepts the proposal of the selected question: its recognised region on the student's
    // pages, or its recognised frame on the reference document shown. False when there is none.
    bool acceptProposal();
    // Selects a row of the list as a click does.
    void select(const AssignmentQuestionRow& row);
    // The menu of a student's section heading.
    QMenu* sectionMenu(const QUuid& studentID);
    // After confirmation, removes the question links and not-made marks of the student's pages;
    // false when nothing changed.
    bool breakStudentQuestionLinks(const QUuid& studentID);

private:
    const Project& project() const;
    void rebuildList();
    void rebuildScan();
    void rebuildReference();
    void rebuildHeader();
    void editFrame(const QuestionFragmentEdit& edit);

    ProjectDocument& document_;
    std::function<const WindowState&()> state_;
    LinkStepCallbacks callbacks_;
    std::unique_ptr<AssignmentDragSession> session_;
    std::unique_ptr<ScanPageSizeCache> pageSizes_;
    std::unique_ptr<ReferenceHeadingRecognition> headings_;
    LinkStepQuestionList* list_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* actions_ = nullptr;
    ScanScrollView* scan_ = nullptr;
    ReferencePDFView* reference_ = nullptr;
    QSplitter* split_ = nullptr;
    QMenu* sectionMenu_ = nullptr;
    QList<PageRef> shownPages_;
    QUuid scanNavigation_;
    std::optional<ScanQuestionRange> shownRange_;
    std::optional<QUuid> shownOwner_;
    std::optional<QString> shownQuestion_;
    QByteArray shownReference_;
    InputKind shownReferenceKind_ = InputKind::exercise;
    bool refreshing_ = false;
};

} // namespace zv
