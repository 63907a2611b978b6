#pragma once
// The selected question of the link step: its link status, the removal of its region, frame,
// proposal or not-made mark, whether it may be marked not made, and the region recognition
// proposes for it. Each change is computed on one copy of the project.
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/ProjectWindow/LinkStatus.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <optional>

namespace zv {
class LinkingValues;
}

namespace zv::QuestionLinkEditing {

qint64 referencePageCount(const Project& project, const WindowState& state, InputKind kind);

// Linked, proposed or marked not made; none outside the link step, without a selected question
// or with nothing stored or proposed. With a reference document shown, its frame alone counts.
std::optional<LinkStatus> currentStatus(const Project& project, const WindowState& state);
std::optional<LinkStatus> currentStatus(const LinkingValues& linking, const WindowState& state);

struct Removal {
    Project project;
    LinkStatus removed = LinkStatus::linked;
    // The reference document whose frame went; its shown page is derived anew.
    std::optional<InputKind> reference;
    // Clearing a not-made mark is silent; removing a link or proposal sounds.
    bool sounds() const { return removed != LinkStatus::notAttempted; }
};
// Removes what currentStatus reports; none when nothing would change.
std::optional<Removal> removingCurrentLink(const Project& project, const WindowState& state);

// In the link step with the scans shown, a student and a question selected, and the answer may be
// marked missing work (replacing its correction).
bool canMarkMissing(const Project& project, const WindowState& state);

// The recognised region of the selected question on the selected student's pages around the page
// in view; none when the question is linked or marked missing, or the page is another student's.
std::optional<ScanQuestionRange> activeQuestionProposal(const Project& project, const WindowState& state);
std::optional<ScanQuestionRange> activeQuestionProposal(const LinkingValues& linking, const WindowState& state);

} // namespace zv::QuestionLinkEditing
