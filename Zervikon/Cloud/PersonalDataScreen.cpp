/*
 * Decides whether a text could identify a pupil, by two routes: regular expressions run on the
 * text as given, and word lookups run on its folded form. The constructor folds the project's
 * names once into three sets and the queries only read them, so later changes to the project are
 * not seen. Folded text is searched with a space added at both ends, which turns a plain substring
 * search into a whole-word search.
 */
#include "Zervikon/Cloud/PersonalDataScreen.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/RecognitionNormalized.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>

namespace zv::CloudAssessmentPayload {

namespace {

// User-perceived characters.
qsizetype graphemeCount(const QString& text)
{
    // Counting code units would overrate a letter built from several: "e" followed by a combining
    // accent counts as one here. Empty text gives 0, because toNextBoundary returns -1 at once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The fixed patterns, Unicode aware (\b, \w and \d as in ICU), tried in this order. The phone
// pattern also catches "+31" at the start of a text or after a space, and a label followed by a
// "+" ("Tel.: +31 …").
const std::array<QRegularExpression, 4>& fixedPatterns()
{
    // A function-local static, so the patterns are compiled on the first call and reused by later
    // ones.
    static const std::array<QRegularExpression, 4> patterns = [] {
        const auto make = [](const char* pattern) {
            QRegularExpression re(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
            re.optimize();
            return re;
        };
        return std::array<QRegularExpression, 4>{
            make(R"((?i)\b(?:naam|leerlingnaam|name|student name|student id|leerlingnummer|examennummer|ex[. ]*nr\.?|klas|class|geboortedatum|date of birth)\s*[:=])"),
            make(R"((?i)\b[\p{L}0-9._%+\-]+@[\p{L}0-9.\-]+\.[\p{L}]{2,}\b)"),
            make(R"((?i)(?:\b(?:tel(?:efoon|ephone)?[. ]*[:=]|mobiel[. ]*[:=])\s*\+?\s*\d|\b\+31[ .-]*\s*\d|(?<![\w+])\+31[ .-]*\s*\d))"),
            make(R"((?i)\b(?:adres|address|postcode|postal code|zip code)\s*[:=])"),
        };
    }();
    return patterns;
}

bool isParticle(const QString& word)
{
    // These words pass the three-character test of the constructor, yet as name parts they would
    // flag ordinary sentences. A particle such as "de" needs no entry, because the length test
    // already drops it.
    static const QSet<QString> particles{QStringLiteral("van"), QStringLiteral("der"), QStringLiteral("den"),
                                         QStringLiteral("ter"), QStringLiteral("ten"), QStringLiteral("het"),
                                         QStringLiteral("and")};
    return particles.contains(word);
}

// With both sides padded, "jan" is found in " jan de wit " but not in " januari ".
QString padded(const QString& folded) { return u' ' + folded + u' '; }

} // namespace

PersonalDataScreen::PersonalDataScreen(const Project& project)
{
    for (const Student& student : project.students) {
        const QString folded = Recognition::normalized(student.name);
        // A name of one word is not kept as a full name; the loop below can still keep it as a
        // name part.
        if (graphemeCount(folded) >= 4 && folded.contains(u' '))
            fullNames_.insert(folded);
        for (const QString& word : folded.split(u' ', Qt::SkipEmptyParts))
            if (graphemeCount(word) >= 3 && !isParticle(word))
                nameParts_.insert(word);
    }
    QStringList phrases;
    for (const ScanFile& scan : project.scans)
        phrases.append(scan.name);
    if (project.className)
        phrases.append(*project.className);
    if (project.workbookName)
        phrases.append(*project.workbookName);
    for (const QString& phrase : phrases) {
        const QString folded = Recognition::normalized(phrase);
        if (graphemeCount(folded) >= 3)
            identifyingPhrases_.insert(folded);
    }
}

bool PersonalDataScreen::paddedHasFullName(const QString& paddedText) const
{
    for (const QString& name : fullNames_)
        if (paddedText.contains(padded(name)))
            return true;
    return false;
}

bool PersonalDataScreen::hasFullName(const QString& text) const
{
    return paddedHasFullName(padded(Recognition::normalized(text)));
}

bool PersonalDataScreen::isSensitive(const QString& text) const
{
    // The patterns look for signs such as ":", "=", "@" and "+", so they get the text before it is
    // folded.
    for (const QRegularExpression& pattern : fixedPatterns())
        if (pattern.match(text).hasMatch())
            return true;
    const QString folded = Recognition::normalized(text);
    const QString paddedText = padded(folded);
    if (paddedHasFullName(paddedText))
        return true;
    for (const QString& word : folded.split(u' ', Qt::SkipEmptyParts))
        if (nameParts_.contains(word))
            return true;
    for (const QString& phrase : identifyingPhrases_)
        if (paddedText.contains(padded(phrase)))
            return true;
    return false;
}

bool PersonalDataScreen::containsPersonalData(const QList<PDFTextBox>& boxes) const
{
    return std::any_of(boxes.cbegin(), boxes.cend(), [this](const PDFTextBox& box) { return isSensitive(box.text); });
}

} // namespace zv::CloudAssessmentPayload
