#pragma once
// Moving a page set to another student, or detaching it from its students.
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace zv {
struct Project;

namespace PupilPageDetachment {

// Whether the set may move to the target: the target has no pages yet, someone holds the set,
// and no third student has marks or score placements on it.
bool canReassignSet(const QSet<PageRef>& set, const QUuid& target, const Project& project);

// Moves a whole linking sheet to the target, in the given page order, undoing the old owners'
// grading on it. False (project unchanged) when the move is not allowed.
bool reassignSet(const QList<PageRef>& pages, const QUuid& target, Project& project);

// Detaches the pages from every student who holds one, with everything recorded on them.
// True when a student changed.
bool apply(Project& project, const QSet<PageRef>& pages);

// Whether moving or detaching the set would lose something an owner recorded on it.
bool requiresConfirmation(const QSet<PageRef>& set, const Project& project);

} // namespace PupilPageDetachment
} // namespace zv
