#include "Zervikon/ProjectWindow/StepEntryPoints.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/WindowState.h"

namespace zv::StepEntryPoints {

namespace {

bool studentHasWork(const Student& s)
{
    return !s.pages.isEmpty() || !s.scores.isEmpty() || !s.marks.isEmpty() || (s.notAttempted && !s.notAttempted->isEmpty()) ||
           (s.generalComment && !s.generalComment->isEmpty());
}

bool hasReference(const Question& q, InputKind kind)
{
    if (q.referencePage(kind))
        return true;
    const auto regions = q.referenceRegions(kind);
    return regions && !regions->isEmpty();
}

bool questionHasWork(const Project& p, const Question& q)
{
    if (hasReference(q, InputKind::solution) || hasReference(q, InputKind::exercise))
        return true;
    for (const Student& s : p.students)
        if (s.hasCorrection(q.number) || s.questionPages.contains(q.number) ||
            (s.questionAnchors && s.questionAnchors->contains(q.number)) ||
            (s.questionBoundaryOverrides && s.questionBoundaryOverrides->contains(q.number)))
            return true;
    return false;
}

} // namespace

QSet<QUuid> protectedAssessmentRows(const Project& project, ManualAssessmentEntryKind kind)
{
    QSet<QUuid> out;
    if (kind == ManualAssessmentEntryKind::students) {
        for (const Student& s : project.students)
            if (studentHasWork(s))
                out.insert(s.id);
    } else {
        for (const Question& q : project.questions)
            if (questionHasWork(project, q))
                out.insert(q.id);
    }
    return out;
}

std::optional<QString> assessmentEditorUnavailableReason(const WindowState& state, ManualAssessmentEntryKind kind,
                                                         std::optional<ScanRecognitionScope> runningScope)
{
    if (!AutomaticWork::importDialogAvailable(state))
        return QStringLiteral("Rond de huidige invoer of import eerst af.");
    if (runningScope && !(kind == ManualAssessmentEntryKind::questions && *runningScope == ScanRecognitionScope::names))
        return QStringLiteral("Wacht tot de herkenning klaar is.");
    return std::nullopt;
}

QStringList missingRecognitionInputs(const Project& project)
{
    const QString bullet = QString(QChar(0x2022)) + QLatin1Char(' ');
    QStringList out;
    if (project.students.isEmpty() || project.questions.isEmpty())
        out.append(bullet + QStringLiteral("Leerlingen en opgaven"));
    if (!project.solution)
        out.append(bullet + QStringLiteral("Correctiemodel"));
    if (!project.exercise)
        out.append(bullet + QStringLiteral("Toetsopgaven"));
    if (project.allPages().isEmpty())
        out.append(bullet + QStringLiteral("Leerlingwerk"));
    return out;
}

std::optional<MissingInputConfirmation> missingInputConfirmation(const Project& project)
{
    const QStringList lines = missingRecognitionInputs(project);
    if (lines.isEmpty())
        return std::nullopt;
    return MissingInputConfirmation{QStringLiteral("Bestanden voor automatische herkenning ontbreken"),
                                    lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nDoorgaan met de beschikbare bestanden?"),
                                    QStringLiteral("Ga door"), QStringLiteral("Annuleer")};
}

} // namespace zv::StepEntryPoints
