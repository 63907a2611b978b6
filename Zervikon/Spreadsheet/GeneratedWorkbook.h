#pragma once
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zv::ExcelSupport {

// The app's own workbook of a project: the sheets "Punten" and "Normtabel". Throws
// WorkbookError or ResultsSummary::CalculationError.
QByteArray exportGeneratedWorkbook(const Project& project);
// The pupils an exported workbook lists: the students but for statistics rows (averages,
// p-values …).
// Throws WorkbookError::invalid when a name is missing or listed twice.
QList<Student> exportedPupils(const QList<Student>& students);

} // namespace zv::ExcelSupport

namespace zv::GeneratedAssessmentWorkbook {

// Column letters of a 1-based column number; "" for 0 or less.
QString column(int number);
QString text(const QString& reference, const QString& value, int style);
QString formula(const QString& reference, const QString& formula, int style);
QString number(const QString& reference, const QString& value, int style);
QString row(int number, const QStringList& cells, double height);
QString citoFormula(const QString& points, const QString& maximum, const QString& norm);
// The shortest decimal text that reads back as the value, always with a decimal point.
QString realText(double value);
// The height of a pupil row for its comment.
double rowHeight(const QString& comment);

// The category columns: the four RTTI codes when any question has one, then the other texts.
QStringList categoryList(const QList<ResultsQuestion>& questions);
QString scoresSheet(const QString& title, const QList<Student>& students, const QList<ResultsQuestion>& questions,
                    const QStringList& categories, double norm, ProvisionalGradeMethod method);
QString styles();
// The package members by path; throws WorkbookError::invalid past the sheet limits.
QMap<QString, QString> members(const QString& title, const QList<Student>& students,
                               const QList<ResultsQuestion>& questions, double norm,
                               ProvisionalGradeMethod method = ProvisionalGradeMethod::standard);

} // namespace zv::GeneratedAssessmentWorkbook
