#pragma once
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace zv::ExcelSupport {

// One sheet with id "csv" from a CSV file's bytes; throws WorkbookError.
ImportSheet readCSV(const QByteArray& data, const QString& title);
// The delimiter guessed from the first lines of UTF-8 text: tab, comma or semicolon.
char csvDelimiter(QByteArrayView utf8);
// Cell texts by 1-based row, then column; throws WorkbookError.
QMap<int, QMap<int, QString>> csvCells(QByteArrayView utf8, char delimiter);

} // namespace zv::ExcelSupport
