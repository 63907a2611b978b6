/*
 * Builds the choices of the reset confirmation, narrowest scope first: one answer, then the
 * question for the class, then the student's whole work. Each choice carries a flag telling
 * whether its scope holds a correction, and that flag decides both its help text and whether the
 * list is handed out.
 */
#include "Zervikon/Grading/GradingSidebarContent.h"

#include <QCoreApplication>

namespace zv {

QString GradingSidebarResetAction::help() const
{
    return enabled ? QString() : GradingSidebarTexts::nothingToReset;
}

std::optional<QList<GradingSidebarResetAction>> GradingSidebarContent::resetRequest(const Student* student,
                                                                                    const Question* question) const
{
    QList<GradingSidebarResetAction> choices;
    if (student && question) {
        choices.append({QCoreApplication::translate("GradingSidebar", "Reset alleen deze correctie"),
                        GradingCorrectionReset::answer(student->id, question->number),
                        student->hasCorrection(question->number)});
    }
    if (question) {
        // Only the students in this content count, so one correction among them enables the
        // choice.
        const bool any = std::any_of(students.cbegin(), students.cend(), [&](const Student& s) {
            return s.hasCorrection(question->number);
        });
        choices.append({QCoreApplication::translate("GradingSidebar", "Reset ‘%1’ bij alle leerlingen")
                            .arg(question->displayLabel()),
                        GradingCorrectionReset::question(question->number), any});
    }
    if (student) {
        const bool any = std::any_of(questions.cbegin(), questions.cend(), [&](const Question& q) {
            return student->hasCorrection(q.number);
        });
        choices.append({QCoreApplication::translate("GradingSidebar", "Reset alle correcties van %1").arg(student->name),
                        GradingCorrectionReset::student(student->id), any});
    }
    // One enabled choice keeps the whole list, disabled ones included: an ungraded answer can
    // still offer the wider scopes. Two null pointers leave the list empty, which also ends in
    // nothing.
    const bool anyEnabled =
        std::any_of(choices.cbegin(), choices.cend(), [](const GradingSidebarResetAction& c) { return c.enabled; });
    if (!anyEnabled)
        return std::nullopt;
    return choices;
}

} // namespace zv
