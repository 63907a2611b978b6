#pragma once
#include "Zervikon/Model/PageRef.h"

#include <QSet>
#include <QString>
#include <optional>

namespace zv {
struct Project;

namespace AssignmentLinkRemoval {

// Removes the question links on `pages` (only those of `only` when given); whether anything went.
bool removeQuestions(const QSet<PageRef>& pages, Project& project, const std::optional<QString>& only);

} // namespace AssignmentLinkRemoval
} // namespace zv
