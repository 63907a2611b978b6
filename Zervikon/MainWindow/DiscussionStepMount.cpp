/*
 * Builds the discussion step's workspace and sidebar and joins them to the window's controller in
 * both directions. A user action in a widget runs a callback that updates the window state or
 * writes a changed project; refresh later reads state and project again and hands each pane a
 * freshly filled input. The callbacks hold the controller weakly and read its state at the moment
 * they run, so they don't work from values captured at mounting.
 */
#include "Zervikon/MainWindow/DiscussionStepMount.h"

#include "Zervikon/DiscussionStep/DiscussionFeed.h"
#include "Zervikon/DiscussionStep/DiscussionSidebar.h"
#include "Zervikon/DiscussionStep/DiscussionWorkspace.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QPointer>

namespace zv::DiscussionStepMount {

QWidget* workspace(ProjectWindowController& c, QWidget* parent)
{
    // Each callback copies this guarded pointer. It turns null when the controller is destroyed,
    // and a widget that outlives the controller then has actions that do nothing.
    QPointer<ProjectWindowController> weak(&c);
    DiscussionWorkspace::Actions actions;
    actions.chooseDocument = [weak](DiscussionDocument document) {
        if (weak)
            weak->update([document](WindowState& s) { s.discussionDocument = document; });
    };
    actions.visiblePageChanged = [weak](InputKind kind, qint64 page) {
        // A kind without a recorded page reads as -1, so a first report of page 0 is stored, while
        // a second report of page 0 causes no update.
        if (weak && weak->state().referenceVisiblePages.value(kind, -1) != page)
            weak->update([kind, page](WindowState& s) { s.referenceVisiblePages.insert(kind, page); });
    };
    return new DiscussionWorkspace(std::move(actions), nullptr, parent);
}

QWidget* sidebar(ProjectWindowController& c, QWidget* parent)
{
    QPointer<ProjectWindowController> weak(&c);
    DiscussionSidebar::Actions actions;
    actions.select = [weak](QString number) {
        if (weak)
            weak->update([&number](WindowState& s) { s.questionNumber = number; });
    };
    actions.search = [weak](QString text) {
        // An unchanged search text is dropped here, so showing the stored text in the sidebar
        // can't start another round of updates.
        if (weak && weak->state().discussionSearch != text)
            weak->update([&text](WindowState& s) { s.discussionSearch = text; });
    };
    actions.sort = [weak](DiscussionSort sort) {
        if (weak)
            weak->update([sort](WindowState& s) { s.discussionSort = sort; });
    };
    actions.complete = [weak] {
        // The condition is tested again on the project as it is at the click, because the sidebar
        // may still show an earlier one.
        if (weak && DiscussionFeed::canComplete(weak->project()))
            weak->write(DiscussionFeed::completed(weak->project()), QStringLiteral("Besproken"));
    };
    actions.unlock = [weak] {
        if (weak && DiscussionFeed::isCompleted(weak->project()))
            weak->write(DiscussionFeed::unlocked(weak->project()), QStringLiteral("Ontgrendel bespreking"));
    };
    return new DiscussionSidebar(std::move(actions), parent);
}

DiscussionWorkspace* workspaceOf(QWidget* mounted) { return qobject_cast<DiscussionWorkspace*>(mounted); }

DiscussionSidebar* sidebarOf(QWidget* mounted) { return qobject_cast<DiscussionSidebar*>(mounted); }

void refresh(ProjectWindowController& controller, DiscussionWorkspace* workspace, DiscussionSidebar* shownSidebar)
{
    if (!workspace && !shownSidebar)
        return;
    const WindowState& s = controller.state();
    const Project& p = controller.project();
    if (DiscussionSidebar* sidebar = shownSidebar) {
        DiscussionSidebar::Input in;
        in.questions = p.questions;
        in.className = p.className;
        in.examTitle = p.examTitle;
        in.selection = s.questionNumber;
        in.search = s.discussionSearch;
        in.sort = s.discussionSort;
        in.completed = DiscussionFeed::isCompleted(p);
        sidebar->show(in);
    }
    if (workspace) {
        DiscussionWorkspace::Input in;
        // The workspace receives its questions already ordered, while the sidebar above gets the
        // project's order plus the sort value. Both must use the same discussionSort, or the two
        // panes would disagree on the order.
        in.questions = DiscussionQuestionOrder::ordered(p.questions, s.discussionSort);
        in.selectedQuestion = s.questionNumber;
        in.isSplit = s.discussionPDFSplit;
        in.singleDocument = s.discussionDocument;
        for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
            DiscussionWorkspace::Document& doc = kind == InputKind::solution ? in.solution : in.exercise;
            // The data has to be set first, since the page count is looked up by that data.
            doc.data = WindowLookups::referenceData(p, kind);
            doc.pageCount = s.referencePageCounts->pageCount(doc.data);
            doc.page = kind == InputKind::solution ? s.solutionPage : s.exercisePage;
        }
        in.invertsColors = WindowLookups::invertsPDFColors(s);
        workspace->show(in);
        const WorkspacePDFPanes panes = controller.fadePanes();
        // The readiness is requested for the current step, panes and selection, after the
        // workspace has been given the input that belongs to them.
        workspace->awaitDisplay(controller.transition().readiness(s.workStep, panes, controller.selection()));
    }
}

} // namespace zv::DiscussionStepMount
