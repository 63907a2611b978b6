#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include "Zervikon/Spreadsheet/WorkbookError.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace zv::ExcelSupport {

ImportSheet ImportSheet::make(QString id, QString title, SheetCells cells, QSet<qint64> formulaCells)
{
    ImportSheet s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.cells = std::move(cells);
    s.formulaCells = std::move(formulaCells);
    s.rowCount = s.cells.isEmpty() ? 0 : s.cells.lastKey();
    s.columnCount = s.cells.lastColumn();
    return s;
}

namespace {


std::optional<int> styleIndex(QStringView s)
{
    const auto v = decimalInteger(s);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

// The cell type as written; the types of the file format share one text each instead of a copy per cell.
QString cellType(QStringView written)
{
    static const QString known[] = {QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("str"),
                                    QStringLiteral("inlineStr"), QStringLiteral("b"), QStringLiteral("e")};
    if (written.isEmpty())
        return {};
    for (const QString& k : known)
        if (written == k)
            return k;
    return written.toString();
}

} // namespace

namespace {

// Reads one part; each placed cell goes to `onCell(reference, cell)`.
template <class OnCell>
void readPart(const QByteArray& xml, PartReader& r, OnCell&& onCell)
{
    // Read through a device so the text is decoded in small chunks, not as one UTF-16 copy.
    QBuffer device;
    device.setData(xml);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader x(&device);
    x.setNamespaceProcessing(false); // names are matched as written, prefix included
    std::optional<QString> ref;
    Cell cell;
    enum class Text { none, v, t };
    Text active = Text::none; // the text element being read
    bool insideString = false;
    QString string;
    const auto fail = [] { return WorkbookError::invalid(QStringLiteral("Het Excel-bestand bevat ongeldige XML.")); };
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw fail();
        case QXmlStreamReader::StartElement: {
            const QStringView name = x.qualifiedName();
            // The text elements of every cell carry no attributes read here.
            if (name == u"v") {
                active = Text::v;
                break;
            }
            const QXmlStreamAttributes a = x.attributes();
            if (name == u"c") {
                ref = a.hasAttribute(QLatin1String("r")) ? std::optional<QString>(a.value(QLatin1String("r")).toString()) : std::nullopt;
                cell = Cell{};
                cell.type = cellType(a.value(QLatin1String("t")));
                cell.style = styleIndex(a.value(QLatin1String("s"))).value_or(0);
            } else if (name == u"t") {
                active = Text::t;
            } else if (name == u"f") {
                if (ref)
                    cell.hasFormula = true;
            } else if (name == u"si") {
                insideString = true;
                string.clear();
            } else if (name == u"sheet") {
                if (a.hasAttribute(QLatin1String("r:id")) && a.hasAttribute(QLatin1String("name")))
                    r.sheets.append(std::pair{a.value(QLatin1String("r:id")).toString(), a.value(QLatin1String("name")).toString()});
            } else if (name == u"Relationship") {
                if (a.value(QLatin1String("TargetMode")) != u"External" && a.hasAttribute(QLatin1String("Id")) && a.hasAttribute(QLatin1String("Target")))
                    r.relationships.insert(a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Target")).toString());
            } else if (name == u"definedName") {
                if (a.value(QLatin1String("name")) == u"_ZervikonAssessment")
                    r.isGeneratedAssessment = true;
            } else if (name == u"dimension") {
                r.dimension = a.hasAttribute(QLatin1String("ref")) ? std::optional<QString>(a.value(QLatin1String("ref")).toString()) : std::nullopt;
            } else if (name == u"autoFilter") {
                const QStringView filter = a.value(QLatin1String("ref"));
                if (filter.startsWith(u"A4:")) {
                    const QList<QStringView> pieces = filter.split(u':', Qt::SkipEmptyParts);
                    QStringView last = pieces.last();
                    qsizetype i = 0;
                    while (i < last.size() && last[i].isLetter())
                        ++i;
                    const auto row = decimalInteger(last.mid(i));
                    if (row && *row >= 5 && *row <= maximumRow)
                        r.rosterEnd = int(*row);
                }
            } else if (name == u"mergeCell") {
                if (const auto range = ImportRange::parse(a.value(QLatin1String("ref"))))
                    r.mergedRanges.append(*range);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (active == Text::v) {
                if (ref)
                    cell.text += x.text();
            } else if (active == Text::t) {
                if (insideString)
                    string += x.text();
                else if (ref)
                    cell.text += x.text();
            }
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = x.qualifiedName();
            if (name == u"si") {
                r.strings.append(string);
                insideString = false;
            } else if (name == u"c") {
                if (ref)
                    onCell(std::move(*ref), std::move(cell));
                ref.reset();
            }
            if ((active == Text::v && name == u"v") || (active == Text::t && name == u"t"))
                active = Text::none;
            break;
        }
        default:
            break;
        }
    }
    if (x.hasError())
        throw fail();
}

} // namespace

PartReader parsePart(const QByteArray& xml)
{
    PartReader r;
    readPart(xml, r, [&r](QString&& reference, Cell&& cell) { r.cells.insert(std::move(reference), std::move(cell)); });
    return r;
}

std::optional<QString> worksheetPath(const QString& target)
{
    const QString path = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    if (path.contains(QStringLiteral("..")))
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral(R"(\Axl/worksheets/[A-Za-z0-9_./-]+\.xml\z)"));
    if (!pattern.match(path).hasMatch())
        return std::nullopt;
    return path;
}

namespace {

// The cell's text (a shared string resolved) at its position; an empty or unplaceable cell adds
// nothing. Notes a formula cell.
// Places the cell's text (a shared string by its index) and returns its length.
qsizetype placeCell(SheetCells::Builder& cells, QSet<qint64>& formulas, int row, int column, const Cell& cell,
                    const QStringList& strings)
{
    if (cell.hasFormula)
        formulas.insert(formulaKey(row, column));
    if (cell.type == u"s") {
        const auto index = decimalInteger(cell.text);
        if (cell.text.isEmpty() || !index || *index < 0 || *index >= strings.size())
            return 0;
        const QString& text = strings.at(qsizetype(*index));
        cells.add(row, column, text);
        return text.size();
    }
    cells.add(row, column, cell.text);
    return cell.text.size();
}

void placeCell(SheetCells::Builder& cells, QSet<qint64>& formulas, const QString& reference, const Cell& cell,
               const QStringList& strings)
{
    if (const auto position = ImportRange::cell(reference))
        placeCell(cells, formulas, position->row, position->column, cell, strings);
}

} // namespace

ImportSheet importSheet(const QString& id, const QString& title, const PartReader& reader, const QStringList& strings)
{
    SheetCells::Builder cells;
    cells.reserve(reader.cells.size());
    QSet<qint64> formulas;
    for (auto it = reader.cells.cbegin(); it != reader.cells.cend(); ++it)
        placeCell(cells, formulas, it.key(), *it, strings);
    return ImportSheet::make(id, title, cells.take(), std::move(formulas));
}

ImportSheet importSheet(const QString& id, const QString& title, PartReader&& reader, const QStringList& strings)
{
    // Each cell goes into the table as its hash node is freed, so the two never both hold every cell.
    SheetCells::Builder cells;
    cells.reserve(reader.cells.size());
    QSet<qint64> formulas;
    QHash<QString, Cell> source = std::move(reader.cells);
    for (auto it = source.begin(); it != source.end(); it = source.erase(it))
        placeCell(cells, formulas, it.key(), *it, strings);
    return ImportSheet::make(id, title, cells.take(), std::move(formulas));
}

namespace Internal {

Package::Package(const QByteArray& data)
{
    try {
        zip_ = std::make_unique<zip::ZipReader>(data);
    } catch (const zip::ZipError&) {
        throw WorkbookError::invalid(unreadablePackage);
    }
}

Package::~Package() = default;

QByteArray Package::read(const QString& member)
{
    try {
        QByteArray bytes = zip_->read(member, std::min(budget_, maximumPartBytes));
        budget_ -= bytes.size();
        return bytes;
    } catch (const zip::ZipError& e) {
        if (e.kind() == zip::ZipError::Kind::tooLarge)
            throw WorkbookError::tooLarge();
        throw WorkbookError::invalid(unreadablePackage);
    }
}

std::optional<QByteArray> Package::readOptional(const QString& member)
{
    if (!zip_->contains(member))
        return std::nullopt;
    return read(member);
}

} // namespace Internal

namespace {

// What a first worksheet shows, while it streams by, of the fixed template layout: a template
// with a legacy mapping needs a question column (a row-4 label over a row-2 maximum from column
// D, up to Z unless generated) and a name header in A4 to C4 or a norm header in row 1 or 3. Texts
// are read as the template grid reads them.
struct TemplateHints {
    QSet<int> labelColumns, maximumColumns;
    bool nameHeader = false;
    bool normHeader = false;

    void note(int row, int column, const Cell& cell, const QStringList& strings)
    {
        if (row > 4 || cell.text.isEmpty())
            return;
        if (column >= 4 && row == 4)
            labelColumns.insert(column);
        if (column >= 4 && row == 2)
            maximumColumns.insert(column);
        QString text = cell.text;
        if (cell.type == u"s")
            if (const auto index = decimalInteger(cell.text); index && *index >= 0 && *index < strings.size())
                text = strings.at(qsizetype(*index));
        if (row == 4 && column <= 3 && nameHeaders().contains(heading(text)))
            nameHeader = true;
        if (row == 1 || row == 3) {
            const QString lower = text.toLower();
            if (lower.contains(u"norm") || lower.contains(u"standaard") || lower.contains(u"standard"))
                normHeader = true;
        }
    }

    bool mayHoldTemplate(bool generated) const
    {
        if (!generated && !nameHeader && !normHeader)
            return false;
        for (const int c : labelColumns)
            if (maximumColumns.contains(c) && (generated || c <= 26))
                return true;
        return false;
    }
};

// Streams a worksheet part straight into its table: no cell is held by its reference. The cells
// and their text count against the import's budgets: a shared string is text of every cell that
// shows it, so a small file cannot make the import read without end.
ImportSheet worksheet(const QString& id, const QString& title, const QByteArray& xml, const QStringList& strings,
                      qint64& cellBudget, qint64& textBudget, TemplateHints* hints)
{
    PartReader meta;
    SheetCells::Builder cells;
    QSet<qint64> formulas;
    readPart(xml, meta, [&](QString&& reference, Cell&& cell) {
        if (--cellBudget < 0)
            throw WorkbookError::tooLarge();
        const auto position = ImportRange::cell(reference);
        if (!position)
            return;
        if (hints)
            hints->note(position->row, position->column, cell, strings);
        textBudget -= placeCell(cells, formulas, position->row, position->column, cell, strings);
        if (textBudget < 0)
            throw WorkbookError::tooLarge();
    });
    return ImportSheet::make(id, title, cells.take(), std::move(formulas));
}

} // namespace

Worksheets readWorksheets(const QByteArray& data)
{
    Internal::Package package(data);
    const PartReader workbook = parsePart(package.read(QStringLiteral("xl/workbook.xml")));
    const PartReader rels = parsePart(package.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    QStringList strings;
    if (const auto shared = package.readOptional(QStringLiteral("xl/sharedStrings.xml")); shared && !shared->isEmpty())
        strings = parsePart(*shared).strings;
    if (workbook.sheets.size() > maximumWorksheets)
        throw WorkbookError::tooLarge();
    QSet<QString> ids;
    for (const auto& [id, title] : workbook.sheets)
        ids.insert(id);
    if (ids.size() != workbook.sheets.size())
        throw WorkbookError::invalid(QStringLiteral("De werkbladverwijzingen in het Excel-bestand zijn ongeldig."));

    Worksheets out;
    qint64 cellBudget = maximumImportCells;
    qint64 textBudget = maximumImportText;
    for (qsizetype i = 0; i < workbook.sheets.size(); ++i) {
        const auto& [id, title] = workbook.sheets.at(i);
        const auto target = rels.relationships.constFind(id);
        if (target == rels.relationships.constEnd())
            continue;
        const auto path = worksheetPath(*target);
        if (!path)
            continue;
        const QByteArray part = package.read(*path);
        TemplateHints hints;
        out.sheets.append(worksheet(id, title, part, strings, cellBudget, textBudget, i == 0 ? &hints : nullptr));
        // The first worksheet may follow the fixed template layout; only then is it read a
        // second time into the grid, which keeps every cell by reference.
        if (i != 0 || !hints.mayHoldTemplate(workbook.isGeneratedAssessment))
            continue;
        try {
            const Grid grid = templateGrid(*path, QString(), parsePart(part), strings, workbook.isGeneratedAssessment);
            if (auto mapping = legacyMapping(out.sheets.last(), grid)) {
                importTemplate(grid, data);
                out.templateSource = std::make_shared<const TemplateSource>(TemplateSource{grid, data});
                out.templateMapping = std::move(mapping);
            }
        } catch (const WorkbookError&) {
        }
    }
    if (out.sheets.isEmpty())
        throw WorkbookError::invalid(QStringLiteral("Geen werkblad gevonden."));
    return out;
}

} // namespace zv::ExcelSupport
