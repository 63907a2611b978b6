/*
 * Guards the list editors and recognition runs of a project window and carries window state across
 * an edit of the question list. Around such an edit the order matters: detected frames are stored
 * and the selection is noted while the project still has its old numbers, and the selection is
 * followed once the edited project exists. The window selects questions by number, so ids are the
 * link between the two. The last two functions list missing inputs and put them into a
 * confirmation.
 */
#include "Zervikon/ProjectWindow/StepEntryPoints.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WindowState.h"

namespace zv::StepEntryPoints {

std::optional<QString> assessmentEditorUnavailableReason(const WindowState& state, ManualAssessmentEntryKind kind,
                                                         std::optional<ScanRecognitionScope> runningScope)
{
    if (!AutomaticWork::importDialogAvailable(state))
        return QStringLiteral("Rond de huidige invoer of import eerst af.");
    // A names run blocks each editor except that of the questions, and a questions run blocks that
    // one too.
    if (runningScope && !(kind == ManualAssessmentEntryKind::questions && *runningScope == ScanRecognitionScope::names))
        return QStringLiteral("Wacht tot de herkenning klaar is.");
    return std::nullopt;
}

void preserveDetectedReferenceFrames(const QList<ManualAssessmentDraftRow>& rows, Project& project,
                                     const WindowState& state)
{
    // Holds the new label by question id. The first row of a question wins, and rows without a
    // source id are skipped because they point to no existing question.
    QHash<QUuid, QString> labels;
    for (const ManualAssessmentDraftRow& row : rows)
        if (row.sourceID && !labels.contains(*row.sourceID))
            labels.insert(*row.sourceID, row.label());
    // The recognised locations belong to the numbering before the edit, which is the project's
    // until it is applied; only frames are written here.
    const Project numbered = project;
    for (Question& q : project.questions) {
        const auto label = labels.constFind(q.id);
        // Questions that are absent from the rows or keep their number need nothing, as their
        // frames are still found under that number.
        if (label == labels.cend() || *label == q.number)
            continue;
        for (const InputKind kind : {InputKind::solution, InputKind::exercise}) {
            const qint64 pageCount = state.referencePageCounts->pageCount(WindowLookups::referenceData(numbered, kind));
            // Frames already saved on this document win over detected ones.
            if (!q.savedReferenceParts(kind, pageCount).isEmpty())
                continue;
            // Say question 3 becomes 4: its frames are looked up under 3 in the unchanged copy and
            // stored on the question itself, so they go with it. A placement that is only proposed
            // is not stored.
            const auto placement = WindowLookups::referencePlacement(numbered, state, q, kind, pageCount);
            if (placement && !placement->proposed && !placement->parts.isEmpty())
                q.setReferenceParts(placement->parts, kind, Question::ReferenceFrameOrigin::manual);
        }
    }
}

namespace {

std::optional<QUuid> questionID(const Project& project, const std::optional<QString>& number)
{
    // If two questions share a number, the first one in the project's order is taken.
    if (number)
        for (const Question& q : project.questions)
            if (q.number == *number)
                return q.id;
    return std::nullopt;
}

std::optional<QString> questionNumber(const Project& project, const QUuid& id)
{
    for (const Question& q : project.questions)
        if (q.id == id)
            return q.number;
    return std::nullopt;
}

} // namespace

QuestionSelection noteQuestionSelection(const WindowState& state, const Project& project)
{
    // A number that matches no question is noted as none.
    return {questionID(project, state.questionNumber), questionID(project, state.analysisQuestionNumber)};
}

void followQuestionSelection(WindowState& state, const QuestionSelection& noted, const Project& edited)
{
    // Question 3, renumbered to 4, sets the selection to 4; a removed question clears it. When
    // nothing was noted, the window's number is left as it is.
    if (noted.question)
        state.questionNumber = questionNumber(edited, *noted.question);
    if (noted.analysisQuestion)
        state.analysisQuestionNumber = questionNumber(edited, *noted.analysisQuestion);
}

QStringList missingRecognitionInputs(const Project& project)
{
    const QString bullet = QString(QChar(0x2022)) + QLatin1Char(' ');
    QStringList out;
    // Students and questions share one line, which appears when either list is empty.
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
    // The missing inputs come one per line, followed by a blank line and the question whether to
    // go on.
    return MissingInputConfirmation{QStringLiteral("Bestanden voor automatische herkenning ontbreken"),
                                    lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nDoorgaan met de beschikbare bestanden?"),
                                    QStringLiteral("Ga door"), QStringLiteral("Annuleer")};
}

} // namespace zv::StepEntryPoints
