/*
 * Reads typed, pasted and saved text into draft rows, turns rows back into saved-list entries, and
 * works out which rows still have an issue. Pasted text is cut into lines, and a question line is
 * cut further into number, maximum and category. Checking rests on comparison keys built from the
 * cleaned label, so two rows are duplicates when their keys match, even if their texts differ.
 * Rows keep the maximum as typed text, and it is read as a number only when a row is checked or
 * saved.
 */
#include "Zervikon/Lists/ManualAssessmentDraftRow.h"

#include "Platform/Text/DecimalInteger.h"
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Model/RecognitionNormalized.h"

#include <QJsonObject>
#include <QSet>

namespace zv {

namespace {

const QString studentsKey = QStringLiteral("students");
const QString questionsKey = QStringLiteral("questions");

// An absent or unreadable category comes back unchanged. Only the constructor runs this, so text
// assigned to the field afterwards is kept as given.
std::optional<QString> normalizedCategory(std::optional<QString> category)
{
    if (const auto c = parseRTTICategory(category))
        return rawValueString(*c);
    return category;
}

bool isLineBreak(char16_t c)
{
    // Covers line feed, vertical tab, form feed, carriage return, next line, and the line and
    // paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Text of nothing but blanks moves b up to e, which gives an empty string.
QString trimmedHorizontally(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isHorizontalSpace(s[b]))
        ++b;
    while (e > b && isHorizontalSpace(s[e - 1]))
        --e;
    return s.sliced(b, e - b).toString();
}

bool containsLetter(const QString& text)
{
    // Goes by code points, because the two halves of a surrogate pair would each fail the letter
    // test.
    for (const uint c : text.toUcs4())
        if (QChar::isLetter(c))
            return true;
    return false;
}

// Case and diacritics folded, nothing else changed.
QString folded(const QString& text)
{
    // Decomposing first splits "É" into a letter and a combining mark, so the loop below can drop
    // the mark and keep "e". Case folding can yield composed characters again, hence the second
    // decomposition.
    const QString decomposed = text.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(
        QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.normalized(QString::NormalizationForm_C);
}

ManualAssessmentDraftRow questionRow(const QString& line)
{
    QStringList fields;
    // A tab wins over a semicolon, and a semicolon over spaces. Splitting on either of the first
    // two keeps empty fields, so "3", tab, nothing gives number 3 with an empty maximum.
    if (line.contains(u'\t'))
        fields = line.split(u'\t');
    else if (line.contains(u';'))
        fields = line.split(u';');
    else
        fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (fields.size() == 2)
        return {std::nullopt, trimmedHorizontally(fields[0]), trimmedHorizontally(fields[1])};
    // Three fields count only if the last reads as a category, as in "2b 4 T1". Otherwise the
    // whole line becomes the value, so no pasted text is lost, and the empty maximum shows up as
    // an issue.
    if (fields.size() == 3)
        if (const auto category = parseRTTICategory(fields[2]))
            return {std::nullopt, trimmedHorizontally(fields[0]), trimmedHorizontally(fields[1]),
                    rawValueString(*category)};
    return {std::nullopt, line.trimmed()};
}

} // namespace

QJsonValue encodeEntryKind(ManualAssessmentEntryKind kind)
{
    return QJsonObject{{kind == ManualAssessmentEntryKind::students ? studentsKey : questionsKey, QJsonObject()}};
}

std::optional<ManualAssessmentEntryKind> decodeEntryKind(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const bool students = object.contains(studentsKey), questions = object.contains(questionsKey);
    // Equal means both members or neither, and both cases are refused.
    if (students == questions)
        return std::nullopt;
    if (!object.value(students ? studentsKey : questionsKey).isObject())
        return std::nullopt;
    return students ? ManualAssessmentEntryKind::students : ManualAssessmentEntryKind::questions;
}

// A row made from an existing pupil or question shares its id, which lets the row checks match it
// with its state at opening.
ManualAssessmentDraftRow::ManualAssessmentDraftRow(std::optional<QUuid> source, QString v, QString maximum,
                                                   std::optional<QString> c)
    : id(source ? *source : QUuid::createUuid()), sourceID(source), value(std::move(v)),
      maximumText(std::move(maximum)), category(normalizedCategory(std::move(c)))
{
}

ManualAssessmentDraftRow ManualAssessmentDraftRow::fromEntry(const SavedAssessmentList::Entry& entry)
{
    // A missing maximum becomes empty text, not "0", so it stays distinguishable from a real zero.
    return {std::nullopt, entry.value, entry.maximum ? QString::number(*entry.maximum) : QString(), entry.category};
}

QString ManualAssessmentDraftRow::label() const { return value.simplified(); }

std::optional<qint64> ManualAssessmentDraftRow::maximum() const
{
    // "-0" counts as 0; any other negative number is refused.
    const std::optional<qint64> n = text::decimalInteger(maximumText.trimmed());
    if (!n || *n < 0)
        return std::nullopt;
    return n;
}

SavedAssessmentList::Entry ManualAssessmentDraftRow::savedEntry(ManualAssessmentEntryKind kind) const
{
    // Any maximum or category on a pupil's row is left out of the entry.
    if (kind == ManualAssessmentEntryKind::students)
        return {label(), std::nullopt, std::nullopt};
    return {label(), maximum(), category};
}

// Keeps this list's id and kind and leaves the list itself unchanged. The kind decides which
// fields each entry receives.
SavedAssessmentList SavedAssessmentList::updating(const QString& newName, const QString& newDesignation,
                                                  const QList<ManualAssessmentDraftRow>& rows) const
{
    SavedAssessmentList list{id, kind, newName, newDesignation, {}};
    list.entries.reserve(rows.size());
    for (const auto& row : rows)
        list.entries.append(row.savedEntry(kind));
    return list;
}

QList<ManualAssessmentDraftRow> ManualAssessmentDraftRow::pasted(const QString& text, ManualAssessmentEntryKind kind)
{
    QList<ManualAssessmentDraftRow> rows;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the end so that a last line without a line break is read too. "Jan", CR,
    // LF, "Piet" is cut at 3, 4 and 9 into "Jan", an empty line and "Piet", and the empty one is
    // skipped.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineBreak(text[i].unicode()))
            continue;
        const QString line = text.sliced(start, i - start);
        start = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (kind == ManualAssessmentEntryKind::students)
            rows.append({std::nullopt, line.simplified()});
        else
            rows.append(questionRow(line));
    }
    return rows;
}

QString ManualAssessmentDraftRow::comparisonKey(const QString& label, ManualAssessmentEntryKind kind)
{
    // For questions "1A" and "1a" share a key, while "1 a" differs because inner spaces stay.
    return kind == ManualAssessmentEntryKind::students ? Recognition::normalized(label) : folded(label);
}

QHash<QUuid, ManualAssessmentDraftRow::Issue> ManualAssessmentDraftRow::issues(
    const QList<ManualAssessmentDraftRow>& rows, ManualAssessmentEntryKind kind,
    const QList<ManualAssessmentDraftRow>& existingRows)
{
    QHash<QUuid, QString> openedKeys;
    openedKeys.reserve(existingRows.size());
    for (const auto& row : existingRows)
        openedKeys.insert(row.id, row.comparisonKey(kind));
    QList<QString> keys;
    keys.reserve(rows.size());
    QHash<QString, qsizetype> counts;
    counts.reserve(rows.size());
    // Counts all keys before judging a row, since its duplicate may come later. Rows with another
    // issue count as well.
    for (const auto& row : rows) {
        keys.append(row.comparisonKey(kind));
        ++counts[keys.last()];
    }
    QHash<QUuid, Issue> result;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const QString& key = keys[i];
        if (kind == ManualAssessmentEntryKind::students) {
            // A name needs at least one letter, so "12" or "-" is treated as missing.
            if (!containsLetter(row.label())) {
                result.insert(row.id, Issue::missingName);
                continue;
            }
        } else {
            if (key.isEmpty()) {
                result.insert(row.id, Issue::missingNumber);
                continue;
            }
            if (!row.maximum()) {
                result.insert(row.id, Issue::invalidMaximum);
                continue;
            }
        }
        if (counts.value(key) > 1) {
            const auto opened = openedKeys.constFind(row.id);
            // Rows are compared with their own key at opening. If the list opened with "Jan"
            // twice, neither is marked; add a third and only that one is, as its id has no earlier
            // key.
            if (opened == openedKeys.cend() || *opened != key)
                result.insert(row.id, Issue::duplicate);
        }
    }
    return result;
}

QString ManualAssessmentDraftRow::message(Issue issue)
{
    switch (issue) {
    case Issue::missingName: return QStringLiteral("Vul een volledige naam in.");
    case Issue::missingNumber: return QStringLiteral("Vul een opgavenummer in.");
    case Issue::invalidMaximum: return QStringLiteral("Vul een geheel aantal punten in, vanaf 0.");
    case Issue::duplicate: return QStringLiteral("Deze invoer komt al voor.");
    }
    return {};
}

} // namespace zv
