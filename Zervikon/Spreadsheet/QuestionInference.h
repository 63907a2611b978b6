#pragma once
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/RosterInference.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <functional>
#include <optional>

namespace zv::ExcelSupport {

struct StructuralQuestions {
    QuestionRanges ranges;
    int strength = 0;
    bool reliable = false;
};

// A label column and a maximum column below a header row that names both.
std::optional<QuestionRanges> verticalQuestions(const ImportSheet& sheet, int after, int numberColumn, int maximumColumn);
// A row of labels and a row of maxima to the right of a header column.
std::optional<QuestionRanges> horizontalQuestions(const ImportSheet& sheet, int numberRow, int maximumRow, int after);
// Candidates from runs of labels beside numbers; `ranges` turns a run of positions into ranges.
QList<StructuralQuestions> structuralPairs(const QMap<int, QString>& labels, const QSet<int>& maximums, int preference,
                                           bool trustsNumericSequence,
                                           const std::function<QuestionRanges(int, int)>& ranges);
// The best question block found from structure alone in the given rows.
std::optional<StructuralQuestions> structuralQuestions(const ImportSheet& sheet, const QList<int>& rows);

// The label test: the question-label pattern or a numbering label.
bool passesLabelTest(const QString& trimmed);

} // namespace zv::ExcelSupport
