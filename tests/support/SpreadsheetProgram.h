#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace zv::test {

// Whether LibreOffice's soffice program is installed.
bool hasSpreadsheetProgram();
// The first sheet of an .xlsx file as LibreOffice computes it, converted to UTF-8 CSV in a
// private profile; none when the conversion fails.
std::optional<QList<QStringList>> computedSheet(const QByteArray& xlsx);

} // namespace zv::test
