#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace zv::ExcelSupport {

// Whether a text holds only characters of XML 1.0 (tab, line feed, carriage return, U+0020 to
// U+D7FF, U+E000 to U+FFFD, U+10000 and up); a lone surrogate fails.
bool isStorableText(QStringView text);

// The text of one worksheet part, patched cell by cell. Rows are indexed once by their offsets,
// so a write touches only its own row; everything outside the rows written, the dimension and
// the rows added stays byte for byte as it was.
class WorksheetPatch {
public:
    explicit WorksheetPatch(QString xml);

    // Writes one cell as an inline string (string) or a number (the value as the `v` text),
    // creating the row and the cell in sheet order. Throws WorkbookError::invalid and then
    // leaves the text as it was.
    void setCell(const QString& reference, const QString& value, bool string);
    // Widens the dimension reference so it reaches the row and the column; never shrinks it.
    void extendDimension(int row, int column);
    // The dimension's reference text, and replacing it (a sheet without one stays without).
    std::optional<QString> dimensionReference() const;
    void replaceDimensionReference(const QString& reference);

    QString text() const;

private:
    struct Row {
        qsizetype start = 0, end = 0;  // the element in the source; end = start of the tag's end when unmatched
        QString key;                   // the r attribute as written
        qint64 number = -1;            // the r attribute when it is digits only
        bool searchable = false;       // a complete element the row search can match
    };
    struct NewRow {
        QString key;
        qint64 number = 0;
        QString text;
    };
    void index();
    // The current text of a row element, or none when there is no such row.
    QString* findRow(const QString& key, QString& scratch, int& originalIndex, NewRow*& added);

    QString source_;
    QString head_;             // the source before the first row, where the dimension lives
    qsizetype headEnd_ = 0;
    qsizetype sheetDataEnd_ = -1;
    QList<Row> rows_;
    QHash<QString, int> firstRow_;
    QHash<int, QString> edited_;
    std::map<qsizetype, QList<NewRow>> added_; // by the source offset they are inserted at
};

// Writes one cell into a worksheet text (see WorksheetPatch::setCell).
void setCell(const QString& reference, const QString& value, bool string, QString& xml);
// Widens a worksheet text's dimension (see WorksheetPatch::extendDimension).
void extendDimension(QString& xml, int row, int column);
// A workbook part set to recalculate every formula when it is opened: an existing calcPr
// element (self-closing or a pair) gets the three settings; a part without one gets
// <calcPr fullCalcOnLoad="1"/> where the schema places it.
QString forcedRecalculation(const QString& workbookXml);
// The package with the worksheet part replaced and the workbook part set to recalculate;
// every other member is copied as it was. Throws WorkbookError.
QByteArray saveWorkbookCopy(const QByteArray& package, const QString& sheetPath, const QString& xml);

} // namespace zv::ExcelSupport
