/*
 * Routes a grading key to the step actions by the step the window is in, and offers the switch of
 * grading method as a command. State is read from the controller at each key, so nothing about the
 * step is remembered here. The step actions are a borrowed pointer set through setStepActions, and
 * while it is null no key is used. Only the discussion step changes the window state directly; the
 * other steps call the actions. The bool result tells the caller whether the key was used.
 */
#include "Zervikon/MainWindow/WindowKeys.h"

#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/Session/ProjectDocument.h"

namespace zv {

WindowKeys::WindowKeys(ProjectWindowController& controller) : controller_(controller) {}

bool WindowKeys::handleMarkingKey(MarkingKey key)
{
    // The null test must come before the dereference below; a key refused here returns before
    // anything has changed.
    if (!actions_ || controller_.isClosed() || controller_.state().failure || controller_.sheets().presented() ||
        controller_.menus().actionMenu() || controller_.isBlocked())
        return false;
    // Every key other than Left and Up gets +1, Enter and Reset included, so the value has a
    // meaning only in branches that have already settled on an arrow.
    const int direction = key == MarkingKey::left || key == MarkingKey::up ? -1 : 1;
    WindowStepActions& a = *actions_;
    switch (controller_.state().workStep) {
    case WorkStep::analysis: return a.handleAnalysisKey(key);
    case WorkStep::discussion: {
        if (!isArrow(key))
            return false;
        const auto next = DiscussionQuestionOrder::next(
            controller_.state().questionNumber, controller_.project().questions, controller_.state().discussionSearch,
            controller_.state().discussionSort, direction > 0);
        // Without a next question the selection stays, yet the arrow still counts as used.
        if (next)
            controller_.update([&](WindowState& s) { s.questionNumber = next; });
        return true;
    }
    case WorkStep::assignment:
    case WorkStep::linking:
        switch (key) {
        case MarkingKey::left:
        case MarkingKey::up:
        case MarkingKey::right:
        case MarkingKey::down:
            if (controller_.state().workStep == WorkStep::assignment)
                a.advanceAssignmentPage(direction);
            else
                a.advanceAssignmentQuestion(direction);
            return true;
        case MarkingKey::enter: return a.acceptProposal();
        case MarkingKey::notAttempted: return a.markCurrentQuestionMissing();
        case MarkingKey::reset: return a.removeActiveAssignmentLink();
        default: return false;
        }
    case WorkStep::marking:
        switch (key) {
        case MarkingKey::left:
        case MarkingKey::up:
        case MarkingKey::right:
        case MarkingKey::down: a.advance(direction); return true;
        case MarkingKey::enter:
            // Short-circuiting gives the order: Enter accepts an automatic proposal first, then a
            // second correction, and confirms the answer only when neither of those acted.
            return a.resolveAutomaticProposal(true) || a.resolveSecondCorrection(true) || a.confirmAnswer();
        case MarkingKey::notAttempted:
            // markNotAttempted returns nothing, so this test decides whether the key counts as
            // used.
            if (!WindowLookups::canSetNotAttempted(controller_.project(), controller_.state()))
                return false;
            a.markNotAttempted();
            return true;
        case MarkingKey::reset:
            // Reset first declines the same two pending decisions that Enter accepts. One press
            // does one thing: the correction itself is reset only when nothing was pending.
            if (a.resolveAutomaticProposal(false) || a.resolveSecondCorrection(false))
                return true;
            if (!a.canResetCorrection())
                return false;
            a.resetCorrection();
            return true;
        case MarkingKey::duplicateComment: a.duplicateLastCorrectionComment(); return true;
        case MarkingKey::additive: a.switchGradingMethod(GradingMethod::additive); return true;
        case MarkingKey::deductive: a.switchGradingMethod(GradingMethod::deductive); return true;
        }
        return false;
    }
    return false;
}

std::optional<GradingMethodActions> WindowKeys::gradingMethodActions()
{
    if (controller_.state().workStep != WorkStep::marking)
        return std::nullopt;
    GradingMethodActions actions;
    // A snapshot of this moment, which also needs a current student and question; the set callback
    // looks the step actions up again when it runs.
    actions.isEnabled = !controller_.isBlocked() && controller_.currentStudent() &&
                        WindowLookups::question(controller_.project(), controller_.state());
    // The command can outlive the window or its work steps. A lapsed handle or a null actions_
    // then turns it into a no-op.
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    actions.set = [weak](GradingMethod method) {
        if (const auto held = weak.lock(); held && (*held)->keys().actions_)
            (*held)->keys().actions_->switchGradingMethod(method);
    };
    return actions;
}

} // namespace zv
