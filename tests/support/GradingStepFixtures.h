#pragma once
// The class of the shared class data ready for grading: its questions, its pupils with their
// pages of the A4 scan (the scan's bytes included) and nothing graded yet; a pupil whose linked
// question frames lie at chosen places of two sheets; and the machine's results pending on an answer.
#include "Zervikon/Model/Project.h"

#include <QMap>
#include <QRectF>
#include <QString>

namespace zv::test {

// Reads truth.json and scans-a4.pdf from `folder`; an empty project when they cannot be read.
// Question "3" is graded additively, every other one deductively.
Project klas4bForGrading(const QString& folder);

// Frames each answer of the pupil that the truth file in `folder` places on the scan: its band on
// the page where it begins.
void frameAnswersFromTruth(Project& project, const QString& folder, qsizetype pupil);

// One pupil on two blank A4 sheets of one scan, with the frames of questions "1" (the top of sheet
// 1), "2" (the foot of sheet 1, below a first screen at fit width) and "3" (the middle of sheet 2)
// linked; `framedQuestions` gives each frame's sheet and unit rectangle.
Project framedPupil();
struct FramedQuestion {
    qint64 sheet = 0;
    QRectF frame;
};
QMap<QString, FramedQuestion> framedQuestions();

// A cloud proposal of `score` points with `marks` on the pupil's linked answer, made on the
// answer's correction as it is now, so that it still applies.
void proposeScore(Project& project, qsizetype pupil, const QString& number, qint64 score,
                  const QList<ErrorMark>& marks = {});
// An open second correction of the pupil's graded, linked answer whose revision marks it not
// attempted, with its explanation at the top of the answer's region.
void reviewAsNotAttempted(Project& project, qsizetype pupil, const QString& number);

} // namespace zv::test
