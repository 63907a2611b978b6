#pragma once
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv::ExcelSupport {

struct GridQuestion {
    QString column;  // letters
    QString number;  // as written in row 4, trimmed
    qint64 maximum = 0;
};

// The first worksheet of a workbook in the fixed template layout: maxima in row 2, categories in
// row 3, question numbers in row 4 from column D, one pupil per row from row 5 with the name in
// columns A to C.
struct Grid {
    QString path;
    QString xml; // the part's text; empty when only cell values were needed
    QHash<QString, Cell> cells;
    QStringList strings;
    std::optional<QString> dimension;
    std::optional<int> rosterEnd; // only for the generated workbook
    bool isGeneratedAssessment = false;
    QList<ImportRange> mergedRanges;
    QList<GridQuestion> questions;

    // The display text of a cell: a valid shared-string index gives the string; "" when absent.
    QString value(const QString& reference) const;
    // The name parts of columns A to C, numbers left out, joined with blanks.
    QString name(int row) const;
    std::optional<QString> normCell() const;
    std::optional<QString> writableNormCell() const;

    // The pupil rows from 5 to the roster end, statistics rows left out.
    QList<int> studentRows() const;
    // The pupil rows above the first statistics row.
    QList<int> rowsForNewStudents() const;
    // The columns whose row 1-4 header (from D, outside the question columns) the predicate
    // accepts and that rank highest.
    QSet<QString> preferredSummaryColumns(const std::function<bool(const QString&)>& accepts) const;
    QSet<QString> commentColumns() const;
};

struct TemplateSource {
    Grid grid;
    QByteArray data;
};

// Whether a header text names the comments column (name form).
bool isCommentHeader(const QString& text);

// The grid of a worksheet from its parsed part; throws invalid when the layout has no question
// or repeats a question number.
Grid templateGrid(const QString& path, const QString& xml, const PartReader& reader, const QStringList& strings,
                  bool generated);
// The grid of the first worksheet of a package, read with the import limits; throws.
Grid grid(const QByteArray& package);
// Students, questions and norm of a grid; throws invalid on duplicate names.
ImportResult importTemplate(const Grid& grid, const QByteArray& workbook);

} // namespace zv::ExcelSupport
