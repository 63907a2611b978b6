#include "Zervikon/Spreadsheet/SheetPatch.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QRegularExpression>

namespace zv::ExcelSupport {

namespace {

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// "<name" followed by a word boundary, from `from`; -1 when there is none.
qsizetype findTag(const QString& text, QLatin1StringView tag, qsizetype from)
{
    for (qsizetype i = text.indexOf(tag, from); i >= 0; i = text.indexOf(tag, i + 1)) {
        const qsizetype after = i + tag.size();
        if (after >= text.size() || !isWordCharacter(text[after]))
            return i;
    }
    return -1;
}

// The value of the first r attribute of a start tag (preceded by a word boundary).
std::optional<QString> referenceAttribute(QStringView tag)
{
    for (qsizetype i = tag.indexOf(u"r=\""); i >= 0; i = tag.indexOf(u"r=\"", i + 1)) {
        if (i > 0 && isWordCharacter(tag[i - 1]))
            continue;
        const qsizetype close = tag.indexOf(u'"', i + 3);
        if (close < 0)
            return std::nullopt;
        return tag.mid(i + 3, close - i - 3).toString();
    }
    return std::nullopt;
}

// Column letters A-Z as base-26 digits, stopping at the first other character; unbounded.
qint64 letterColumn(QStringView reference)
{
    qint64 n = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        n = n * 26 + (c.unicode() - u'A' + 1);
        if (n > (qint64(1) << 40))
            break;
    }
    return n;
}

QString escaped(const QString& text)
{
    QString out = text;
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    return out;
}

const QRegularExpression& dimensionPattern()
{
    static const QRegularExpression p(QStringLiteral(R"re(<dimension\b[^>]*\bref="([^"]+)")re"),
                                      QRegularExpression::DotMatchesEverythingOption);
    return p;
}

// The row text with the cell written; throws invalid.
QString patchedRow(const QString& row, const QString& reference, const QString& content, bool string)
{
    // Every cell element with its r attribute; the first whose reference matches is the cell.
    static const QRegularExpression cellSearch(QStringLiteral(R"re(<c\b(?=[^>]*\br="([^"]*)")[^>]*?(?:/>|>.*?</c>))re"),
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression typeAttribute(QStringLiteral(R"(\s+t="[^"]*")"));
    static const QRegularExpression cellScan(QStringLiteral(R"(<c\b[^>]*\br="([A-Z]+)[0-9]+")"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QString type = string ? QStringLiteral(" t=\"inlineStr\"") : QString();
    QString out = row;
    QRegularExpressionMatch found;
    for (auto it = cellSearch.globalMatch(row); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        if (m.capturedView(1) == reference) {
            found = std::move(m);
            break;
        }
    }
    if (found.hasMatch()) {
        const QString matched = found.captured();
        if (matched.contains(QLatin1String("<f")))
            throw WorkbookError::invalid(QStringLiteral("Cel ") + reference +
                                         QStringLiteral(" bevat een formule en wordt niet overschreven."));
        const qsizetype close = matched.indexOf(u'>');
        if (close < 0)
            throw WorkbookError::invalid(QStringLiteral("Cel ") + reference + QStringLiteral(" is ongeldig."));
        QString opening = matched.left(close);
        if (opening.endsWith(u'/'))
            opening.chop(1);
        opening.remove(typeAttribute);
        out.replace(found.capturedStart(), found.capturedLength(), opening + type + u'>' + content + QLatin1String("</c>"));
        return out;
    }
    const qint64 wanted = letterColumn(reference);
    qsizetype insertion = -1;
    for (auto it = cellScan.globalMatch(row); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (letterColumn(m.capturedView(1)) > wanted) {
            insertion = m.capturedStart();
            break;
        }
    }
    if (insertion < 0)
        insertion = row.indexOf(QLatin1String("</row>"));
    if (insertion < 0)
        throw WorkbookError::invalid(QStringLiteral("Cel ") + reference + QStringLiteral(" kon niet worden toegevoegd."));
    out.insert(insertion, QStringLiteral("<c r=\"") + reference + u'"' + type + u'>' + content + QLatin1String("</c>"));
    return out;
}


} // namespace

bool isStorableText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i; // U+10000 and up
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        if (c == 0x9 || c == 0xA || c == 0xD)
            continue;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

WorksheetPatch::WorksheetPatch(QString xml) : source_(std::move(xml)) { index(); }

void WorksheetPatch::index()
{
    rows_.clear();
    firstRow_.clear();
    edited_.clear();
    added_.clear();
    sheetDataEnd_ = source_.indexOf(QLatin1String("</sheetData>"));
    const QLatin1StringView rowTag("<row");
    for (qsizetype i = findTag(source_, rowTag, 0); i >= 0;) {
        const qsizetype tagEnd = source_.indexOf(u'>', i);
        if (tagEnd < 0)
            break;
        Row row;
        row.start = i;
        const QStringView tag = QStringView(source_).mid(i, tagEnd - i);
        const auto key = referenceAttribute(tag);
        row.key = key.value_or(QString());
        if (key && !key->isEmpty() &&
            std::all_of(key->cbegin(), key->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            row.number = key->size() > 12 ? std::numeric_limits<qint64>::max() : key->toLongLong();
        const qsizetype next = findTag(source_, rowTag, tagEnd);
        if (source_[tagEnd - 1] == u'/') {
            row.end = tagEnd + 1;
            row.searchable = key.has_value();
        } else {
            const qsizetype close = source_.indexOf(QLatin1String("</row>"), tagEnd);
            if (close >= 0 && (next < 0 || close < next)) {
                row.end = close + 6;
                row.searchable = key.has_value();
            } else {
                row.end = tagEnd + 1; // left as it is: no complete element
            }
        }
        if (row.searchable && !firstRow_.contains(row.key))
            firstRow_.insert(row.key, int(rows_.size()));
        rows_.append(row);
        i = next;
    }
    headEnd_ = rows_.isEmpty() ? (sheetDataEnd_ >= 0 ? sheetDataEnd_ : source_.size()) : rows_.first().start;
    head_ = source_.left(headEnd_);
}

QString* WorksheetPatch::findRow(const QString& key, QString& scratch, int& originalIndex, NewRow*& added)
{
    originalIndex = -1;
    added = nullptr;
    if (const auto it = firstRow_.constFind(key); it != firstRow_.constEnd()) {
        originalIndex = *it;
        if (auto e = edited_.find(*it); e != edited_.end())
            return &*e;
        const Row& r = rows_.at(*it);
        scratch = source_.mid(r.start, r.end - r.start);
        return &scratch;
    }
    for (auto& [offset, list] : added_)
        for (NewRow& n : list)
            if (n.key == key) {
                added = &n;
                return &n.text;
            }
    return nullptr;
}

void WorksheetPatch::setCell(const QString& reference, const QString& value, bool string)
{
    qsizetype letters = 0;
    while (letters < reference.size()) {
        const char32_t c = reference[letters].isHighSurrogate() && letters + 1 < reference.size()
                               ? QChar::surrogateToUcs4(reference[letters], reference[letters + 1])
                               : reference[letters].unicode();
        if (!QChar::isLetter(c))
            break;
        letters += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    const QStringView rowPart = QStringView(reference).mid(letters);
    const auto rowNumber = rowPart.isEmpty() ? std::nullopt : decimalInteger(rowPart);
    if (!rowNumber)
        throw WorkbookError::invalid(QStringLiteral("Ongeldige Excel-cel."));
    if (string && !isStorableText(value))
        throw WorkbookError::invalid(QStringLiteral("Cel ") + reference +
                                     QStringLiteral(" krijgt tekens die Excel niet kan opslaan."));
    const QString key = QString::number(*rowNumber);

    QString scratch;
    int original = -1;
    NewRow* added = nullptr;
    QString* current = findRow(key, scratch, original, added);
    QString rowText;
    qsizetype insertAt = -1;
    int insertBefore = -1; // index inside the list of rows added at insertAt
    if (current) {
        rowText = *current;
        if (rowText.endsWith(QLatin1String("/>"))) {
            rowText.chop(2);
            rowText += QLatin1String("></row>");
        }
    } else {
        if (sheetDataEnd_ < 0)
            throw WorkbookError::invalid(QStringLiteral("Het Excel-werkblad bevat geen celgegevens."));
        // The first row in text order, added ones included, whose number is greater.
        const auto scanAdded = [&](qsizetype offset) {
            const auto it = added_.find(offset);
            if (it == added_.end())
                return false;
            for (qsizetype k = 0; k < it->second.size(); ++k)
                if (it->second.at(k).number > *rowNumber) {
                    insertAt = offset;
                    insertBefore = int(k);
                    return true;
                }
            return false;
        };
        bool placed = false;
        bool passedEnd = false;
        for (const Row& r : std::as_const(rows_)) {
            if (!passedEnd && r.start > sheetDataEnd_) {
                passedEnd = true;
                if ((placed = scanAdded(sheetDataEnd_)))
                    break;
            }
            if ((placed = scanAdded(r.start)))
                break;
            if (r.number >= 0 && r.number > *rowNumber) {
                insertAt = r.start;
                insertBefore = -1; // after the rows added there before
                placed = true;
                break;
            }
        }
        if (!placed && !passedEnd)
            placed = scanAdded(sheetDataEnd_);
        if (!placed) {
            insertAt = sheetDataEnd_;
            insertBefore = -1;
        }
        rowText = QStringLiteral("<row r=\"") + key + QStringLiteral("\"></row>");
    }
    const QString content = string ? QStringLiteral("<is><t xml:space=\"preserve\">") + escaped(value) + QStringLiteral("</t></is>")
                                   : QStringLiteral("<v>") + value + QStringLiteral("</v>");
    rowText = patchedRow(rowText, reference, content, string);

    if (original >= 0) {
        edited_.insert(original, rowText);
    } else if (added) {
        added->text = rowText;
    } else {
        QList<NewRow>& list = added_[insertAt];
        const NewRow n{key, *rowNumber, rowText};
        if (insertBefore < 0)
            list.append(n);
        else
            list.insert(insertBefore, n);
    }
}

std::optional<QString> WorksheetPatch::dimensionReference() const
{
    QRegularExpressionMatch m = dimensionPattern().match(head_);
    if (!m.hasMatch())
        m = dimensionPattern().match(text());
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

void WorksheetPatch::replaceDimensionReference(const QString& reference)
{
    const QRegularExpressionMatch m = dimensionPattern().match(head_);
    if (m.hasMatch()) {
        head_.replace(m.capturedStart(1), m.capturedLength(1), reference);
        return;
    }
    // Not before the first row: rare enough to rebuild the index.
    QString whole = text();
    const QRegularExpressionMatch w = dimensionPattern().match(whole);
    if (!w.hasMatch())
        return;
    whole.replace(w.capturedStart(1), w.capturedLength(1), reference);
    source_ = std::move(whole);
    index();
}

void WorksheetPatch::extendDimension(int row, int column)
{
    const auto reference = dimensionReference();
    if (!reference)
        return;
    const auto range = ImportRange::parse(*reference);
    if (!range || (range->lastRow >= row && range->lastColumn >= column))
        return;
    replaceDimensionReference(ImportRange::of(range->firstRow, std::max(range->lastRow, row), range->firstColumn,
                                              std::max(range->lastColumn, column))
                                  .address());
}

QString WorksheetPatch::text() const
{
    QString out;
    out.reserve(source_.size() + 4096);
    out += head_;
    qsizetype at = headEnd_;
    const auto flushAdded = [&](qsizetype offset) {
        if (const auto it = added_.find(offset); it != added_.end())
            for (const NewRow& n : it->second)
                out += n.text;
    };
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_.at(i);
        if (sheetDataEnd_ >= at && sheetDataEnd_ < r.start) {
            out += QStringView(source_).mid(at, sheetDataEnd_ - at);
            flushAdded(sheetDataEnd_);
            at = sheetDataEnd_;
        }
        out += QStringView(source_).mid(at, r.start - at);
        flushAdded(r.start);
        if (const auto e = edited_.constFind(i); e != edited_.constEnd())
            out += *e;
        else
            out += QStringView(source_).mid(r.start, r.end - r.start);
        at = r.end;
    }
    if (sheetDataEnd_ >= at) {
        out += QStringView(source_).mid(at, sheetDataEnd_ - at);
        flushAdded(sheetDataEnd_);
        at = sheetDataEnd_;
    }
    out += QStringView(source_).mid(at);
    return out;
}

void setCell(const QString& reference, const QString& value, bool string, QString& xml)
{
    WorksheetPatch patch(xml);
    patch.setCell(reference, value, string);
    xml = patch.text();
}

void extendDimension(QString& xml, int row, int column)
{
    WorksheetPatch patch(xml);
    patch.extendDimension(row, column);
    xml = patch.text();
}

QString forcedRecalculation(const QString& workbookXml)
{
    static const QRegularExpression element(QStringLiteral(R"(<((?:[A-Za-z_][\w.-]*:)?)calcPr\b([^>]*?)(/?)>)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QList<QRegularExpression> settings{QRegularExpression(QStringLiteral(R"(\s+fullCalcOnLoad="[^"]*")")),
                                                    QRegularExpression(QStringLiteral(R"(\s+forceFullCalc="[^"]*")")),
                                                    QRegularExpression(QStringLiteral(R"(\s+calcMode="[^"]*")"))};
    QString out = workbookXml;
    const QRegularExpressionMatch m = element.match(out);
    if (m.hasMatch()) {
        QString attributes = m.captured(2);
        for (const QRegularExpression& s : settings)
            attributes.remove(s);
        out.replace(m.capturedStart(), m.capturedLength(),
                    u'<' + m.captured(1) + QStringLiteral("calcPr") + attributes +
                        QStringLiteral(" fullCalcOnLoad=\"1\" forceFullCalc=\"1\" calcMode=\"auto\"") + m.captured(3) + u'>');
        return out;
    }
    // calcPr follows definedNames and precedes these elements of the workbook part.
    static const QRegularExpression root(QStringLiteral(R"(<((?:[A-Za-z_][\w.-]*:)?)workbook\b)"));
    const QRegularExpressionMatch r = root.match(out);
    if (!r.hasMatch())
        return out;
    const QString prefix = r.captured(1);
    const QString later = QStringLiteral(
        R"(<%1(?:oleSize|customWorkbookViews|pivotCaches|smartTagPr|smartTagTypes|webPublishing|fileRecoveryPr|webPublishObjects|extLst)\b|</%1workbook\s*>)");
    const QRegularExpression follower(later.arg(QRegularExpression::escape(prefix)));
    const QRegularExpressionMatch f = follower.match(out, r.capturedEnd());
    if (!f.hasMatch())
        return out;
    out.insert(f.capturedStart(), u'<' + prefix + QStringLiteral("calcPr fullCalcOnLoad=\"1\"/>"));
    return out;
}

QByteArray saveWorkbookCopy(const QByteArray& package, const QString& sheetPath, const QString& xml)
{
    try {
        const zip::ZipReader reader(package);
        const QString workbook =
            QString::fromUtf8(reader.read(QStringLiteral("xl/workbook.xml"), maximumPartBytes));
        return zip::replaceMembers(package, {{sheetPath, xml.toUtf8()},
                                             {QStringLiteral("xl/workbook.xml"), forcedRecalculation(workbook).toUtf8()}});
    } catch (const zip::ZipError& e) {
        if (e.kind() == zip::ZipError::Kind::tooLarge)
            throw WorkbookError::tooLarge();
        throw WorkbookError::invalid(unreadablePackage);
    }
}

} // namespace zv::ExcelSupport
