#pragma once
#include "Zervikon/Model/ImportMapping.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"

#include <QList>
#include <QString>

#include <optional>

namespace zv::ExcelSupport {

// One student of a roster: the combined name, the row it was read from and the row (vertical)
// or column (horizontal) of the student's scores.
struct RosterEntry {
    QString name;
    int row = 0;
    int position = 0;
};

struct ParsedQuestion {
    Question question;
    int row = 0;
    int column = 0;
};

// Names, question numbers and maxima that line up as a score grid.
struct ScoreLayout {
    ImportRange names;
    ImportRange numbers;
    ImportRange maximums;
    bool horizontal = false;
};

// Students and questions of a sheet under a mapping; throws WorkbookError with the Dutch reason.
// Without scores, only the students' names are read (the checks are the same).
ImportResult importValues(const ImportSheet& sheet, const ImportMapping& mapping, bool withScores = true);
QList<ParsedQuestion> parseQuestions(const ImportSheet& sheet, const std::optional<ImportRange>& numbers,
                                     const std::optional<ImportRange>& maximums,
                                     const std::optional<ImportRange>& categories);
QList<RosterEntry> rosterEntries(const ImportSheet& sheet, const ImportRange& range, bool horizontal);
QList<int> orderedNameColumns(const ImportSheet& sheet, const ImportRange& range);
bool isHorizontalRoster(const ImportRange& range, const ImportSheet& sheet);
std::optional<ScoreLayout> scoreLayout(const ImportMapping& mapping);

// A cell text as a question label ("Opgave 3a" -> "3a"), or none.
std::optional<QString> questionNumber(QStringView text);
// A cell text as a whole number of points >= 0 ("3", "3,0"), or none.
std::optional<qint64> points(QStringView text);

} // namespace zv::ExcelSupport
