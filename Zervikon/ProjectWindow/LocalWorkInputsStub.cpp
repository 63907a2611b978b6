// Stand-in until comment generation is built: no student is ever offered a comment.
#include "Zervikon/ProjectWindow/AutomaticWork.h"

#include "Zervikon/Model/Project.h"

namespace zv::LocalWorkInputs {

bool canProposeFeedback(const Student&, const QList<Question>&, bool) { return false; }

QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const QList<Question>&) { return student.scores; }

} // namespace zv::LocalWorkInputs
