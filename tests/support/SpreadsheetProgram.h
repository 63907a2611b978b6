#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace zv::test {

// Whether LibreOffice's soffice program is installed.
bool hasSpreadsheetProgram();
// The first sheet of an .xlsx file as LibreOffice computes it, converted to UTF-8 CSV in a
// private profile; none when the conversion fails. Without `recalculate` LibreOffice keeps the
// cached values the file holds and computes only the formula cells that have none, as a reader
// that does not recalculate on load shows the file.
std::optional<QList<QStringList>> computedSheet(const QByteArray& xlsx, bool recalculate = true);

} // namespace zv::test
