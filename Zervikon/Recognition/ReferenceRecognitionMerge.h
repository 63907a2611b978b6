#pragma once
// Recognised reference regions as question frames on the exercise or solution PDF, without
// touching what the teacher drew: frames go only to questions that had none when recognition
// started and still have none, and to the part questions that share one old full-width frame
// (saved before frames recorded their origin), when their recognised regions fit inside it one
// below the other. Every frame written here is marked automatic.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ReferenceLocation.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace zv::ReferenceRecognitionMerge {

// `current` (the project's questions now) with the recognised frames of the `kind` PDF of
// `pageCount` pages merged in; `startedWith` are the questions as recognition found them,
// `primary` and `sections` its results keyed by question number. With `preservesExistingFrames`
// no shared frame is split. Same questions, same order.
QList<Question> apply(const QList<Question>& current, const QList<Question>& startedWith, InputKind kind,
                      qint64 pageCount, const QMap<QString, ReferenceLocation>& primary,
                      const QMap<QString, QList<ReferenceLocation>>& sections, bool preservesExistingFrames);

// Recognised `sections` of a PDF of `pageCount` pages as full-width frames, one per page in page
// order, leaving out pages that do not exist or are in `suppressed`.
QList<ReferenceFragment> recognisedFrames(const QList<ReferenceLocation>& sections, qint64 pageCount,
                                          const QSet<qint64>& suppressed);

} // namespace zv::ReferenceRecognitionMerge
