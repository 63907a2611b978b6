#pragma once
// The checks behind the list-editor rows and the recognition runs of a project window: why the
// editor cannot open now, what a save of the question list keeps, and which input files a run the
// teacher starts would miss.
#include "Zervikon/Lists/ManualAssessmentDraftRow.h"
#include "Zervikon/Model/SavedAssessmentList.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;
struct WindowState;

namespace StepEntryPoints {

// Why the list editor of the kind cannot open: an open import dialog, or a running recognition
// (the question editor may open during a names run). None when it can.
std::optional<QString> assessmentEditorUnavailableReason(const WindowState& state, ManualAssessmentEntryKind kind,
                                                         std::optional<ScanRecognitionScope> runningScope);

// Before the edited question `rows` are applied to `project`: each question the rows give another
// number keeps the frames recognised for it on the solution and the exercise (held by the window
// per number) as its own frames, origin manual, where it has no saved frame on that document.
void preserveDetectedReferenceFrames(const QList<ManualAssessmentDraftRow>& rows, Project& project,
                                     const WindowState& state);

// The questions the window shows around a list edit: noted in the project before the edit, and
// found again by id in the edited project, where a renumbered question keeps its selection and a
// removed one leaves none.
struct QuestionSelection {
    std::optional<QUuid> question;
    std::optional<QUuid> analysisQuestion;
};
QuestionSelection noteQuestionSelection(const WindowState& state, const Project& project);
void followQuestionSelection(WindowState& state, const QuestionSelection& noted, const Project& edited);

// The missing inputs of a recognition run, in their fixed order, each as "• name".
QStringList missingRecognitionInputs(const Project& project);
// The confirmation's texts; none when nothing is missing.
struct MissingInputConfirmation {
    QString message;
    QString informativeText;
    QString proceed;
    QString cancel;
};
std::optional<MissingInputConfirmation> missingInputConfirmation(const Project& project);

} // namespace StepEntryPoints
} // namespace zv
