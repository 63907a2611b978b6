#include "Zervikon/Grading/GradingSidebarContent.h"

#include "Zervikon/Grading/SidebarSearch.h"

#include <QCoreApplication>

namespace zv {

QString GradingSidebarResetAction::help() const
{
    return enabled ? QString() : GradingSidebarTexts::nothingToReset;
}

QList<GradingSidebarSelection> GradingSidebarContent::visiblePrintOrder() const
{
    const GradingSidebarFilter filter(search, onlyUngraded, students, questions);
    QList<GradingSidebarSelection> order;
    if (horizontal) {
        for (const Question& question : questions)
            for (const Student& student : students)
                if (filter.includes(student, question))
                    order.append({student.id, question.number});
    } else {
        for (const Student& student : students)
            for (const Question& question : questions)
                if (filter.includes(student, question))
                    order.append({student.id, question.number});
    }
    return order;
}

void GradingSidebarContent::selectPrintRange(SidebarRangeSelection<GradingSidebarSelection>* printRange,
                                             const Student& student, const Question& question, bool command,
                                             bool shift) const
{
    if (!printRange)
        return;
    std::optional<GradingSidebarSelection> fallback;
    if (studentID && questionNumber)
        fallback = GradingSidebarSelection{*studentID, *questionNumber};
    printRange->click({student.id, question.number}, visiblePrintOrder(), command, shift, fallback);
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
    const bool anyEnabled =
        std::any_of(choices.cbegin(), choices.cend(), [](const GradingSidebarResetAction& c) { return c.enabled; });
    if (!anyEnabled)
        return std::nullopt;
    return choices;
}

} // namespace zv
