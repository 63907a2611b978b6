#pragma once
#include "Zervikon/Spreadsheet/ImportRange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv::ExcelSupport {

// Whether a text holds only characters of XML 1.0 (tab, line feed, carriage return, U+0020 to
// U+D7FF, U+E000 to U+FFFD, U+10000 and up); a lone surrogate fails.
bool isStorableText(QStringView text);

// The UTF-8 text of one worksheet part, patched cell by cell. One pass over the part indexes its
// rows (and shows every cell to a reader on the way); a write touches only its own row; the text
// is put together once. Everything outside the rows written, the dimension and the rows added
// stays byte for byte as it was, except that a formula cell whose inputs changed, directly or
// through other formulas, loses its cached value: no reader is shown a result known to be stale.
class WorksheetPatch {
public:
    // One cell of the part as the indexing pass meets it; the views point into the part.
    struct CellView {
        QByteArrayView reference;             // the r attribute as written; empty when absent
        std::optional<CellPosition> position; // the reference read as an A1 cell
        QByteArrayView type;                  // the t attribute as written
        QByteArrayView style;                 // the s attribute as written
        bool hasFormula = false;
        QByteArrayView inner;                 // the cell's content
        // The character data of its v element and of the t elements of an inline string;
        // throws WorkbookError::invalid on an unknown reference.
        QString text() const;
        bool hasText() const;
    };
    using CellReader = std::function<void(const CellView&)>;

    // Throws WorkbookError::invalid when the part's markup is ill-formed; so may the reader.
    explicit WorksheetPatch(QByteArray part, const CellReader& reader = {});

    // Writes one cell as an inline string (string) or a number (the value as the `v` text),
    // creating the row and the cell in sheet order. Throws WorkbookError::invalid and then
    // leaves the text as it was.
    void setCell(const QString& reference, const QString& value, bool string);
    // Widens the dimension reference so it reaches the row and the column; never shrinks it.
    void extendDimension(int row, int column);
    // The dimension's reference text, and replacing it (a sheet without one stays without).
    std::optional<QString> dimensionReference() const;
    void replaceDimensionReference(const QString& reference);
    // The ranges of the sheet's mergeCell elements, in document order.
    const QList<ImportRange>& mergedRanges() const { return merged_; }

    // The workbook's shared strings, to tell a write that keeps a shared text from a change.
    void setSharedStrings(QStringList strings) { strings_ = std::move(strings); }
    // The sheet's name: references qualified with another sheet's name read nothing written
    // here. Without it every qualified reference counts as one to this sheet.
    void setSheetName(QString name) { sheetName_ = std::move(name); }

    // The patched part. Formula cells reading a changed cell go without their cached value.
    QByteArray text() const;

private:
    friend QByteArray saveWorkbookCopy(const QByteArray& package, const QString& sheetPath, WorksheetPatch& sheet);
    struct Row {
        qsizetype start = 0, end = 0; // the element in the part
        QByteArray key;               // the r attribute as written
        qint64 number = -1;           // the r attribute when it is digits only
    };
    struct NewRow {
        QByteArray key;
        qint64 number = 0;
        QByteArray text;
    };
    struct Formula {
        int row = 0; // index into rows_
        CellPosition position;
        QByteArray kind, ref, group; // the f element's t, ref and si attributes
        qsizetype textFrom = 0, textTo = 0;
    };
    // A written cell as it was before the first write, and what it holds now.
    struct Written {
        bool existed = false;
        QByteArray type;
        QString text;
        QString value;
        bool string = false;
    };
    struct Stale;
    struct Workbook;

    void index(const CellReader& reader);
    bool changes(const Written& w) const;
    bool hasChanges() const;
    Stale staleCells(const Workbook* workbook) const;

    QByteArray source_;
    qsizetype sheetDataEnd_ = -1; // "</sheetData>", -1 without one
    qsizetype dimensionFrom_ = -1, dimensionTo_ = -1; // the dimension's reference in the part
    std::optional<QByteArray> dimension_;             // a replaced dimension reference
    QList<ImportRange> merged_;
    QList<Row> rows_;
    QHash<QByteArray, int> firstRow_;
    QHash<int, QByteArray> edited_;
    std::map<qsizetype, QList<NewRow>> added_; // by the part offset they are inserted at
    QList<Formula> formulas_;
    QHash<qint64, Written> written_; // by row * 16,385 + column
    bool unplacedWrite_ = false;     // a write whose reference names no cell a formula can read
    QStringList strings_;
    std::optional<QString> sheetName_;
    std::shared_ptr<const Workbook> workbook_; // its defined names and what changed on its other sheets
};

// Writes one cell into a worksheet text (see WorksheetPatch::setCell).
void setCell(const QString& reference, const QString& value, bool string, QString& xml);
// Widens a worksheet text's dimension (see WorksheetPatch::extendDimension).
void extendDimension(QString& xml, int row, int column);
// A workbook part set to recalculate every formula when it is opened: an existing calcPr
// element (self-closing or a pair) gets the three settings; a part without one gets
// <calcPr fullCalcOnLoad="1"/> where the schema places it.
QString forcedRecalculation(const QString& workbookXml);
// The package with the patched worksheet part and the workbook part set to recalculate, each
// written once. Another worksheet is written only when some of its formulas read a changed cell,
// and then loses just their cached values; every other member is copied as it was. Throws
// WorkbookError.
QByteArray saveWorkbookCopy(const QByteArray& package, const QString& sheetPath, WorksheetPatch& sheet);

} // namespace zv::ExcelSupport
