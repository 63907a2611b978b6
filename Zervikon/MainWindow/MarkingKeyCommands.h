#pragma once
// What a grading key does in the project window: the command of each key in each work step, and
// when the window uses none.
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Settings/MarkingKey.h"

#include <optional>

namespace zv {

enum class WorkspaceKeyCommand {
    previous,            // page (assign), question (link), answer (grading), question in the discussion order
    next,
    acceptProposal,      // assign and link: accept the current proposal
    acceptOrConfirm,     // grading: accept a pending automatic proposal, else a second correction, else confirm
    markMissing,         // assign and link: mark the current question missing
    markNotAttempted,    // grading: when that is allowed
    removeLink,          // assign and link: remove the active link
    rejectOrReset,       // grading: reject a pending proposal, else a second correction, else reset the correction
    repeatLastComment,   // grading
    useAdditiveGrading,  // grading
    useDeductiveGrading, // grading
};

// What keeps the window from using any key.
struct MarkingKeyWindowState {
    WorkStep step = WorkStep::assignment;
    bool showsErrorMessage = false;
    bool sidebarMenuOpen = false;
    bool stepBlocked = false;
};

namespace MarkingKeyCommands {

// The command of `key` in `step`; none where the key is not used there. The analysis step keeps
// its own key handling and uses none of these.
std::optional<WorkspaceKeyCommand> command(WorkStep step, MarkingKey key);
// The command the window uses, or none (then the key press goes on to the window).
std::optional<WorkspaceKeyCommand> command(const MarkingKeyWindowState& window, MarkingKey key);

} // namespace MarkingKeyCommands
} // namespace zv
