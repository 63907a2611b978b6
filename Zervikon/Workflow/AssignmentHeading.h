#pragma once
// The first line of the assign and link steps' header: the reference document shown, or the pupil
// whose sheet is in view, or "Geen leerling"; without a position (the header gives it the second
// line's).
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"

#include <optional>

namespace zv {
struct Student;

namespace AssignmentHeading {

GradingHeadingValue shownThing(std::optional<InputKind> shown, const Student* owner);

} // namespace AssignmentHeading
} // namespace zv
