/*
 * Writes small .xlsx files part by part, so that a test decides what a reader meets. A sheet
 * stores each cell with a kind, settled when the cell is set, which later picks its XML form.
 * XlsxBuilder turns the sheets into XML while collecting their shared strings, adds the workbook
 * parts, applies the test's own members and packs the result through zipOf.
 */
#include "tests/support/XlsxBuilder.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/ImportRange.h"

#include <QRegularExpression>

namespace zv::test {

namespace {

// The ampersand goes first; done later, it would escape the ampersands that the other two
// replacements put in.
QString escaped(QString s)
{
    return s.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

ExcelSupport::CellPosition position(const QString& ref)
{
    const auto cell = ExcelSupport::ImportRange::cell(ref);
    Q_ASSERT(cell);
    return *cell;
}

} // namespace

XlsxSheet& XlsxSheet::set(const QString& ref, const QString& value, int style)
{
    // Values such as -3 or 7.5 become number cells. Forms like 3,5 or 1e4 do not match and are
    // stored as shared strings.
    static const QRegularExpression number(QStringLiteral(R"(\A-?[0-9]+(\.[0-9]+)?\z)"));
    const auto p = position(ref);
    cells_[p.row][p.column] = Entry{number.match(value).hasMatch() ? QStringLiteral("n") : QStringLiteral("s"), value, {}, style};
    return *this;
}

XlsxSheet& XlsxSheet::inlineText(const QString& ref, const QString& text)
{
    const auto p = position(ref);
    cells_[p.row][p.column] = Entry{QStringLiteral("inline"), text, {}, 0};
    return *this;
}

// An empty cached value leaves the cell without a stored result. Unlike the formula, cached is
// written unescaped, so it must already be valid XML text.
XlsxSheet& XlsxSheet::formula(const QString& ref, const QString& f, const QString& cached)
{
    const auto p = position(ref);
    cells_[p.row][p.column] = Entry{QStringLiteral("f"), f, cached, 0};
    return *this;
}

XlsxSheet& XlsxSheet::row(const QString& firstRef, const QStringList& values)
{
    const auto p = position(firstRef);
    // Empty values are skipped but keep their place: x, nothing, y from B2 fills B2 and D2 and
    // leaves C2 as it was.
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!values[i].isEmpty())
            set(ExcelSupport::columnName(p.column + int(i)) + QString::number(p.row), values[i]);
    return *this;
}

// Pieces add up in call order and land between the end of sheetData and the end of the worksheet,
// where merged cells belong.
XlsxSheet& XlsxSheet::after(const QString& xml)
{
    after_ += xml;
    return *this;
}

// The range is written as given and not compared with the cells, so a sheet can declare another
// range than it fills.
XlsxSheet& XlsxSheet::dimension(const QString& ref)
{
    dimension_ = ref;
    return *this;
}

QByteArray XlsxSheet::xml(QStringList& sharedStrings) const
{
    QString out = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                 R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)");
    if (!dimension_.isEmpty())
        out += QStringLiteral(R"(<dimension ref="%1"/>)").arg(dimension_);
    out += QStringLiteral("<sheetData>");
    for (auto row = cells_.cbegin(); row != cells_.cend(); ++row) {
        out += QStringLiteral(R"(<row r="%1">)").arg(row.key());
        for (auto c = row->cbegin(); c != row->cend(); ++c) {
            const QString ref = ExcelSupport::columnName(c.key()) + QString::number(row.key());
            const QString style = c->style ? QStringLiteral(R"( s="%1")").arg(c->style) : QString();
            if (c->kind == u"n") {
                out += QStringLiteral(R"(<c r="%1"%2><v>%3</v></c>)").arg(ref, style, c->value);
            } else if (c->kind == u"s") {
                // All sheets of a book share this list and each text is kept once: with Naam and
                // Anna in it, another Anna gets index 1 and a new text gets 2.
                qsizetype index = sharedStrings.indexOf(c->value);
                if (index < 0) {
                    index = sharedStrings.size();
                    sharedStrings << c->value;
                }
                out += QStringLiteral(R"(<c r="%1"%2 t="s"><v>%3</v></c>)").arg(ref, style).arg(index);
            } else if (c->kind == u"inline") {
                // Both values go in through one arg call, so a cell text that itself contains %2
                // is not filled in again.
                out += QStringLiteral(R"(<c r="%1" t="inlineStr"><is><t>%2</t></is></c>)").arg(ref, escaped(c->value));
            } else {
                out += QStringLiteral(R"(<c r="%1"><f>%2</f>%3</c>)")
                           .arg(ref, escaped(c->value),
                                c->cached.isEmpty() ? QString() : QStringLiteral("<v>%1</v>").arg(c->cached));
            }
        }
        out += QStringLiteral("</row>");
    }
    out += QStringLiteral("</sheetData>") + after_ + QStringLiteral("</worksheet>");
    return out.toUtf8();
}

XlsxBuilder& XlsxBuilder::add(const XlsxSheet& sheet)
{
    sheets_.append(sheet);
    return *this;
}

XlsxBuilder& XlsxBuilder::definedName(const QString& name, const QString& reference)
{
    // An empty reference is resolved in build, to A1 of the first sheet, so sheets may still be
    // added afterwards.
    definedNames_.append({name, reference});
    return *this;
}

XlsxBuilder& XlsxBuilder::withoutSharedStrings()
{
    // Only the table is left out; cells of kind s still point into it by index.
    sharedStrings_ = false;
    return *this;
}

XlsxBuilder& XlsxBuilder::member(const QString& path, const QByteArray& bytes)
{
    overrides_.insert(path, bytes);
    return *this;
}

QByteArray XlsxBuilder::build() const
{
    QStringList strings;
    QList<std::pair<QString, QByteArray>> members;
    QString sheetList, rels;
    // One number ties the parts together: the first sheet is rId1 in the workbook and in the
    // relationships, which lead to sheet1.xml.
    for (qsizetype i = 0; i < sheets_.size(); ++i) {
        const QString id = QStringLiteral("rId%1").arg(i + 1);
        sheetList += QStringLiteral(R"(<sheet name="%1" sheetId="%2" r:id="%3"/>)").arg(escaped(sheets_[i].name())).arg(i + 1).arg(id);
        rels += QStringLiteral(R"(<Relationship Id="%1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%2.xml"/>)")
                    .arg(id)
                    .arg(i + 1);
        members.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets_[i].xml(strings)});
    }
    QString names;
    for (const auto& [n, reference] : definedNames_)
        names += QStringLiteral(R"(<definedName name="%1">%2</definedName>)")
                     .arg(n, reference.isEmpty() ? QStringLiteral("'%1'!$A$1").arg(sheets_.value(0).name()) : escaped(reference));
    const QString workbook =
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>%1</sheets>%2</workbook>)")
            .arg(sheetList, names.isEmpty() ? QString() : QStringLiteral("<definedNames>%1</definedNames>").arg(names));
    members.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"),
                     (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)") +
                      rels + QStringLiteral("</Relationships>"))
                         .toUtf8()});
    members.prepend({QStringLiteral("xl/workbook.xml"), workbook.toUtf8()});
    // The table can only be written here, after every sheet's xml call has added its texts to
    // strings.
    if (sharedStrings_) {
        QString sst = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
        for (const QString& s : std::as_const(strings))
            sst += QStringLiteral(R"(<si><t xml:space="preserve">%1</t></si>)").arg(escaped(s));
        members.append({QStringLiteral("xl/sharedStrings.xml"), (sst + QStringLiteral("</sst>")).toUtf8()});
    }
    members.prepend({QStringLiteral("[Content_Types].xml"),
                     QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)")});
    // Overrides come last so that they can replace generated parts, which keep their place in the
    // archive; other paths are appended.
    for (auto it = overrides_.cbegin(); it != overrides_.cend(); ++it) {
        auto existing = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == it.key(); });
        if (existing != members.end())
            existing->second = *it;
        else
            members.append({it.key(), *it});
    }
    return zipOf(members);
}

QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& members)
{
    zip::ZipWriter writer;
    for (const auto& [name, bytes] : members)
        writer.add(name, bytes);
    return writer.finish();
}

QByteArray withEncryptionFlags(QByteArray archive)
{
    // Bit 0 of the general-purpose flags, in every local header and central directory entry.
    for (qsizetype i = 0; i + 10 < archive.size(); ++i) {
        // A local header (P K 3 4) has its flags at offset 6, a central directory entry (P K 1 2)
        // at offset 8; the loop bound keeps both inside the archive. The data itself stays
        // unencrypted.
        if (archive.at(i) != 'P' || archive.at(i + 1) != 'K')
            continue;
        if (archive.at(i + 2) == 3 && archive.at(i + 3) == 4)
            archive[i + 6] = char(archive.at(i + 6) | 1);
        else if (archive.at(i + 2) == 1 && archive.at(i + 3) == 2)
            archive[i + 8] = char(archive.at(i + 8) | 1);
    }
    return archive;
}

QByteArray sharedStringFlood(int cells, int length)
{
    XlsxSheet sheet;
    sheet.row(QStringLiteral("A1"), {QStringLiteral("Naam"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    QString text;
    text.reserve(length);
    const QString words = QStringLiteral("Lorem ipsum dolor sit amet ");
    while (text.size() < length)
        text += words;
    text.truncate(length);
    constexpr int columns = 12;
    // Twelve cells fill a row from row 2 on: cell 11 lands in L2, cell 12 in A3. All share one
    // table entry, so 1000 cells of 10000 characters stand for ten million with a single copy
    // stored.
    for (int i = 0; i < cells; ++i)
        sheet.set(ExcelSupport::columnName(1 + i % columns) + QString::number(2 + i / columns), text);
    return XlsxBuilder().add(sheet).build();
}

} // namespace zv::test
