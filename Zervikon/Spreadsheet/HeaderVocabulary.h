#pragma once
#include <QString>
#include <QStringView>

namespace zv::ExcelSupport {

// The normalised form of a header text: trimmed, folded, words joined with single blanks.
QString heading(QStringView text);
// Whether a row name denotes a statistics row (averages, deviations, p-values ...), never a student.
bool isStatisticsRowName(QStringView name);

} // namespace zv::ExcelSupport
