#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include "Zervikon/Spreadsheet/WorkbookError.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace zv::ExcelSupport {

ImportSheet ImportSheet::make(QString id, QString title, QMap<int, QMap<int, QString>> cells, QSet<qint64> formulaCells)
{
    ImportSheet s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.cells = std::move(cells);
    s.formulaCells = std::move(formulaCells);
    s.rowCount = s.cells.isEmpty() ? 0 : s.cells.lastKey();
    for (const auto& row : std::as_const(s.cells))
        if (!row.isEmpty())
            s.columnCount = std::max(s.columnCount, row.lastKey());
    return s;
}

QString ImportSheet::value(int row, int column) const
{
    const auto r = cells.constFind(row);
    return r == cells.constEnd() ? QString() : r->value(column);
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

PartReader parsePart(const QByteArray& xml)
{
    PartReader r;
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
                    r.cells.insert(std::move(*ref), std::move(cell));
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

// A non-empty cell text at its position, before it goes into the sheet's maps.
struct PlacedText {
    int row = 0, column = 0;
    QString text;
};

// The cell's text (a shared string resolved) at its position, or nothing for an empty or
// unplaceable cell. Notes a formula cell.
template <class CellRef>
void placeCell(QList<PlacedText>& placed, QSet<qint64>& formulas, const QString& reference, CellRef&& cell,
               const QStringList& strings)
{
    const auto position = ImportRange::cell(reference);
    if (!position)
        return;
    if (cell.hasFormula)
        formulas.insert(formulaKey(position->row, position->column));
    if (cell.type == u"s") {
        const auto index = decimalInteger(cell.text);
        if (cell.text.isEmpty() || !index || *index < 0 || *index >= strings.size() || strings.at(qsizetype(*index)).isEmpty())
            return;
        placed.append({position->row, position->column, strings.at(qsizetype(*index))});
    } else if (!cell.text.isEmpty()) {
        placed.append({position->row, position->column, std::forward<CellRef>(cell).text});
    }
}

// The texts in sheet order, appended at the end of each map instead of searched into place.
ImportSheet sheetOf(const QString& id, const QString& title, QList<PlacedText>&& placed, QSet<qint64>&& formulas)
{
    std::sort(placed.begin(), placed.end(),
              [](const PlacedText& a, const PlacedText& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    QMap<int, QMap<int, QString>> cells;
    QMap<int, QString>* row = nullptr;
    int rowNumber = 0;
    for (PlacedText& p : placed) {
        if (!row || p.row != rowNumber) {
            row = &*cells.insert(cells.cend(), p.row, {});
            rowNumber = p.row;
        }
        // A repeated reference keeps the later text, as an insert would.
        if (!row->isEmpty() && row->lastKey() == p.column)
            row->last() = std::move(p.text);
        else
            row->insert(row->cend(), p.column, std::move(p.text));
    }
    placed = {};
    return ImportSheet::make(id, title, std::move(cells), std::move(formulas));
}

} // namespace

ImportSheet importSheet(const QString& id, const QString& title, const PartReader& reader, const QStringList& strings)
{
    QList<PlacedText> placed;
    placed.reserve(reader.cells.size());
    QSet<qint64> formulas;
    for (auto it = reader.cells.cbegin(); it != reader.cells.cend(); ++it)
        placeCell(placed, formulas, it.key(), *it, strings);
    return sheetOf(id, title, std::move(placed), std::move(formulas));
}

ImportSheet importSheet(const QString& id, const QString& title, PartReader&& reader, const QStringList& strings)
{
    // Each text goes into its row as its hash node is freed, so the two tables never both hold
    // every cell.
    QMap<int, QMap<int, QString>> cells;
    QSet<qint64> formulas;
    QHash<QString, Cell> source = std::move(reader.cells);
    QList<PlacedText> one;
    for (auto it = source.begin(); it != source.end(); it = source.erase(it)) {
        placeCell(one, formulas, it.key(), std::move(*it), strings);
        if (!one.isEmpty()) {
            cells[one.first().row].insert(one.first().column, std::move(one.first().text));
            one.clear();
        }
    }
    return ImportSheet::make(id, title, std::move(cells), std::move(formulas));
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
    qint64 cellTotal = 0;
    for (qsizetype i = 0; i < workbook.sheets.size(); ++i) {
        const auto& [id, title] = workbook.sheets.at(i);
        const auto target = rels.relationships.constFind(id);
        if (target == rels.relationships.constEnd())
            continue;
        const auto path = worksheetPath(*target);
        if (!path)
            continue;
        PartReader sheet = parsePart(package.read(*path));
        cellTotal += sheet.cells.size();
        if (cellTotal > maximumImportCells)
            throw WorkbookError::tooLarge();
        // The first worksheet may follow the fixed template layout.
        std::optional<Grid> grid;
        if (i == 0) {
            try {
                grid = templateGrid(*path, QString(), sheet, strings, workbook.isGeneratedAssessment);
            } catch (const WorkbookError&) {
            }
        }
        if (!grid) {
            out.sheets.append(importSheet(id, title, std::move(sheet), strings));
            continue;
        }
        out.sheets.append(importSheet(id, title, sheet, strings));
        try {
            if (auto mapping = legacyMapping(out.sheets.last(), *grid)) {
                importTemplate(*grid, data);
                out.templateSource = std::make_shared<const TemplateSource>(TemplateSource{*grid, data});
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
