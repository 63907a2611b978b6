#pragma once
// The names recognised on a scan page that a student of the class has, and dropping them.
#include "Zervikon/Model/PageRef.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zv {
struct Project;

// The recognised names of a page that are in the roster (all student names without one), in their
// stored order; empty when the page's name field is suppressed or it has no analysis.
QStringList suggestedRosterNames(const Project& project, const PageRef& page,
                                 const std::optional<QSet<QString>>& roster = std::nullopt);
// Drops the name proposals of the pages' analyses.
void clearNameSuggestions(Project& project, const QSet<PageRef>& pages);

} // namespace zv
