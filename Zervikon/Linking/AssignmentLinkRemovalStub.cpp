// Placeholder until question linking is built: there are no links to remove yet.
#include "Zervikon/Linking/AssignmentLinkRemoval.h"

namespace zv::AssignmentLinkRemoval {

bool removeQuestions(const QSet<PageRef>&, Project&, const std::optional<QString>&)
{
    return false;
}

} // namespace zv::AssignmentLinkRemoval
