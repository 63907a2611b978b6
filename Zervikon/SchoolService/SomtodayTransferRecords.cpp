/*
 * Parses, checks and converts the small values that a transfer works with: grades, page contexts
 * and page rows. Grades are held as whole tenths from 10 to 100, which makes comparison exact and
 * avoids rounding. Text helpers count visible characters and bring names to a comparable form, and
 * the context check builds on that count. The JSON readers and writers mirror each other, so a key
 * changed in one must be changed in the other.
 */
#include "Zervikon/SchoolService/SomtodayTransferRecords.h"

#include "Platform/Json/JsonObjectFields.h"
#include "Zervikon/Online/SomtodayTransferError.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace zv {

namespace {

// Limited to ASCII because parse() subtracts '0' from the code; digits of other scripts, which
// QChar::isDigit() accepts, would give wrong numbers. The low bound lets callers exclude a leading
// zero.
bool asciiDigit(QChar c, char low = '0', char high = '9') { return c >= QLatin1Char(low) && c <= QLatin1Char(high); }

// Covers the Unicode line and paragraph separators and the vertical controls as well as the usual
// newline and carriage return.
bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

// Accepts comma or point and gives nothing for any other form. "7" becomes 70, "7,5" becomes 7 *
// 10 + 5 = 75, and "10.0" becomes 100. "0,9", "7,55", "7," and "10,5" are refused, not rounded or
// clamped.
std::optional<SomtodayGrade> SomtodayGrade::parse(const QString& input)
{
    const QString text = input.trimmed();
    const auto separator = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char('.'); };
    // 1 … 9 with an optional tenth digit, or 10 with an optional ",0".
    if (text.size() == 1 && asciiDigit(text[0], '1'))
        return SomtodayGrade((text[0].unicode() - '0') * 10);
    if (text.size() == 3 && asciiDigit(text[0], '1') && separator(text[1]) && asciiDigit(text[2]))
        return SomtodayGrade((text[0].unicode() - '0') * 10 + (text[2].unicode() - '0'));
    if (text == QLatin1String("10") || (text.size() == 4 && text.startsWith(QLatin1String("10")) && separator(text[2])
                                        && text[3] == QLatin1Char('0')))
        return SomtodayGrade(100);
    return std::nullopt;
}

SomtodayGrade SomtodayGrade::fromJson(const QJsonObject& object)
{
    const json::ObjectFields fields(object);
    const double value = fields.number("tenths");
    // Fractions are tested before the range, so 75.5 is a decoding error while a whole number such
    // as 105 is an invalid selection. After both tests the cast to an integer loses nothing.
    if (value != std::floor(value))
        throw json::DecodeError("tenths", "Expected an integer");
    if (value < 10 || value > 100)
        throw SomtodayTransferError(SomtodayTransferError::Case::invalidSelection);
    return SomtodayGrade(int64_t(value));
}

QJsonObject SomtodayGrade::toJson() const { return QJsonObject{{QStringLiteral("tenths"), qint64(tenths_)}}; }

// Writes the tenth digit even when it is zero: 70 gives "7,0" and 100 gives "10,0", both of which
// parse() reads back to the same grade.
QString SomtodayGrade::text() const { return QStringLiteral("%1,%2").arg(tenths_ / 10).arg(tenths_ % 10); }

namespace SomtodayText {

// Counts graphemes, so a letter followed by a combining accent is one character although it takes
// two code units. Empty text has no next boundary and gives 0.
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Composed and decomposed accents become equal and outer spaces are dropped. Case and inner spaces
// still count as differences.
QString comparisonForm(const QString& name) { return name.trimmed().normalized(QString::NormalizationForm_C); }

} // namespace SomtodayText

// Requires each text field to be filled, at most 200 characters long and on a single line. The
// attempt is not tested, as it is an enum and cannot be empty.
bool SomtodayContext::isComplete() const
{
    for (const QString* field : {&adapterVersion, &schoolID, &schoolName, &teacherID, &teacherName, &schoolYear, &groupID,
                                 &groupName, &subjectID, &subjectName, &dossierID, &dossierName, &periodID, &testID,
                                 &testName}) {
        if (field->isEmpty() || SomtodayText::characterCount(*field) > 200)
            return false;
        // Goes through whole code points, the form isLineBreak() expects, instead of UTF-16 units.
        for (char32_t c : field->toUcs4())
            if (isLineBreak(c))
                return false;
    }
    return true;
}

// Reads the fields without applying the limits of isComplete(), so a decoded context still needs
// that check before use. The path gives decoding errors their place in the enclosing document.
SomtodayContext SomtodayContext::fromJson(const QJsonObject& object, const std::string& path)
{
    const json::ObjectFields f(object, path);
    SomtodayContext c;
    c.adapterVersion = f.string("adapterVersion");
    c.schoolID = f.string("schoolID");
    c.schoolName = f.string("schoolName");
    c.teacherID = f.string("teacherID");
    c.teacherName = f.string("teacherName");
    c.schoolYear = f.string("schoolYear");
    c.groupID = f.string("groupID");
    c.groupName = f.string("groupName");
    c.subjectID = f.string("subjectID");
    c.subjectName = f.string("subjectName");
    c.dossierID = f.string("dossierID");
    c.dossierName = f.string("dossierName");
    c.periodID = f.string("periodID");
    c.testID = f.string("testID");
    c.testName = f.string("testName");
    // The attempt is matched exactly, and an unknown word is an error instead of a default, so a
    // resit cannot pass for an original attempt.
    const QString attempt = f.string("attempt");
    if (attempt == QLatin1String("original"))
        c.attempt = Attempt::original;
    else if (attempt == QLatin1String("resit"))
        c.attempt = Attempt::resit;
    else
        throw json::DecodeError(f.pathOf("attempt"), "Unknown attempt");
    return c;
}

// Uses the same key names and the same two attempt words that fromJson() reads.
QJsonObject SomtodayContext::toJson() const
{
    return QJsonObject{{QStringLiteral("adapterVersion"), adapterVersion},
                       {QStringLiteral("schoolID"), schoolID},
                       {QStringLiteral("schoolName"), schoolName},
                       {QStringLiteral("teacherID"), teacherID},
                       {QStringLiteral("teacherName"), teacherName},
                       {QStringLiteral("schoolYear"), schoolYear},
                       {QStringLiteral("groupID"), groupID},
                       {QStringLiteral("groupName"), groupName},
                       {QStringLiteral("subjectID"), subjectID},
                       {QStringLiteral("subjectName"), subjectName},
                       {QStringLiteral("dossierID"), dossierID},
                       {QStringLiteral("dossierName"), dossierName},
                       {QStringLiteral("periodID"), periodID},
                       {QStringLiteral("testID"), testID},
                       {QStringLiteral("testName"), testName},
                       {QStringLiteral("attempt"), attempt == Attempt::original ? QStringLiteral("original")
                                                                                 : QStringLiteral("resit")}};
}

SomtodayTargetRow SomtodayTargetRow::fromJson(const QJsonObject& object, const std::string& path)
{
    const json::ObjectFields f(object, path);
    // The values are assigned by position, so their order must follow the member declarations.
    // Swapping two of the strings would still compile.
    return SomtodayTargetRow{f.string("studentID"), f.string("name"), f.string("currentValue"), f.boolean("writable")};
}

// The current value is written as the page's text, not as a grade, so blank or unparsable values
// survive the round trip.
QJsonObject SomtodayTargetRow::toJson() const
{
    return QJsonObject{{QStringLiteral("studentID"), studentID},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("currentValue"), currentValue},
                       {QStringLiteral("writable"), writable}};
}

} // namespace zv
