#pragma once
// Derived values of the project model that the page-set code reads. Each follows the project
// operations' rule and is to be replaced by the model's own member once that is available.
#include "Zervikon/MainWindow/InputKind.h"
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <optional>

namespace zv::standin {

// ScanFile.pages: indices 0 ..< pageCount without the removed ones, ascending.
QList<PageRef> scanPages(const ScanFile& scan);
// Project.allPages: the pages of every scan, scans in stored order.
QList<PageRef> allPages(const Project& project);

// Student.pages setter: a non-empty list clears the assignment status.
void setPages(Student& student, QList<PageRef> pages);
// Student.paperMarks: marks, then follow-through notes, then question notes.
QList<ErrorMark> paperMarks(const Student& student);
// Student.awardedPoints(for:): 0 when not attempted, else the score; absent when ungraded.
std::optional<qint64> awardedPoints(const Student& student, const QString& question);
// Student.isMissingWork(for:): in both missingWorkQuestions and notAttempted.
bool isMissingWork(const Student& student, const QString& question);
// Student.resetCorrection(for:): removes everything recorded for the question.
void resetCorrection(Student& student, const QString& question);
// Student.clearMissingWorkIfUnassigned(): a pupil without pages loses its missing-work answers.
void clearMissingWorkIfUnassigned(Student& student);

// QuestionBoundaryOverride.retainingPages(_:): the override restricted to the pages.
std::optional<QuestionBoundaryOverride> retainingPages(const QuestionBoundaryOverride& override,
                                                       const QSet<PageRef>& pages);

// Question reference accessors for the exercise and solution kinds (others have no frame).
std::optional<qint64> referencePage(const Question& question, InputKind kind);
std::optional<QList<ReferenceFragment>> referenceParts(const Question& question, InputKind kind);
std::optional<QMap<qint64, QRectF>> referenceRegions(const Question& question, InputKind kind);
std::optional<QSet<qint64>>* suppressedReferencePages(Question& question, InputKind kind);
void setReferencePage(Question& question, std::optional<qint64> page, InputKind kind);
void setReferenceRegions(Question& question, const std::optional<QMap<qint64, QRectF>>& regions, InputKind kind);
void setReferenceParts(Question& question, const std::optional<QList<ReferenceFragment>>& parts, InputKind kind,
                       Question::ReferenceFrameOrigin origin);

} // namespace zv::standin
