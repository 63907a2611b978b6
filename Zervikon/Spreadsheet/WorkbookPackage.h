#pragma once
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"
#include "Zervikon/Model/ImportMapping.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace zv::zip {
class ZipReader;
}

namespace zv::ExcelSupport {

struct Grid;

// Import limits: the file, one part, all parts together, the cells of the read worksheets and
// their text.
inline constexpr qint64 maximumImportBytes = 33554432;
inline constexpr qint64 maximumPartBytes = 25165824;
inline constexpr qint64 maximumPackageBytes = 100663296;
inline constexpr qint64 maximumImportCells = 250000;
// The characters of those cells together, each shared string counted in every cell that shows it
// (64 per cell at the cell limit).
inline constexpr qint64 maximumImportText = 16777216;
inline constexpr int maximumWorksheets = 64;

// What one XML part of a package holds, read as an event stream.
struct PartReader {
    QHash<QString, Cell> cells;                     // by reference text as written ("B12")
    QStringList strings;                            // shared strings in document order
    QList<std::pair<QString, QString>> sheets;      // (relationship id, name) in workbook order
    QHash<QString, QString> relationships;          // internal relationships: id -> target
    std::optional<QString> dimension;
    std::optional<int> rosterEnd;                   // from an auto-filter starting at A4
    bool isGeneratedAssessment = false;
    QList<ImportRange> mergedRanges;
};

// Parses one part; throws invalid on ill-formed XML and on any DOCTYPE.
PartReader parsePart(const QByteArray& xml);

// A relationship target -> package path under xl/worksheets/, or none.
std::optional<QString> worksheetPath(const QString& target);

// A worksheet table from its part and the shared strings.
ImportSheet importSheet(const QString& id, const QString& title, const PartReader& reader, const QStringList& strings);
// The same, releasing the reader's cells while the table is built.
ImportSheet importSheet(const QString& id, const QString& title, PartReader&& reader, const QStringList& strings);

// The grid of a workbook in the fixed template layout and the bytes it was read from.
struct TemplateSource;

struct Worksheets {
    QList<ImportSheet> sheets;
    std::shared_ptr<const TemplateSource> templateSource;
    std::optional<ImportMapping> templateMapping;
};

// Every worksheet of an .xlsx file, in workbook order; throws WorkbookError.
Worksheets readWorksheets(const QByteArray& data);

namespace Internal {
// A package open for reading with the import limits: members inflate to at most one part's
// limit and, together, to the package budget.
class Package {
public:
    explicit Package(const QByteArray& data); // throws invalid
    ~Package();
    // Throws invalid for a missing or unreadable member, tooLarge past the limits.
    QByteArray read(const QString& member);
    // None when the member is missing.
    std::optional<QByteArray> readOptional(const QString& member);

private:
    std::unique_ptr<zip::ZipReader> zip_;
    qint64 budget_ = maximumPackageBytes;
};
} // namespace Internal

} // namespace zv::ExcelSupport
