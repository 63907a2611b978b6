#pragma once
// Which cells a worksheet formula reads, as far as its text tells: the references it names.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace zv::ExcelSupport::FormulaInputs {

// A cell or a rectangle of cells named in a formula; whole columns or rows reach the sheet's limits.
struct Reference {
    int firstRow = 1, lastRow = 1;
    int firstColumn = 1, lastColumn = 1;
    bool firstRowFixed = false, lastRowFixed = false;        // "$" before the row
    bool firstColumnFixed = false, lastColumnFixed = false;  // "$" before the column
    bool wholeColumns = false; // "D:K"
    bool wholeRows = false;    // "5:7"
    QString sheet;             // the sheet it is qualified with, unquoted; empty for none
};

struct Inputs {
    QList<Reference> references;
    // Inputs the text does not tell: defined names, INDIRECT or OFFSET, structured, external or
    // three-dimensional references.
    bool opaque = false;
};

// The workbook's defined names by their upper-case name: what each stands for.
using Names = QHash<QString, Inputs>;

// The inputs of a formula as written in a cell's `f` element (its text decoded). A defined name
// stands for the inputs of its definitions; an unknown one is opaque.
Inputs of(QStringView formula, const Names& names = {});
// What a defined name's definition reads: only references qualified with a sheet are known.
Inputs ofDefinition(QStringView formula);
// The inputs of a member of a shared formula that lies `rows` below and `columns` right of the
// cell holding the formula's text: relative references move, references moved off the sheet go.
Inputs shifted(const Inputs& inputs, int rows, int columns);

} // namespace zv::ExcelSupport::FormulaInputs
