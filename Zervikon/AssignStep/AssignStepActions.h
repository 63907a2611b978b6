#pragma once
// What the assign step's sidebar does: assigning, re-linking and detaching sets, making and
// splitting sets, students' statuses, the drop rules of set headings and page rows, the removal
// of files and pages, the reference-page choice, and the menu items of each row. Every change of
// the project is one write through the document (one undo step); a confirmation is followed by a
// fresh check of the project as it is after the alert, and a refused operation writes nothing.
#include "Zervikon/AssignStep/AssignScanSets.h"
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Model/SavedAssessmentList.h"
#include "Zervikon/ProjectWindow/WindowMenus.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QList>
#include <QSet>
#include <functional>
#include <optional>

class QObject;

namespace zv {
class ProjectDocument;
class WindowAlerts;


// How the step reaches the window it is mounted in.
struct AssignStepCallbacks {
    // Changes the window's state record.
    std::function<void(const std::function<void(WindowState&)>&)> changeState;
    // The window's current page; the page scrolled into view, else the one the scan pane is
    // about, when not given.
    std::function<std::optional<PageRef>()> currentPage;
    // The window's recognition job; none running when not given.
    std::function<WindowLookups::RecognitionRun()> recognition;
    std::function<void(InputKind)> importFiles;
    std::function<void(ManualAssessmentEntryKind)> openManualEntry;
    // "Voeg leerling toe" of the class heading.
    std::function<void()> addStudent;
    // Starts the window's recognition of the scope over the pages still to recognise.
    std::function<void(ScanRecognitionScope)> recognizeScans;
    // Opens the window's recognition menu under its button.
    std::function<void(ActionMenuPosition)> openRecognitionMenu;
};

class AssignStepActions {
public:
    static inline const QString waitText = QStringLiteral("Wacht tot de herkenning klaar is.");

    // `window` is the project window the alerts are shown over.
    AssignStepActions(ProjectDocument& document, WindowAlerts& alerts, QObject* window,
                      std::function<const WindowState&()> state, AssignStepCallbacks callbacks);

    const Project& project() const;
    const WindowState& state() const { return state_(); }
    std::optional<PageRef> currentPage() const;
    bool recognitionRunning() const;
    // A run whose scope uses that kind of input.
    bool recognitionUses(InputKind kind) const;
    bool inAssignStep() const;

    // --- Assigning sets ---
    bool canAssignSheet(const QSet<PageRef>& pages, const QUuid& student) const;
    void assignScanSet(const AssignmentScanSet& set, const QUuid& student, bool replacingLink);
    void detachScanSet(const QList<PageRef>& pages);
    void makeScanSet(const QSet<PageRef>& pages);
    void splitScanSet(const QSet<PageRef>& pages);

    // --- Menus ---
    QList<ActionMenuItem> setContextItems(const AssignmentScanSet& set, const QList<Student>& remaining) const;
    QList<ActionMenuItem> scanSetEditingItems(const QSet<PageRef>& pages) const;
    ActionMenuItem pageRemovalItem(const PageToRemove& page, bool startsNewGroup) const;
    // A page row's menu: the editing items of the selection (or of the page) and its removal.
    QList<ActionMenuItem> pageRowItems(const PageRef& page, qint64 number) const;
    QList<ActionMenuItem> assignmentStatusMenu(const Student& student) const;
    // "Verwijder al het leerlingwerk…" (with scan files), "Verwijder Excel-bestand…" (with a
    // workbook), "Verwijder bestand…" of a reference document.
    QList<ActionMenuItem> scanHeadingItems() const;
    QList<ActionMenuItem> assessmentHeadingItems() const;
    ActionMenuItem removeFileMenu(const ImportedFileRemoval& file, const QString& title) const;

    // --- The name proposal ---
    // The selected scan pages in project order: what a recognition of the selection reads and
    // what a name proposal is accepted or rejected for.
    static QList<PageRef> pagesForModelHint(const Project& project, const WindowState& state);
    // The student whose name recognition read on every linking sheet of the selection (`sheets`:
    // the project's linking sheets); none when a sheet read no name or another one, a selected page
    // is assigned already, or the sheets cannot go to that student.
    static std::optional<Student> activeStudentProposal(const Project& project, const QList<QList<PageRef>>& sheets,
                                                        const WindowState& state);
    std::optional<Student> activeStudentProposal() const;
    // Gives the selection's sheets to the proposed student and selects them (one write); false when
    // there is nothing to accept or a recognition run is going on.
    bool acceptNameProposal();
    // Drops the names read on the selection's sheets (one write).
    void rejectNameProposal();

    // --- Students' status ---
    void setAssignmentStatus(std::optional<StudentAssignmentStatus> status, const QUuid& student);

    // --- Drops on set headings (no row) and page rows ---
    bool canDrop(const AssignmentDragItem& item, const AssignmentScanSet& set, const std::optional<PageRef>& row,
                 AssignmentSetDropPosition position) const;
    void showDrop(const AssignmentDragItem& item, const AssignmentScanSet& set, const std::optional<PageRef>& row,
                  AssignmentSetDropPosition position);
    void clearDrop(const AssignmentScanSet& set, const std::optional<PageRef>& row);
    // Checks again against the project as it is now, then writes once.
    void applyDrop(const AssignmentDragItem& item, const AssignmentScanSet& set, const std::optional<PageRef>& row,
                   AssignmentSetDropPosition position);
    // What may drop on the scan pane: a pupil of the project, on the page's name field.
    ScanCanvasDrop canvasDrop();
    // A pupil dropped on a scan page at a unit point takes the page's linking sheet, with the
    // dropped rectangle as its name frame; the pupil and the page are selected. True when the
    // project changed.
    bool dropOnScan(const AssignmentDragItem& item, const PageRef& page, QPointF point);

    // --- The scan pane's frames and the sheet's link ---
    // A header frame moved or resized on the canvas rendered for `navigation` showing `shownPages`
    // becomes the page's own frame of that field; only a frame that is shown can be edited.
    void editExamHeader(const QUuid& navigation, const QList<PageRef>& shownPages, const PageRef& page,
                        ExamPaperField field, const QRectF& rect);
    // A header field removed with its remove control: the name on the whole linking sheet (which
    // leaves its pupil), a total or grade on the page. True when something was removed.
    bool removeScanGuide(const PageRef& page, std::optional<ExamPaperField> field);
    // The canvas rendered for `target` and `navigation` scrolled `page` into view: it becomes the
    // page in view, and, while at most one page is selected, the selection.
    void reportVisibleScanPage(const PageRef& page, const std::optional<PageRef>& target, const QUuid& navigation);
    // Whether the sheet in view can lose its pupil and its name, total and grade frames: it has a
    // frame that is not a default one, or a page of a pupil.
    bool canBreakAssignedName() const;
    // C and "Koppelingen verbreken": after the teacher confirms, the sheet in view loses its pupil
    // and its frames (one write). True once the confirmation was shown, false when nothing can be
    // broken.
    bool removeActiveAssignmentLink();
    // The header's "Koppelacties" with the reference document shown (none: the scans): break the
    // sheet's link, take the name proposal over, and fit the page (`fit(wholePage)`); the button
    // is enabled while one of them can act.
    struct LinkActions {
        QList<ActionMenuItem> items;
        bool enabled = false;
    };
    LinkActions linkActions(std::optional<InputKind> shown, bool canFit, std::function<void(bool)> fit);
    static inline const QString breakSheetText = QStringLiteral(
        "De leerlingkoppeling en de kaders voor Naam, Cijfer en Totaalscore worden voor dit blad verwijderd.");

    // --- Removals and the reference pages ---
    void removeImportedFile(const ImportedFileRemoval& file);
    void removeAssignmentPage(const PageToRemove& page);
    // Asks for the pending file or page removal, clears it, and removes when confirmed.
    void confirmPendingRemovals();
    void selectReferencePage(const ReferencePageRow& row);
    void selectScanPage(const PageRef& page, const QList<PageRef>& visibleOrder, bool shift, bool command);
    void selectScanPages(const QSet<PageRef>& pages, const PageRef& active);
    void importFiles(InputKind kind) const;
    void openManualEntry(ManualAssessmentEntryKind kind) const;
    void addStudent() const;
    const AssignStepCallbacks& callbacks() const { return callbacks_; }

private:
    void change(const std::function<void(WindowState&)>& edit);
    // Writes the project as one undo step; nothing when unchanged.
    void write(const Project& changed, const QString& actionName);
    // True at once when nothing recorded on the pages would be lost, else the teacher's answer.
    bool confirmDetachment(const QSet<PageRef>& pages, const std::optional<QString>& name);
    void fail(const QString& description);
    // The pages of the linking sheets that hold the given pages, in project order.
    QList<PageRef> sheetPages(const QList<PageRef>& pages) const;
    bool recognitionScopeSet() const;
    // Gives the pages to the student (the first link of a set); false when refused.
    bool assignPages(Project& project, const QList<PageRef>& pages, const QUuid& student);
    std::optional<AssignmentSetDropPreview::Placement> placement(const AssignmentDragItem& item,
                                                                 const AssignmentScanSet& set,
                                                                 const std::optional<PageRef>& row,
                                                                 AssignmentSetDropPosition position) const;

    ProjectDocument& document_;
    WindowAlerts& alerts_;
    QObject* window_;
    std::function<const WindowState&()> state_;
    AssignStepCallbacks callbacks_;
};

} // namespace zv
