/*
 * A shown reference document goes before the owner, and "Geen leerling" appears only without both;
 * students are identified by id, so namesakes stay distinct.
 */
#include "Zervikon/Workflow/AssignmentHeading.h"

#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/Student.h"

namespace zv::AssignmentHeading {

GradingHeadingValue shownThing(std::optional<InputKind> shown, const Student* owner)
{
    if (shown)
        return {QStringLiteral("reference-") + rawValueString(*shown), inputKindTitle(*shown), {}, {}};
    if (!owner)
        return {QStringLiteral("unlinked"), QStringLiteral("Geen leerling"), {}, {}};
    return {owner->id.toString(QUuid::WithoutBraces), owner->name, {}, {}};
}

} // namespace zv::AssignmentHeading
