/*
 * Classifies worksheet texts as column headers, statistics rows, totals, question labels or pupil
 * names. A raw text is folded by heading() and then looked up for an exact match in fixed Dutch
 * and English word sets. isStatisticsHeading() expects text already in that form, while the
 * functions that take a QStringView fold or trim it themselves. The sets and the label pattern are
 * function-local statics, built at the first call and shared afterwards, so the returned
 * references stay valid.
 */
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"

#include "Zervikon/Model/RecognitionNormalized.h"
#include "Zervikon/Spreadsheet/CellText.h"

#include <QList>

namespace zv::ExcelSupport {

namespace {

// Entries go in as written, without folding, so a new word must already be in heading form, in
// lower case with single blanks like those below, or no lookup will find it.
QSet<QString> words(std::initializer_list<const char16_t*> list)
{
    QSet<QString> set;
    for (const char16_t* w : list)
        set.insert(QString::fromUtf16(w));
    return set;
}

const QSet<QString>& statisticsHeadings()
{
    static const QSet<QString> set = words({u"gem", u"gemiddeld", u"gemiddelde", u"gemiddelde score", u"average",
                                            u"average score", u"mean", u"mean score", u"statistieken", u"statistics",
                                            u"standaardafwijking", u"standard deviation"});
    return set;
}

// Written without blanks because isStatisticsHeading() removes blanks before it looks here; an
// entry with a blank could not match.
const QSet<QString>& compactStatisticsWords()
{
    static const QSet<QString> set = words({u"pwaarde", u"ritwaarde", u"pvalue", u"ritvalue"});
    return set;
}

bool isNamePunctuation(uint c) { return c == u'-' || c == 0x2019 || c == u'\'' || c == u'.'; }

} // namespace

const QSet<QString>& nameHeaders()
{
    static const QSet<QString> set =
        words({u"leerling", u"leerlingen", u"leerlingnaam", u"leerling naam", u"naam leerling", u"naam",
               u"volledige naam", u"voor en achternaam", u"student", u"student name", u"student full name", u"pupil",
               u"pupil name", u"learner", u"learner name", u"name", u"full name"});
    return set;
}

const QSet<QString>& firstNameHeaders()
{
    static const QSet<QString> set = words({u"voornaam", u"voornamen", u"first name", u"given name"});
    return set;
}

const QSet<QString>& surnameHeaders()
{
    static const QSet<QString> set = words({u"achternaam", u"familienaam", u"last name", u"surname", u"family name"});
    return set;
}

const QSet<QString>& nameParticleHeaders()
{
    static const QSet<QString> set = words({u"tussenvoegsel", u"tussenvoegsels", u"prefix"});
    return set;
}

const QSet<QString>& questionHeaders()
{
    static const QSet<QString> set =
        words({u"opgave", u"opgaven", u"opgavenummer", u"opgavenummers", u"vraag", u"vragen", u"vraagnummer",
               u"vraagnummers", u"question", u"questions", u"question number", u"question numbers", u"item",
               u"item number"});
    return set;
}

const QSet<QString>& maximumHeaders()
{
    static const QSet<QString> set =
        words({u"max", u"maximum", u"maximumscore", u"maximale score", u"maximale punten", u"maximaal aantal punten",
               u"punten", u"puntenmaximum", u"scoremaximum", u"maximumpunten", u"maximum punten", u"max punten",
               u"max score", u"max points", u"punten per opgave", u"maximum points", u"maximum score", u"points",
               u"points possible", u"possible points", u"max pts", u"pts"});
    return set;
}

const QSet<QString>& footerHeadings()
{
    static const QSet<QString> set = words({u"totaal", u"totaal aantal punten", u"total", u"total points"});
    return set;
}

const QRegularExpression& questionLabelPattern()
{
    // "Vraag 3b." captures "3" and "b", and a bare "12" captures "12" and an empty letter. A full
    // word needs white space before the digits, but q or v does not: "q2a" and "v. 4" match,
    // "opgave3" does not.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:(?:opgave|vraag|question|item)\s+|[qv]\.?\s*)?(\d+)\s*([a-z]?)\.?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString heading(QStringView text)
{
    // The limit counts the trimmed text, so surrounding blanks do not push a short header over it.
    const QStringView trimmed = text.trimmed();
    // No word list holds a phrase this long: a longer text keeps the heading of its first part and
    // a last word no list holds, so a long remark costs no more than a header.
    if (trimmed.size() > maximumHeadingLength)
        return Recognition::normalized(trimmed.first(maximumHeadingLength)) + QStringLiteral(" \u2026");
    return Recognition::normalized(trimmed);
}

bool isStatisticsRowName(QStringView name) { return isStatisticsHeading(heading(name)); }

bool isStatisticsHeading(const QString& h)
{
    if (statisticsHeadings().contains(h))
        return true;
    // Makes "p waarde" equal to "pwaarde". The main set is tried first with blanks kept, since
    // entries such as "average score" contain one.
    QString compact = h;
    compact.remove(u' ');
    return compactStatisticsWords().contains(compact);
}

bool isLikelyName(QStringView text)
{
    // A person's name is far shorter.
    if (text.size() > maximumHeadingLength)
        return false;
    const QString h = heading(text);
    if (isStatisticsHeading(h))
        return false;
    // Totals and titles can have two words, as in "total points" or "full name", and would pass
    // the word count below.
    if (footerHeadings().contains(h) || nameHeaders().contains(h))
        return false;
    int pieces = 0;
    bool inPiece = false;
    // Code points rather than UTF-16 units, so a letter stored as a surrogate pair is tested as
    // one letter.
    for (const uint c : text.toUcs4()) {
        if (QChar::isMark(c))
            continue; // part of the character before it
        const bool space = QChar::isSpace(c) || isLineBreak(c);
        if (!space && !QChar::isLetter(c) && !isNamePunctuation(c))
            return false;
        // Counts the steps from blank to non-blank: "Jan de Vries" gives 3, while "Anne-Marie"
        // gives 1 and is refused, because a hyphen does not end a piece.
        if (!space && !inPiece)
            ++pieces;
        inPiece = !space;
    }
    return pieces >= 2;
}

bool isExplicitQuestionLabel(QStringView text)
{
    const QString t = trimmedText(text);
    // The pattern also accepts bare digits, so "3" has to be turned away here. The empty test
    // comes first because first() needs an element.
    if (t.isEmpty() || !QChar::isLetter(t.toUcs4().first()))
        return false;
    return questionLabelPattern().match(t).hasMatch();
}

} // namespace zv::ExcelSupport
