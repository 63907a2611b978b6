// Stand-in until page recognition and comment generation are built: no page, reference document
// or student is ever offered for automatic work.
#include "Zervikon/ProjectWindow/AutomaticWork.h"

#include "Zervikon/Model/Project.h"

namespace zv::LocalWorkInputs {

QList<PageRef> automaticRecognitionPages(const Project&, const WindowState&, ScanRecognitionScope) { return {}; }

QList<InputKind> referenceRecognitionTargets(const Project&, const WindowState&, bool) { return {}; }

bool canProposeFeedback(const Student&, const QList<Question>&, bool) { return false; }

QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const QList<Question>&) { return student.scores; }

} // namespace zv::LocalWorkInputs
