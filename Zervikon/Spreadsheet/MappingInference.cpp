/*
 * Proposes the name, question, maximum and category ranges of one sheet. inferMapping walks the
 * first rows, collects candidates from their headings, and turns to searches without headings only
 * where those gave nothing. Categories come last, because inferredCategories must avoid the ranges
 * already chosen. Doubts met on the way are gathered in flags, and a proposal without doubts must
 * still pass a trial run of importValues to get high confidence.
 */
#include "Zervikon/Spreadsheet/MappingInference.h"

#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportValues.h"
#include "Zervikon/Spreadsheet/QuestionInference.h"
#include "Zervikon/Spreadsheet/RosterInference.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <algorithm>

namespace zv::ExcelSupport {

namespace {

// Counts rows present in sheet.cells, not row numbers, so a heading far down a sparse sheet can
// still fall within the window.
constexpr int headerWindow = 60;

bool isCategoryHeader(const QString& text)
{
    static const QSet<QString> words{QStringLiteral("rtti"), QStringLiteral("rtti categorie"),
                                     QStringLiteral("categorie"), QStringLiteral("category")};
    return words.contains(heading(text));
}

// Expects texts already passed through heading(). The map is ordered by column, so the result runs
// from left to right.
QList<int> columnsWhere(const QMap<int, QString>& headings, const QSet<QString>& vocabulary)
{
    QList<int> out;
    for (auto it = headings.cbegin(); it != headings.cend(); ++it)
        if (vocabulary.contains(*it))
            out << it.key();
    return out;
}

} // namespace

// Tests each line up to two places outside the numbers and maxima, and those in between, over the
// same span as the questions. A line qualifies only if all its filled cells are RTTI categories.
std::optional<ImportRange> inferredCategories(const ImportSheet& sheet, const ImportRange& numbers,
                                              const ImportRange& maximums, const std::optional<ImportRange>& names)
{
    bool horizontal;
    if (numbers.isSingleRow()) {
        // A single number cell is both a row and a column, so the maximum decides: number in B5
        // with maximum in C5 is vertical, with maximum in B6 horizontal.
        horizontal = numbers.columnCount() > 1 || !(maximums.isSingleRow() && maximums.firstRow == numbers.firstRow);
    } else if (numbers.isSingleColumn()) {
        horizontal = false;
    } else {
        return std::nullopt;
    }
    const int line = horizontal ? numbers.firstRow : numbers.firstColumn;
    const int maxima = horizontal ? maximums.firstRow : maximums.firstColumn;
    const int limit = horizontal ? sheet.rowCount : sheet.columnCount;
    // With numbers in row 4 and maxima in row 2 this gives rows 1 to 6, if the sheet has that
    // many; rows 2 and 4 then drop out through the overlap test.
    const int from = std::max(std::min(line, maxima) - 2, 1);
    const int to = std::min(std::max(line, maxima) + 2, limit);
    struct Candidate {
        ImportRange range;
        bool header;
        int kept;
    };
    QList<Candidate> candidates;
    for (int k = from; k <= to; ++k) {
        const ImportRange range = horizontal ? ImportRange::of(k, k, numbers.firstColumn, numbers.lastColumn)
                                             : ImportRange::of(numbers.firstRow, numbers.lastRow, k, k);
        if (range.overlaps(numbers) || range.overlaps(maximums) || (names && range.overlaps(*names)))
            continue;
        // The heading is expected in the cell just before the line: to the left of a row, or above
        // a column.
        const QString headerText = horizontal ? sheet.value(k, numbers.firstColumn - 1) : sheet.value(numbers.firstRow - 1, k);
        const bool header = isCategoryHeader(trimmedText(headerText));
        int kept = 0;
        bool allCategories = true;
        for (int r = range.firstRow; r <= range.lastRow; ++r)
            for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
                const QString t = trimmedText(sheet.value(r, c));
                if (t.isEmpty())
                    continue;
                ++kept;
                if (!parseRTTICategory(t))
                    allCategories = false;
            }
        if (kept == 0 || !allCategories)
            continue;
        // Without a heading a line needs at least two categories, and a row must also lie above
        // the question numbers. With a heading one category is enough, on either side.
        if (header || (kept >= 2 && !(horizontal && k >= line)))
            candidates.append({range, header, kept});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // A heading outranks any count: a headed line with one category comes before an unheaded one
    // with six.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.header != b.header)
            return a.header;
        return a.kept > b.kept;
    });
    const Candidate& best = candidates.first();
    // Two equally good lines give no answer rather than an arbitrary one.
    for (qsizetype i = 1; i < candidates.size(); ++i)
        if (candidates[i].header == best.header && candidates[i].kept == best.kept)
            return std::nullopt;
    return best.range;
}

std::optional<ImportSuggestion> inferMapping(const ImportSheet& sheet)
{
    QList<int> window;
    for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend() && window.size() < headerWindow; ++it)
        window << it.key();

    QList<ImportRange> nameCandidates;
    QList<QuestionRanges> questionCandidates;
    // Once set, these stay set: a heading in one row that led nowhere keeps the proposal at
    // review, even when a later row yields good ranges.
    bool review = false, nameHeaderSeen = false, questionCue = false;
    for (const int r : std::as_const(window)) {
        const SheetCells::Row row = sheet.cells.value(r);
        QMap<int, QString> headings;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            headings.insert(it.key(), heading(*it));
        const qsizetype namesBefore = nameCandidates.size();
        const QList<int> nameColumns = columnsWhere(headings, nameHeaders());
        // Each heading is tried both as the top of a column and as the start of a row. If both
        // succeed there are two candidates, which forces review.
        for (const int c : nameColumns) {
            if (auto names = inferredNames(sheet, r, c, c))
                nameCandidates.append(*names);
            if (auto names = inferredHorizontalNames(sheet, r, c))
                nameCandidates.append(*names);
        }
        const QList<int> firstNames = columnsWhere(headings, firstNameHeaders());
        const QList<int> surnames = columnsWhere(headings, surnameHeaders());
        // Separate first name and surname columns join into one range when adjacent, or when the
        // single column between them has a particle heading: B and D qualify only with such a
        // heading in C.
        if (firstNames.size() == 1 && surnames.size() == 1) {
            const int lo = std::min(firstNames.first(), surnames.first());
            const int hi = std::max(firstNames.first(), surnames.first());
            const bool apart = hi - lo == 1 || (hi - lo == 2 && nameParticleHeaders().contains(headings.value(lo + 1)));
            if (apart)
                if (auto names = inferredNames(sheet, r, lo, hi))
                    nameCandidates.append(*names);
        }
        if (!nameColumns.isEmpty() || !firstNames.isEmpty() || !surnames.isEmpty()) {
            nameHeaderSeen = true;
            if (nameCandidates.size() == namesBefore)
                review = true;
        }
        const QList<int> questionColumns = columnsWhere(headings, questionHeaders());
        const QList<int> maximumColumns = columnsWhere(headings, maximumHeaders());
        if (!questionColumns.isEmpty() || !maximumColumns.isEmpty() ||
            std::any_of(row.cbegin(), row.cend(), [](const QString& t) { return isExplicitQuestionLabel(t); }))
            questionCue = true;
        const qsizetype questionsBefore = questionCandidates.size();
        if (questionColumns.size() == 1 && maximumColumns.size() == 1)
            if (auto q = verticalQuestions(sheet, r, questionColumns.first(), maximumColumns.first()))
                questionCandidates.append(*q);
        // The maxima are in row r, and the labels may be up to two rows above or below. Two
        // maximum headings in one row can lead to the same ranges; the contains test keeps that
        // from counting as two candidates.
        for (const int x : maximumColumns)
            for (const int label : {r - 2, r - 1, r + 1, r + 2}) {
                if (label < 1)
                    continue;
                if (auto q = horizontalQuestions(sheet, label, r, x); q && !questionCandidates.contains(*q))
                    questionCandidates.append(*q);
            }
        if (questionCandidates.size() == questionsBefore) {
            // all_of is true for an empty list, so a row without maximum headings raises no doubt
            // here. A row with only "punten" does not either, but it has set questionCue, which
            // still forces review if no questions turn up at all.
            const bool weakMaximumOnly = std::all_of(maximumColumns.cbegin(), maximumColumns.cend(), [&](int x) {
                const QString h = headings.value(x);
                return h == u"punten" || h == u"points" || h == u"pts";
            });
            if (!questionColumns.isEmpty() || !weakMaximumOnly)
                review = true;
        }
    }

    std::optional<QuestionRanges> questions;
    bool questionsUnreliable = false;
    // Candidates found through headings go before the structural search, and the first in row
    // order is taken; others only lower the confidence.
    if (!questionCandidates.isEmpty()) {
        questions = questionCandidates.first();
    } else if (const auto structural = structuralQuestions(sheet, window)) {
        questions = structural->ranges;
        questionsUnreliable = !structural->reliable;
    }
    std::optional<ImportRange> names;
    bool namesUnreliable = false;
    if (!nameCandidates.isEmpty()) {
        names = nameCandidates.first();
    } else if (const auto fallback = fallbackNames(sheet, questions)) {
        names = fallback->range;
        namesUnreliable = !fallback->reliable;
    } else if (!questions) {
        return std::nullopt;
    }
    std::optional<ImportRange> categories;
    if (questions)
        categories = inferredCategories(sheet, questions->numbers, questions->maximums, names);

    ImportSuggestion s;
    s.mapping.sheetID = sheet.id;
    s.mapping.namesRange = names ? names->address() : QString();
    s.mapping.questionsRange = questions ? questions->numbers.address() : QString();
    s.mapping.maximumsRange = questions ? questions->maximums.address() : QString();
    s.mapping.categoriesRange = categories ? categories->address() : QString();
    const bool needsReview = review || nameCandidates.size() > 1 || questionCandidates.size() > 1 || namesUnreliable ||
                             questionsUnreliable || (nameHeaderSeen && !names) || (questionCue && !questions);
    s.confidence = ImportConfidence::review;
    if (!needsReview) {
        // Runs the real import checks without scores. If they throw, or a name read does not look
        // like one, the proposal is still returned, but for review.
        try {
            const ImportResult trial = importValues(sheet, s.mapping, false);
            if (std::all_of(trial.students.cbegin(), trial.students.cend(),
                            [](const Student& st) { return isLikelyName(st.name); }))
                s.confidence = ImportConfidence::high;
        } catch (const WorkbookError&) {
        }
    }
    return s;
}

} // namespace zv::ExcelSupport
