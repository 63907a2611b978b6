/*
 * Lets LibreOffice convert a workbook to CSV and returns the cells as text, so that a test can
 * compare what a real spreadsheet program shows. Everything happens in a temporary folder with a
 * user profile of its own, which keeps the user's settings out and disappears with the folder. A
 * failure to prepare, finish or read the output gives an empty optional.
 */
#include "tests/support/SpreadsheetProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace zv::test {

bool hasSpreadsheetProgram() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

std::optional<QList<QStringList>> computedSheet(const QByteArray& xlsx, bool recalculate)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    QFile in(dir.filePath(QStringLiteral("export.xlsx")));
    if (!in.open(QIODevice::WriteOnly) || in.write(xlsx) != xlsx.size())
        return std::nullopt;
    // Closed before the program starts, so that all bytes are on disk when it reads them.
    in.close();
    // LibreOffice trusts the cached values of a file unless its profile says to recalculate on
    // load (0), as Excel does for fullCalcOnLoad; 1 never recalculates.
    QDir().mkpath(dir.filePath(QStringLiteral("profile/user")));
    QFile settings(dir.filePath(QStringLiteral("profile/user/registrymodifications.xcu")));
    if (!settings.open(QIODevice::WriteOnly))
        return std::nullopt;
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
                   "oor:op=\"fuse\"><value>");
    settings.write(recalculate ? "0" : "1");
    settings.write("</value></prop></item>\n</oor:items>\n");
    settings.close();
    QProcess soffice;
    soffice.setStandardInputFile(QProcess::nullDevice());
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // In the filter options, 44 and 34 are the character codes of the comma and the double quote
    // that the loop below splits on and strips.
    soffice.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  // A URL: the temporary folder's name may hold a space (the app name's).
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), dir.path(),
                   in.fileName()});
    if (!soffice.waitForFinished(180000)) {
        // The second wait lets the killed process end before the temporary folder is removed.
        soffice.kill();
        soffice.waitForFinished();
        return std::nullopt;
    }
    // The output takes the input's base name. The exit code is not consulted: a missing CSV file
    // is what tells of a failed conversion.
    QFile out(dir.filePath(QStringLiteral("export.csv")));
    if (!out.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<QStringList> rows;
    // Plain cells only: the sheets compared hold no quoted commas.
    for (const QByteArray& line : out.readAll().split('\n')) {
        // The text after the final newline counts as a line too: "a,b\n" gives the row a, b and
        // then a row with one empty cell.
        QStringList cells;
        for (QString cell : QString::fromUtf8(line).trimmed().split(u','))
            cells << (cell.startsWith(u'"') && cell.endsWith(u'"') && cell.size() >= 2 ? cell.mid(1, cell.size() - 2) : cell);
        rows << cells;
    }
    return rows;
}

} // namespace zv::test
