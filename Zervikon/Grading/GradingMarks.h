#pragma once
// The grading operations on one student's record: placing and removing grading marks, giving new
// ticks their creation orders, and checking an answer's score against its marks.
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/Model/Student.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// The creation order for a new tick of the question, advancing its state; nothing when exhausted.
std::optional<quint64> allocateCurlCreationOrder(Student& student, const QString& question);
// Places a glyph mark on its answer and moves the score; false (record unchanged) when refused.
bool placeGradingMark(Student& student, ErrorMark mark, qint64 maximum, GradingMethod method);
// Removes a mark and its follow-through notes and moves the score back; false when refused.
bool removeGradingMark(Student& student, const QUuid& markID, qint64 maximum);
// Gives incoming marks of one question their tick creation orders; nothing (record unchanged)
// when a mark belongs to another question or no order is left.
std::optional<QList<ErrorMark>> prepareGradingMarks(Student& student, QList<ErrorMark> marks, const QString& question);
// What disagrees between the answer's awarded points and its marks.
QList<GradingRules::Inconsistency> gradingInconsistencies(const Student& student, const QString& question,
                                                          qint64 maximum);

} // namespace zv
