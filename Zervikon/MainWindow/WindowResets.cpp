/*
 * Handles the two destructive commands of a project window, resetting a work step and removing
 * booklets, in two stages each. The request stores a value in the window state, from which the
 * confirmation is presented; the second stage changes the project. That stage works on a copy and
 * writes it back only after the change succeeded, so a refused or failed one leaves the stored
 * project as it was. Conditions are tested again along the way, since the window can change
 * between building a command, asking and confirming.
 */
#include "Zervikon/MainWindow/WindowResets.h"

#include "Platform/Document/WindowSystem.h"
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowPresentations.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/Session/ProjectDocument.h"

namespace zv {

namespace {

bool resetsLinkingWorkspace(WorkStep step) { return step == WorkStep::assignment || step == WorkStep::linking; }

} // namespace

WindowResets::WindowResets(ProjectWindowController& controller) : controller_(controller) {}

WorkflowResetAction WindowResets::workflowResetAction()
{
    WorkflowResetAction action;
    action.step = controller_.state().toolbarStep;
    // The toolbar can already show a step that is not yet the work step. The action carries the
    // toolbar's step while progress is judged for the work step, so it stays disabled until the
    // two agree.
    if (controller_.state().toolbarStep != controller_.state().workStep) {
        action.disabledReason = QStringLiteral("Wacht tot de werkstap is geladen.");
    } else if (controller_.state().inspectingSpreadsheet) {
        action.disabledReason = QStringLiteral("Wacht tot het spreadsheet is gecontroleerd.");
    } else {
        action.isEnabled = WorkflowReset::hasWorkflowProgress(controller_.project(), controller_.state().workStep);
    }
    // The callback may outlive the window; with the handle gone it does nothing.
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    action.confirm = [weak] {
        if (const auto held = weak.lock())
            (*held)->resets().requestWorkflowReset();
    };
    return action;
}

// Repeats the tests of workflowResetAction, because the action may run well after it was built,
// and adds that this window is the key window with no sheet or modal window up. Failing any test
// drops the request silently.
void WindowResets::requestWorkflowReset()
{
    const WindowSystem& windows = controller_.context().windows;
    if (controller_.isClosed() || !controller_.windowObject() || windows.keyWindow() != controller_.windowObject())
        return;
    if (windows.hasAttachedSheet(controller_.windowObject()) || windows.hasModalWindow() ||
        WindowPresentations::hasSheet(controller_.state()))
        return;
    if (controller_.state().toolbarStep != controller_.state().workStep || controller_.state().inspectingSpreadsheet)
        return;
    if (!WorkflowReset::hasWorkflowProgress(controller_.project(), controller_.state().workStep))
        return;
    controller_.menus().dropActionMenu();
    controller_.update([](WindowState& s) { s.workflowReset = s.workStep; });
}

bool WindowResets::resetWorkflow(WorkStep step)
{
    // A false result returns here, before recognition is stopped or any state is cleared.
    Project copy = controller_.project();
    if (!WorkflowReset::resetWorkflow(copy, step))
        return false;
    controller_.stateRecord().completionEffect.reset();
    if (step == WorkStep::assignment || step == WorkStep::linking) {
        controller_.stateRecord().queuedQwenRecognition.reset();
        // Resetting the assignment step stops any recognition; resetting the link step stops only
        // one with the questions scope, so another kind runs on. Either way the stop comes before
        // the reset project is written.
        if (step == WorkStep::assignment || controller_.work().recognition().scope() == ScanRecognitionScope::questions)
            controller_.work().recognition().stop();
        controller_.stateRecord().scanNameHint.reset();
        controller_.stateRecord().completedReferenceRequests.clear();
        controller_.stateRecord().exerciseSections.clear();
        controller_.stateRecord().solutionSections.clear();
    }
    controller_.work().feedback().stop();
    QString name = WorkflowReset::resetMenuTitle(step);
    // Takes the ellipsis character off the menu title, so "Reset…" would be written as "Reset".
    name.remove(QChar(0x2026));
    controller_.write(copy, name);
    controller_.update({});
    return true;
}

// Also the gate for both stages of the removal, so the menu item and the commands follow one rule.
// A wrong step disables it without help text, a running recognition with one.
MenuItemState WindowResets::removeBookletsItem() const
{
    MenuItemState item;
    item.title = QStringLiteral("Verwijder set");
    if (!resetsLinkingWorkspace(controller_.state().workStep)) {
        item.enabled = false;
    } else if (controller_.work().recognition().progress()) {
        item.enabled = false;
        item.help = QStringLiteral("Wacht tot de herkenning klaar is.");
    }
    return item;
}

void WindowResets::requestBookletRemoval(const BookletToRemove& booklet)
{
    if (controller_.isClosed() || booklet.sets.isEmpty() || !removeBookletsItem().enabled)
        return;
    controller_.update([&](WindowState& s) { s.bookletToRemove = booklet; });
}

void WindowResets::removeBooklets(const QList<QList<PageRef>>& sets)
{
    if (!resetsLinkingWorkspace(controller_.state().workStep))
        return;
    // A recognition that started while the confirmation was up still reads these pages: the
    // removal is dropped without a word.
    if (!removeBookletsItem().enabled)
        return;
    // The old page order and current page are taken before the write, since the repair below needs
    // them to find a neighbour of a removed page and the changed project no longer holds them.
    const Project& before = controller_.project();
    const QList<PageRef> pagesBefore = before.allPages();
    const std::optional<PageRef> current =
        WindowLookups::currentPage(controller_.linking(), controller_.state(), controller_.storedViews())
            ? WindowLookups::currentPage(controller_.linking(), controller_.state(), controller_.storedViews())
            : controller_.state().scanPage;
    Project copy = before;
    // An exception leaves only the copy touched; it is dropped, and the failure is reported in
    // place of a write.
    try {
        BookletRemoval::remove(sets, copy);
    } catch (const BookletRemoval::InvalidSelection& e) {
        controller_.sheets().reportFailure(e.description());
        return;
    } catch (const PDFSupportError& e) {
        controller_.sheets().reportFailure(e.description());
        return;
    }
    controller_.write(copy, QStringLiteral("Verwijder set"));
    // The scan selection keeps only pages that still exist; a removed current page gives way to
    // the nearest remaining page after it, else before it; with no page left a document shows.
    controller_.update([&](WindowState& s) {
        LinkStepNavigation::repairScanSelection(s, controller_.project(), pagesBefore, current);
        // Runs after the selection repair, so an anchor whose page is gone moves to a scanPage
        // that has already been put right.
        if (s.scanRangeAnchor && !controller_.project().allPages().contains(*s.scanRangeAnchor))
            s.scanRangeAnchor = s.scanPage;
        LinkStepNavigation::ensureAvailableLinkingDocument(s, controller_.project(), controller_.storedViews());
    });
}

} // namespace zv
