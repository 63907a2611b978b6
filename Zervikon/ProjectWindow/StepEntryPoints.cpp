#include "Zervikon/ProjectWindow/StepEntryPoints.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/WindowState.h"

namespace zv::StepEntryPoints {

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
