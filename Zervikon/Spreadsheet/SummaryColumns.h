#pragma once
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Spreadsheet/SheetPatch.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv::ExcelSupport {

// A summary column of the export: its letters, and whether it was found among the workbook's
// headers (written as a fraction) rather than added (written as "earned/maximum").
struct SummaryColumn {
    QString column;
    bool preservesOriginal = false;
    friend bool operator==(const SummaryColumn&, const SummaryColumn&) = default;
};

struct RTTITotal {
    qint64 earned = 0;
    qint64 maximum = 0;
    friend bool operator==(const RTTITotal&, const RTTITotal&) = default;
};

// Whether a header names the total of a category: the letters ("T1", "t 1"), or "rtti t1" in
// heading form ("RTTI-T1").
bool isRTTIHeader(const QString& text, RTTICategory category);
// Whether a header names the assignment-status column (heading form).
bool isStatusHeader(const QString& text);
// The comments column, found or added (titled in row 4); none when no pupil has a comment.
// Throws unreliableLayout for two equal candidates, invalid when the sheet has no free column.
std::optional<QString> commentColumn(const Grid& grid, const QList<Student>& students, WorksheetPatch& xml);
// The questions per RTTI category, in question order; categories without questions are absent.
QMap<RTTICategory, QList<Question>> rttiQuestions(const QList<Question>& questions);
// One column per category with questions, found or added after the last used column. Throws
// unreliableLayout for ambiguous headers, tooLarge past the last column.
QMap<RTTICategory, SummaryColumn> rttiSummaryColumns(const Grid& grid, const QMap<RTTICategory, QList<Question>>& questions,
                                                     const std::optional<QString>& reservedColumn, WorksheetPatch& xml);
// The status column, found or added; none when every pupil has scan pages and none is found.
std::optional<QString> assignmentStatusColumn(const Grid& grid, const QList<Student>& roster, const QStringList& reserved,
                                              WorksheetPatch& xml);
// Earned and maximum points of a category; none while a question has no points.
std::optional<RTTITotal> rttiTotal(const Student& student, const QList<Question>& questions);
// Throws invalid for a comment a cell cannot hold: too long or with characters outside XML.
void validateComment(const QString& comment);

} // namespace zv::ExcelSupport
