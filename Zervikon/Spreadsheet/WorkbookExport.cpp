#include "Zervikon/Spreadsheet/WorkbookExport.h"

#include "Platform/Files/AtomicFile.h"
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/GeneratedWorkbook.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/ImportValues.h"
#include "Zervikon/Spreadsheet/RosterInference.h"
#include "Zervikon/Spreadsheet/SheetPatch.h"
#include "Zervikon/Spreadsheet/SummaryColumns.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace zv::ExcelSupport {

namespace {

using GeneratedAssessmentWorkbook::realText;

QString reference(int row, int column) { return columnName(column) + QString::number(row); }

bool isNotAttemptedMark(QStringView text) { return text.compare(u"N", Qt::CaseInsensitive) == 0; }

const QString duplicateNames = QStringLiteral("Leerlingnamen ontbreken of zijn dubbel; controleer de namen voor export.");

QString invalidScore(const QString& number) { return QStringLiteral("Ongeldige score bij vraag ") + number + u'.'; }

QString nonNumeric(const QString& reference)
{
    return QStringLiteral("Cel ") + reference + QStringLiteral(" bevat bestaande niet-numerieke inhoud.");
}

constexpr RTTICategory allCategories[] = {RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I};

} // namespace

// ---- Fixed template layout ----

QByteArray exportWorkbook(const QByteArray& templateData, const QList<Student>& students,
                          const QList<Question>& questions, std::optional<double> norm, bool clearUnassessedScores,
                          bool isExplicitRTTIClear, const std::function<QByteArray()>& layoutFallback)
{
    const Grid g = grid(templateData);

    QHash<QString, Question> byNumber;
    bool questionsFit = true;
    for (const Question& q : questions) {
        if (byNumber.contains(q.number))
            questionsFit = false;
        byNumber.insert(q.number, q);
    }
    QSet<QString> gridNumbers;
    for (const GridQuestion& gq : g.questions) {
        gridNumbers.insert(gq.number);
        const auto it = byNumber.constFind(gq.number);
        if (it == byNumber.constEnd() || it->maxPoints != gq.maximum)
            questionsFit = false;
    }
    if (QSet<QString>(byNumber.keyBegin(), byNumber.keyEnd()) != gridNumbers)
        questionsFit = false;
    if (!questionsFit) {
        if (layoutFallback)
            return layoutFallback();
        throw WorkbookError::invalid(QStringLiteral("Vragen of maxima komen niet overeen met het Excel-sjabloon."));
    }

    QList<Student> pupils;
    for (const Student& s : students)
        if (!isStatisticsRowName(s.name))
            pupils.append(s);
    QSet<QString> keys;
    for (const Student& s : std::as_const(pupils)) {
        const QString key = foldedKey(s.name);
        if (key.isEmpty() || keys.contains(key))
            throw WorkbookError::invalid(duplicateNames);
        keys.insert(key);
    }

    QHash<QString, int> rowOf;
    for (const int row : g.studentRows()) {
        const QString key = foldedKey(g.name(row));
        if (key.isEmpty())
            continue;
        if (rowOf.contains(key))
            throw WorkbookError::invalid(QStringLiteral("Dubbele leerlingnaam in het Excel-bestand."));
        rowOf.insert(key, row);
    }

    QList<int> freeRows;
    for (const int row : g.rowsForNewStudents()) {
        const QString r = QString::number(row);
        bool free = g.value(u'A' + r).isEmpty() && g.value(u'B' + r).isEmpty() && g.value(u'C' + r).isEmpty();
        for (const GridQuestion& gq : g.questions) {
            if (!free)
                break;
            const auto cell = g.cells.constFind(gq.column + r);
            free = g.value(gq.column + r).isEmpty() && (cell == g.cells.constEnd() || !cell->hasFormula);
        }
        if (free)
            freeRows.append(row);
    }
    const qsizetype newPupils = std::count_if(pupils.cbegin(), pupils.cend(),
                                              [&](const Student& s) { return !rowOf.contains(foldedKey(s.name)); });
    if (newPupils > freeRows.size()) {
        if (layoutFallback)
            return layoutFallback();
        throw WorkbookError::invalid(QStringLiteral("Niet genoeg lege leerlingrijen in het Excel-bestand."));
    }

    WorksheetPatch xml(g.xml.toUtf8());
    xml.setSharedStrings(g.strings);
    for (const GridQuestion& gq : g.questions) {
        const Question& q = byNumber.value(gq.number);
        const QString cell = gq.column + u'3';
        const QString current = g.value(cell);
        if (q.category) {
            const auto rtti = parseRTTICategory(*q.category);
            const QString value = rtti ? rawValueString(*rtti) : *q.category;
            if (current != value)
                xml.setCell(cell, value, true);
        } else if (isExplicitRTTIClear && parseRTTICategory(current)) {
            xml.setCell(cell, QString(), true);
        }
    }

    const auto comments = commentColumn(g, pupils, xml);
    const auto groups = rttiQuestions(questions);
    const auto rtti = rttiSummaryColumns(g, groups, comments, xml);
    QStringList reserved;
    if (comments)
        reserved << *comments;
    for (const SummaryColumn& c : rtti)
        reserved << c.column;
    const auto status = assignmentStatusColumn(g, pupils, reserved, xml);

    if (norm) {
        if (const auto cell = g.writableNormCell()) {
            if (!std::isfinite(*norm))
                throw WorkbookError::invalid(QStringLiteral("De N-term moet een eindig getal zijn."));
            xml.setCell(*cell, realText(*norm), false);
        }
    }

    qsizetype nextFree = 0;
    for (const Student& s : std::as_const(pupils)) {
        int row;
        if (const auto it = rowOf.constFind(foldedKey(s.name)); it != rowOf.constEnd()) {
            row = *it;
        } else {
            row = freeRows.at(nextFree++);
            xml.setCell(u'C' + QString::number(row), s.name, true);
        }
        const QString r = QString::number(row);
        for (const GridQuestion& gq : g.questions) {
            const QString cell = gq.column + r;
            const QString existing = trimmedText(g.value(cell));
            const auto points = s.awardedPoints(gq.number);
            const bool integer = decimalInteger(existing).has_value();
            if (!points) {
                const auto c = g.cells.constFind(cell);
                if (clearUnassessedScores && c != g.cells.constEnd() && !c->hasFormula) {
                    const auto value = decimalInteger(existing);
                    if (isNotAttemptedMark(existing) || (value && *value >= 0 && *value <= gq.maximum))
                        xml.setCell(cell, QString(), true);
                }
                continue;
            }
            if (*points < 0 || *points > gq.maximum)
                throw WorkbookError::invalid(invalidScore(gq.number));
            if (!existing.isEmpty() && !integer && !isNotAttemptedMark(existing))
                throw WorkbookError::invalid(nonNumeric(cell));
            if (s.isNotAttempted(gq.number))
                xml.setCell(cell, QStringLiteral("N"), true);
            else
                xml.setCell(cell, QString::number(*points), false);
        }
        for (auto it = rtti.cbegin(); it != rtti.cend(); ++it) {
            const QString cell = it->column + r;
            const auto c = g.cells.constFind(cell);
            if (c != g.cells.constEnd() && c->hasFormula)
                continue;
            const auto total = rttiTotal(s, groups.value(it.key()));
            if (!total) {
                if (c != g.cells.constEnd())
                    xml.setCell(cell, QString(), true);
            } else if (it->preservesOriginal) {
                xml.setCell(cell, realText(double(total->earned) / double(total->maximum)), false);
            } else {
                xml.setCell(cell, QString::number(total->earned) + u'/' + QString::number(total->maximum), true);
            }
        }
        if (comments && s.generalComment) {
            const QString cell = *comments + r;
            const auto c = g.cells.constFind(cell);
            const bool formulaKept = s.generalComment->isEmpty() && c != g.cells.constEnd() && c->hasFormula;
            if (*s.generalComment != g.value(cell) && !formulaKept) {
                validateComment(*s.generalComment);
                xml.setCell(cell, *s.generalComment, true);
            }
        }
        if (status) {
            const QString cell = *status + r;
            const QString value = s.assignmentStatusForExport().value_or(QString());
            if (g.value(cell) != value)
                xml.setCell(cell, value, true);
        }
    }
    return saveWorkbookCopy(templateData, g.path, xml);
}

// ---- Mapped export ----

QByteArray exportMappedWorkbook(const Project& project, const QByteArray& templateData, const ImportMapping& mapping)
{
    const auto layout = scoreLayout(mapping);
    if (!layout)
        return exportGeneratedWorkbook(project);
    const bool horizontal = layout->horizontal;
    if (templateData.size() > maximumImportBytes)
        throw WorkbookError::tooLarge();

    Internal::Package package(templateData);
    const PartReader rels = parsePart(package.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    const auto target = rels.relationships.constFind(mapping.sheetID);
    const auto path = target == rels.relationships.constEnd() ? std::nullopt : worksheetPath(*target);
    if (!path)
        throw WorkbookError::invalid(QStringLiteral("Het oorspronkelijke werkblad is niet gevonden."));
    QStringList strings;
    if (const auto shared = package.readOptional(QStringLiteral("xl/sharedStrings.xml")); shared && !shared->isEmpty())
        strings = parsePart(*shared).strings;
    // One pass over the worksheet indexes it for the patch and reads the block the export looks
    // at: the rows (columns for a horizontal roster) up to the last line of the mapping. Of the
    // cells beyond it only how far their texts reach is taken.
    int blockEnd = horizontal ? std::max({layout->names.lastColumn, layout->numbers.lastColumn, layout->maximums.lastColumn})
                              : std::max({layout->names.lastRow, layout->numbers.lastRow, layout->maximums.lastRow});
    if (const auto categories = ImportRange::parse(mapping.categoriesRange))
        blockEnd = std::max(blockEnd, horizontal ? categories->lastColumn : categories->lastRow);
    QHash<QString, Cell> blockCells; // by the reference as written
    SheetCells::Builder blockTexts;
    QSet<qint64> formulaCells;
    int textRows = 0, textColumns = 0;
    qint64 cellCount = 0;
    const auto reach = [&](const CellPosition& p) {
        textRows = std::max(textRows, p.row);
        textColumns = std::max(textColumns, p.column);
    };
    WorksheetPatch xml(package.read(*path), [&](const WorksheetPatch::CellView& c) {
        if (c.reference.isEmpty())
            return;
        if (++cellCount > maximumImportCells)
            throw WorkbookError::tooLarge();
        if (!c.position)
            return;
        const CellPosition p = *c.position;
        const bool sharedText = c.type == "s";
        if ((horizontal ? p.column : p.row) > blockEnd) {
            if (p.row <= textRows && p.column <= textColumns)
                return;
            if (sharedText) {
                const auto index = decimalInteger(c.text());
                if (index && *index >= 0 && *index < strings.size() && !strings.at(qsizetype(*index)).isEmpty())
                    reach(p);
            } else if (c.hasText()) {
                reach(p);
            }
            return;
        }
        Cell cell;
        cell.text = c.text();
        cell.type = QString::fromUtf8(c.type);
        cell.hasFormula = c.hasFormula;
        if (const auto style = decimalInteger(QString::fromUtf8(c.style));
            style && *style >= 0 && *style <= std::numeric_limits<int>::max())
            cell.style = int(*style);
        if (cell.hasFormula)
            formulaCells.insert(formulaKey(p.row, p.column));
        QString text = cell.text;
        if (sharedText) {
            const auto index = decimalInteger(cell.text);
            const bool valid = !cell.text.isEmpty() && index && *index >= 0 && *index < strings.size();
            text = valid ? strings.at(qsizetype(*index)) : QString();
        }
        if (!text.isEmpty()) {
            blockTexts.add(p.row, p.column, text);
            reach(p);
        }
        blockCells.insert(QString::fromUtf8(c.reference), std::move(cell));
    });
    xml.setSharedStrings(strings);
    ImportSheet sheet = ImportSheet::make(mapping.sheetID, QString(), blockTexts.take(), std::move(formulaCells));
    sheet.rowCount = textRows;
    sheet.columnCount = textColumns;

    const QList<ParsedQuestion> sheetQuestions = parseQuestions(sheet, layout->numbers, layout->maximums, std::nullopt);
    QHash<QString, QList<Question>> questionsByNumber;
    for (const Question& q : project.questions)
        questionsByNumber[q.number].append(q);
    QList<RosterEntry> roster;
    for (const RosterEntry& e : rosterEntries(sheet, layout->names, horizontal)) {
        if (e.name.isEmpty() || isStatisticsRowName(e.name) || footerHeadings().contains(heading(e.name)))
            continue;
        roster.append(e);
    }
    QHash<QString, QList<Student>> studentsByKey;
    for (const Student& s : project.students)
        studentsByKey[foldedKey(s.name)].append(s);

    // Patch only when the roster lists exactly the project's pupils, each once, and the question
    // line exactly its questions.
    QSet<QString> sheetNumbers;
    for (const ParsedQuestion& pq : sheetQuestions)
        sheetNumbers.insert(pq.question.number);
    QSet<QString> rosterKeys;
    bool rosterRepeats = false;
    for (const RosterEntry& e : std::as_const(roster)) {
        const QString key = foldedKey(e.name);
        rosterRepeats = rosterRepeats || rosterKeys.contains(key);
        rosterKeys.insert(key);
    }
    const bool agrees =
        std::all_of(questionsByNumber.cbegin(), questionsByNumber.cend(), [](const auto& l) { return l.size() == 1; }) &&
        QSet<QString>(questionsByNumber.keyBegin(), questionsByNumber.keyEnd()) == sheetNumbers &&
        std::all_of(studentsByKey.cbegin(), studentsByKey.cend(), [](const auto& l) { return l.size() == 1; }) &&
        QSet<QString>(studentsByKey.keyBegin(), studentsByKey.keyEnd()) == rosterKeys && !rosterRepeats;
    if (!agrees)
        return exportGeneratedWorkbook(project);
    // The project's one question of a sheet number, by reference into the map (a copied list
    // would detach and leave the reference dangling).
    const auto questionOf = [&](const QString& number) -> const Question& {
        return questionsByNumber.constFind(number)->first();
    };

    const auto dimensionText = xml.dimensionReference();
    const auto dimension = dimensionText ? ImportRange::parse(*dimensionText) : std::nullopt;
    const int lastRow = std::max(sheet.rowCount, dimension ? dimension->lastRow : 0);
    const int lastColumn = std::max(sheet.columnCount, dimension ? dimension->lastColumn : 0);
    int lastLine = horizontal ? lastRow : lastColumn;
    const int headerLine = horizontal ? layout->numbers.firstColumn : layout->numbers.firstRow;
    const auto address = [&](int position, int pupilLine) {
        return horizontal ? reference(position, pupilLine) : reference(pupilLine, position);
    };

    const auto groups = rttiQuestions(project.questions);
    QList<RTTICategory> inUse;
    for (const RTTICategory c : allCategories)
        if (groups.contains(c))
            inUse.append(c);

    QList<CellPosition> categoryCells;
    if (const auto range = ImportRange::parse(mapping.categoriesRange)) {
        for (int r = range->firstRow; r <= range->lastRow; ++r)
            for (int c = range->firstColumn; c <= range->lastColumn; ++c)
                categoryCells.append({r, c});
    } else if (!inUse.isEmpty()) {
        if (!horizontal) {
            if (lastRow >= maximumRow)
                throw WorkbookError::tooLarge();
            xml.setCell(reference(lastRow + 1, std::max(layout->numbers.firstColumn - 1, 1)), QStringLiteral("RTTI"), true);
            for (int c = layout->numbers.firstColumn; c <= layout->numbers.lastColumn; ++c)
                categoryCells.append({lastRow + 1, c});
        } else {
            if (lastColumn >= maximumColumn)
                throw WorkbookError::tooLarge();
            xml.setCell(reference(std::max(layout->numbers.firstRow - 1, 1), lastColumn + 1), QStringLiteral("RTTI"), true);
            for (int r = layout->numbers.firstRow; r <= layout->numbers.lastRow; ++r)
                categoryCells.append({r, lastColumn + 1});
        }
    }

    for (const ParsedQuestion& pq : sheetQuestions) {
        const Question& q = questionOf(pq.question.number);
        if (q.maxPoints != pq.question.maxPoints) {
            const QString cell = horizontal ? reference(pq.row, layout->maximums.firstColumn)
                                            : reference(layout->maximums.firstRow, pq.column);
            xml.setCell(cell, QString::number(q.maxPoints), false);
        }
        const int index = horizontal ? pq.row - layout->numbers.firstRow : pq.column - layout->numbers.firstColumn;
        if (index < 0 || index >= categoryCells.size())
            continue;
        const CellPosition cell = categoryCells.at(index);
        QString wanted;
        if (const auto c = parseRTTICategory(q.category))
            wanted = rawValueString(*c);
        else if (!project.hasExplicitQuestionCategories.value_or(false))
            continue;
        if (trimmedText(sheet.value(cell.row, cell.column)) != wanted)
            xml.setCell(reference(cell.row, cell.column), wanted, true);
    }

    // Existing summary lines: headers after the last question line and above the first pupil.
    const int lastQuestionLine = horizontal ? layout->numbers.lastRow : layout->numbers.lastColumn;
    int firstPupilLine = horizontal ? layout->names.firstColumn : layout->names.firstRow;
    if (!roster.isEmpty())
        firstPupilLine = std::min_element(roster.cbegin(), roster.cend(), [](const RosterEntry& a, const RosterEntry& b) {
                             return a.position < b.position;
                         })->position;
    const int originalLastLine = lastLine;
    // Header candidates, found once: cells of the workbook after the last question line and
    // above the first pupil.
    QList<std::pair<CellPosition, QHash<QString, Cell>::const_iterator>> headerCells;
    for (auto it = blockCells.cbegin(); it != blockCells.cend(); ++it) {
        if (it->hasFormula)
            continue;
        const auto p = ImportRange::cell(it.key());
        if (!p)
            continue;
        const int position = horizontal ? p->row : p->column;
        const int cross = horizontal ? p->column : p->row;
        if (position <= lastQuestionLine || position > originalLastLine || cross >= firstPupilLine)
            continue;
        headerCells.append({*p, it});
    }
    const auto summaryPositions = [&](const std::function<bool(const QString&)>& isHeader) {
        QList<std::pair<int, int>> found; // position, rank
        for (const auto& [p, it] : std::as_const(headerCells)) {
            const int position = horizontal ? p.row : p.column;
            if (!isHeader(trimmedText(sheet.value(p.row, p.column))))
                continue;
            QList<Cell> pupilCells;
            for (const RosterEntry& e : std::as_const(roster))
                if (const auto c = blockCells.constFind(address(position, e.position)); c != blockCells.constEnd())
                    pupilCells.append(*c);
            found.append({position, summaryHeaderRank(p.row, p.column, *it, xml.mergedRanges(), pupilCells)});
        }
        QList<int> out;
        if (found.isEmpty())
            return out;
        const int best = std::max_element(found.cbegin(), found.cend(), [](auto a, auto b) { return a.second < b.second; })->second;
        for (const auto& [position, rank] : found)
            if (rank == best && !out.contains(position))
                out.append(position);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto appendSummary = [&](const QString& title) {
        if (horizontal ? lastLine > maximumRow - 1 : lastLine > maximumColumn - 1)
            throw WorkbookError::tooLarge();
        ++lastLine;
        xml.setCell(horizontal ? reference(lastLine, headerLine) : reference(headerLine, lastLine), title, true);
        return lastLine;
    };

    struct Line {
        int index;
        bool preservesOriginal;
    };
    QMap<RTTICategory, Line> rttiLines;
    for (const RTTICategory c : std::as_const(inUse)) {
        const QList<int> positions = summaryPositions([c](const QString& t) { return isRTTIHeader(t, c); });
        if (positions.size() > 1)
            return exportGeneratedWorkbook(project);
        if (positions.size() == 1)
            rttiLines.insert(c, {positions.first(), true});
        else
            rttiLines.insert(c, {appendSummary(QStringLiteral("RTTI ") + rawValueString(c)), false});
    }
    std::optional<int> commentLine;
    if (std::any_of(project.students.cbegin(), project.students.cend(), [](const Student& s) { return s.generalComment.has_value(); })) {
        static const QSet<QString> words{QStringLiteral("opmerkingen"), QStringLiteral("opmerking"), QStringLiteral("remarks"),
                                         QStringLiteral("remark"),      QStringLiteral("comments"),  QStringLiteral("comment")};
        const QList<int> positions = summaryPositions([](const QString& t) { return words.contains(heading(t)); });
        if (positions.size() > 1)
            return exportGeneratedWorkbook(project);
        commentLine = positions.size() == 1 ? positions.first() : appendSummary(QStringLiteral("Opmerkingen"));
    }
    std::optional<int> statusLine;
    {
        QList<int> positions = summaryPositions(isStatusHeader);
        positions.erase(std::remove_if(positions.begin(), positions.end(),
                                       [&](int position) {
                                           return std::any_of(roster.cbegin(), roster.cend(), [&](const RosterEntry& e) {
                                               const auto c = blockCells.constFind(address(position, e.position));
                                               return c != blockCells.constEnd() && c->hasFormula;
                                           });
                                       }),
                        positions.end());
        if (positions.size() == 1)
            statusLine = positions.first();
        else if (std::any_of(project.students.cbegin(), project.students.cend(), [](const Student& s) { return s.pages.isEmpty(); }))
            statusLine = appendSummary(QStringLiteral("Toewijzingsstatus"));
    }

    for (const RosterEntry& entry : std::as_const(roster)) {
        const auto found = studentsByKey.constFind(foldedKey(entry.name));
        if (found == studentsByKey.constEnd())
            continue;
        const Student& s = found->first();
        for (const ParsedQuestion& pq : sheetQuestions) {
            const Question& q = questionOf(pq.question.number);
            const int row = horizontal ? pq.row : entry.position;
            const int column = horizontal ? entry.position : pq.column;
            const QString cell = reference(row, column);
            const QString current = trimmedText(sheet.value(row, column));
            const auto points = s.awardedPoints(q.number);
            if (!points) {
                if (project.clearUnassessedWorkbookScores.value_or(false) && !current.isEmpty() && !sheet.hasFormula(row, column) &&
                    (ExcelSupport::points(current) || isNotAttemptedMark(current)))
                    xml.setCell(cell, QString(), true);
                continue;
            }
            if (*points < 0 || *points > q.maxPoints)
                throw WorkbookError::invalid(invalidScore(q.number));
            if (!current.isEmpty() && !ExcelSupport::points(current) && !isNotAttemptedMark(current))
                throw WorkbookError::invalid(nonNumeric(cell));
            const bool notAttempted = s.isNotAttempted(q.number);
            const QString wanted = notAttempted ? QStringLiteral("N") : QString::number(*points);
            if (wanted != current)
                xml.setCell(cell, wanted, notAttempted);
        }
        for (auto it = rttiLines.cbegin(); it != rttiLines.cend(); ++it) {
            const QString cell = address(it->index, entry.position);
            const auto c = blockCells.constFind(cell);
            if (c != blockCells.constEnd() && c->hasFormula)
                continue;
            const auto total = rttiTotal(s, groups.value(it.key()));
            if (!total) {
                if (c != blockCells.constEnd())
                    xml.setCell(cell, QString(), true);
            } else if (it->preservesOriginal) {
                xml.setCell(cell, realText(double(total->earned) / double(total->maximum)), false);
            } else {
                xml.setCell(cell, QString::number(total->earned) + u'/' + QString::number(total->maximum), true);
            }
        }
        if (commentLine && s.generalComment) {
            validateComment(*s.generalComment);
            xml.setCell(address(*commentLine, entry.position), *s.generalComment, true);
        }
        if (statusLine) {
            const QString cell = address(*statusLine, entry.position);
            const auto position = ImportRange::cell(cell);
            const QString wanted = s.assignmentStatusForExport().value_or(QString());
            if (trimmedText(sheet.value(position->row, position->column)) != wanted)
                xml.setCell(cell, wanted, true);
        }
    }

    int categoryRow = 1, categoryColumn = 1;
    for (const CellPosition& c : std::as_const(categoryCells)) {
        categoryRow = std::max(categoryRow, c.row);
        categoryColumn = std::max(categoryColumn, c.column);
    }
    if (horizontal)
        xml.extendDimension(std::max(lastLine, categoryRow), std::max(lastColumn, categoryColumn));
    else
        xml.extendDimension(std::max(lastRow, categoryRow), std::max(lastLine, categoryColumn));
    return saveWorkbookCopy(templateData, *path, xml);
}

// ---- Entry ----

std::optional<ImportResult> recoverWorkbookLayout(const Project& project, const QByteArray& workbook)
{
    if (!project.workbookName || QFileInfo(*project.workbookName).suffix().toLower() != u"xlsx")
        return std::nullopt;
    try {
        const ImportWorkbook inspected = inspectImport(workbook, *project.workbookName);
        QStringList keys, numbers;
        for (const Student& s : project.students)
            keys << foldedKey(s.name);
        for (const Question& q : project.questions)
            numbers << q.number;
        std::optional<ImportResult> qualified;
        int count = 0;
        for (const ImportSheet& sheet : inspected.sheets) {
            std::optional<ImportMapping> mapping = project.workbookImportMapping;
            if (!mapping) {
                if (const auto s = inspected.suggestionFor(sheet.id))
                    mapping = s->mapping;
                else
                    continue;
            }
            if (mapping->sheetID != sheet.id)
                continue;
            ImportResult result;
            try {
                result = inspected.parse(*mapping);
            } catch (const WorkbookError&) {
                continue;
            }
            if (!result.templateData)
                continue;
            QStringList resultKeys, resultNumbers;
            for (const Student& s : std::as_const(result.students))
                resultKeys << foldedKey(s.name);
            for (const Question& q : std::as_const(result.questions))
                resultNumbers << q.number;
            if (resultKeys != keys || resultNumbers != numbers)
                continue;
            ++count;
            qualified = std::move(result);
        }
        if (count == 1)
            return qualified;
    } catch (const WorkbookError&) {
    }
    return std::nullopt;
}

QByteArray exportWorkbook(const Project& project)
{
    if (!project.workbook || project.workbook->isEmpty())
        return exportGeneratedWorkbook(project);
    const QByteArray& stored = *project.workbook;
    std::optional<ImportMapping> mapping;
    if (project.useGeneratedWorkbookForExport.value_or(false)) {
        const auto recovered = recoverWorkbookLayout(project, stored);
        if (!recovered)
            return exportGeneratedWorkbook(project);
        mapping = recovered->exportMapping;
    } else {
        mapping = project.workbookImportMapping;
    }
    try {
        if (mapping)
            return exportMappedWorkbook(project, stored, *mapping);
        return exportWorkbook(stored, project.students, project.questions, project.provisionalNorm,
                              project.clearUnassessedWorkbookScores.value_or(false),
                              project.hasExplicitQuestionCategories.value_or(false),
                              [&] { return exportGeneratedWorkbook(project); });
    } catch (const WorkbookError& e) {
        if (e.errorCase() == WorkbookError::Case::unreliableLayout)
            return exportGeneratedWorkbook(project);
        throw;
    }
}

void exportWorkbook(const Project& project, const QString& path) { files::writeAtomically(path, exportWorkbook(project)); }

} // namespace zv::ExcelSupport
