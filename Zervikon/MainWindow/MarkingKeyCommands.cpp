/*
 * Maps a grading key to a window command in two stages, first the window's blocking conditions and
 * then the work step, where an empty result means the window leaves the key alone.
 */
#include "Zervikon/MainWindow/MarkingKeyCommands.h"

namespace zv::MarkingKeyCommands {

std::optional<WorkspaceKeyCommand> command(WorkStep step, MarkingKey key)
{
    using C = WorkspaceKeyCommand;
    // Has to precede the arrow keys, which would otherwise give previous and next in this step
    // too.
    if (step == WorkStep::analysis)
        return std::nullopt;
    switch (key) {
    case MarkingKey::left:
    case MarkingKey::up: return C::previous;
    case MarkingKey::right:
    case MarkingKey::down: return C::next;
    default: break;
    }
    // The same key differs by step: enter gives acceptProposal in linking but acceptOrConfirm in
    // marking, and additive gives nothing in linking.
    switch (step) {
    case WorkStep::assignment:
    case WorkStep::linking:
        switch (key) {
        case MarkingKey::enter: return C::acceptProposal;
        case MarkingKey::notAttempted: return C::markMissing;
        case MarkingKey::reset: return C::removeLink;
        default: return std::nullopt;
        }
    case WorkStep::marking:
        switch (key) {
        case MarkingKey::enter: return C::acceptOrConfirm;
        case MarkingKey::notAttempted: return C::markNotAttempted;
        case MarkingKey::reset: return C::rejectOrReset;
        case MarkingKey::duplicateComment: return C::repeatLastComment;
        case MarkingKey::additive: return C::useAdditiveGrading;
        case MarkingKey::deductive: return C::useDeductiveGrading;
        default: return std::nullopt;
        }
    // The discussion uses just the arrows handled above; analysis has already returned.
    case WorkStep::analysis:
    case WorkStep::discussion: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<WorkspaceKeyCommand> command(const MarkingKeyWindowState& window, MarkingKey key)
{
    // One condition is enough to block every key, arrows included.
    if (window.showsErrorMessage || window.sidebarMenuOpen || window.stepBlocked)
        return std::nullopt;
    return command(window.step, key);
}

} // namespace zv::MarkingKeyCommands
