#pragma once
// The one writer of confirmed question frames given as explicit fragments: a question's region on
// one student's scan pages, and its frames on the exercise or solution PDF. Both take the complete
// new list of fragments, validate it first and change the project only when it is valid; when
// they throw FramePlacementError the project is unchanged.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Records.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;

namespace ProjectFramePlacement {

// Stores the fragments (those on the student's pages, clipped to the page) as the student's
// override of the question, links the question to the first one's page, and clears what depended
// on the old start: the anchor when the start page moves, the second correction when the parts
// change, missing work, the cloud frames of the question on the student's pages and the
// question's suppression on the pages it now lies on. Throws projectChanged when the question or
// the student is gone, unusableFragments when no fragment is usable or the first one is not on
// `expectedFirstPage`.
void setStudentParts(const QList<ScanFragment>& fragments, const QUuid& studentID, const QString& number,
                     const std::optional<PageRef>& expectedFirstPage, Project& project);

// Stores the fragments as the question's manual frames on the exercise or solution PDF, its
// reference page the first one's page, and lifts the question's suppression on their pages.
// Throws projectChanged when the PDF is absent or unreadable, there are no fragments, the question
// is gone, or a fragment lies outside the PDF's pages or sticks out of its page.
void setReferenceParts(const QList<ReferenceFragment>& fragments, const QString& number, InputKind kind,
                       Project& project);

} // namespace ProjectFramePlacement
} // namespace zv
