#pragma once
// The checks behind the list-editor rows and the recognition runs of a project window: why the
// editor cannot open now, and which input files a run the teacher starts would miss.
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
