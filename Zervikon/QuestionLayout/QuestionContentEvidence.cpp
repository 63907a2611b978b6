/*
 * Reduces texts to weighted signatures, which are formulas and quantities in one uniform spelling,
 * and uses them to tell which question a student's text belongs to. The constructor extracts them
 * from the reference texts and keeps those found under a single question. supportedQuestion() runs
 * the student's texts through the same extraction, so both sides are spelt alike, adds up the
 * weights per question and answers only when the lead is clear.
 */
#include "Zervikon/QuestionLayout/QuestionContentEvidence.h"

#include "Zervikon/QuestionLayout/Patterns_p.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace zv {

namespace {

QRegularExpression compiled(const QString& pattern) { return questionlayout::compiledPattern(pattern); }

// A formula of two to seven operands joined by arithmetic or comparison signs.
const QRegularExpression& expression()
{
    static const QRegularExpression e = compiled(QString::fromUtf8(
        R"((?<![\p{L}\d])(?:\d+(?:[.,]\d+)?(?:\h*[a-z])?|[a-z])(?![a-z])(?:\h*\^\h*\d+)?(?:\h*[-+*/=<>≤≥]\h*(?:\d+(?:[.,]\d+)?(?:\h*[a-z])?|[a-z])(?![a-z])(?:\h*\^\h*\d+)?){1,6})"));
    return e;
}

// A number with a unit of length, area, volume or mass, or a percent sign.
const QRegularExpression& quantity()
{
    // The second branch takes "50%" before a space or at the end of a line, where the word
    // boundary of the first cannot match. A raised 2 has already become "^2" when this runs, hence
    // the optional caret.
    static const QRegularExpression e = compiled(QString::fromUtf8(
        R"((?<![\p{L}\d])\d+(?:[.,]\d+)?\h*(?:km|cm|mm|m\^?[23]?|kg|g|%)\b|(?<![\p{L}\d])\d+(?:[.,]\d+)?\h*%)"));
    return e;
}

// A question heading at the start of a line: "Opgave 3.", "4a)".
const QRegularExpression& referenceHeading()
{
    // White space or the line's end must follow the closing mark, so the "3." of "3.5+x" is not
    // taken for a heading.
    static const QRegularExpression e =
        compiled(QStringLiteral(R"((?i)^\h*(?:(?:opgave|vraag|exercise|question)\h+)?\d{1,2}[a-z]?\h*[.):](?=\h|$))"));
    return e;
}

QString signatureOf(QStringView match)
{
    QString s;
    s.reserve(match.size());
    for (QChar c : match)
        if (!c.isSpace())
            s.append(c == u',' ? u'.' : c);
    return s;
}

bool isOperator(QChar c)
{
    return QStringView(u"-+*/=<>\u2264\u2265").contains(c);
}

// The user-perceived characters of a text.
QList<QStringView> characters(const QString& s)
{
    // The views point into s, which must outlive the returned list.
    QList<QStringView> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out.append(QStringView(s).mid(start, finder.position() - start));
        start = finder.position();
    }
    return out;
}

bool isNumber(QStringView character)
{
    const auto codePoints = character.toUcs4();
    return !codePoints.isEmpty() && QChar::isNumber(codePoints.front());
}

// The weight of a formula signature; 0 when it is no signature (no digit, or under 4 characters).
int formulaWeight(const QString& s)
{
    const QList<QStringView> chars = characters(s);
    const qsizetype length = chars.size();
    const auto digits = std::count_if(chars.cbegin(), chars.cend(), isNumber);
    const auto operators = std::count_if(chars.cbegin(), chars.cend(), [](QStringView c) {
        return c.size() == 1 && isOperator(c.front());
    });
    if (digits == 0 || length < 4)
        return 0;
    // "2x+4=10" has seven characters, two operators and four digits, so it weighs 4. With a single
    // digit, as in "x+y=z+3", the formula falls through to the lower weights.
    if (length >= 7 && operators >= 2 && digits != 1)
        return 4;
    if (length < 5)
        return 1;
    // With one or two digits the equals sign decides: "x+3=8" weighs 2 and "2x+3y" weighs 1. More
    // digits, as in "12+34", give 2 without it.
    if (digits <= 2)
        return s.contains(u'=') ? 2 : 1;
    return 2;
}

bool isUnicodeLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QHash<QString, int> QuestionContentEvidence::signatures(const QString& text)
{
    QString folded = text.toLower();
    folded.replace(QChar(0x2212), u'-');
    folded.replace(QChar(0x00D7), u'*');
    folded.replace(QChar(0x00B7), u'*');
    folded.replace(QChar(0x00F7), u'/');
    folded.replace(QChar(0x00B2), QStringLiteral("^2"));
    folded.replace(QChar(0x00B3), QStringLiteral("^3"));

    QHash<QString, int> result;
    qsizetype start = 0;
    // Runs one step past the end so that a last line without a break is handled too. The pair CR
    // LF yields an empty line, which is skipped.
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        if (i < folded.size() && !isUnicodeLineBreak(folded[i]))
            continue;
        QString line = folded.mid(start, i - start);
        start = i + 1;
        if (line.isEmpty())
            continue;
        // The heading goes before any matching, so the question's own number takes no part in a
        // signature.
        const QRegularExpressionMatch heading = referenceHeading().match(line);
        if (heading.hasMatch())
            line.remove(0, heading.capturedLength(0));

        for (auto it = expression().globalMatch(line); it.hasNext();) {
            const QString s = signatureOf(it.next().capturedView(0));
            const int weight = formulaWeight(s);
            if (weight == 0)
                continue;
            auto existing = result.find(s);
            if (existing == result.end())
                result.insert(s, weight);
            else
                *existing = std::max(*existing, weight);
        }
        for (auto it = quantity().globalMatch(line); it.hasNext();)
            result.insert(signatureOf(it.next().capturedView(0)), 2);
    }
    return result;
}

QuestionContentEvidence::QuestionContentEvidence(const QMap<QString, QList<QString>>& referenceTexts)
{
    QHash<QString, QHash<QString, int>> byQuestion; // signature -> question -> weight
    for (auto q = referenceTexts.cbegin(); q != referenceTexts.cend(); ++q)
        for (const QString& text : q.value()) {
            const QHash<QString, int> found = signatures(text);
            // Keyed by question, so a signature repeated in several texts of one question still
            // has one entry and stays unique.
            for (auto s = found.cbegin(); s != found.cend(); ++s)
                byQuestion[s.key()].insert(q.key(), s.value());
        }
    for (auto s = byQuestion.cbegin(); s != byQuestion.cend(); ++s)
        if (s->size() == 1)
            unique_.insert(s.key(), Signature{s->cbegin().key(), s->cbegin().value()});
}

std::optional<QString> QuestionContentEvidence::supportedQuestion(const QList<QString>& texts) const
{
    QHash<QString, int> scores;
    QSet<QString> seen;
    for (const QString& text : texts) {
        const QHash<QString, int> found = signatures(text);
        for (auto s = found.cbegin(); s != found.cend(); ++s) {
            // A signature counts once over all the texts, so copying the same formula several
            // times does not raise the score.
            if (seen.contains(s.key()))
                continue;
            seen.insert(s.key());
            const auto it = unique_.constFind(s.key());
            if (it != unique_.cend())
                scores[it->question] += it->weight;
        }
    }
    if (scores.isEmpty())
        return std::nullopt;
    QList<std::pair<int, QString>> ranked;
    for (auto it = scores.cbegin(); it != scores.cend(); ++it)
        ranked.append({it.value(), it.key()});
    // Equal scores may come out in any order, but the margin below rejects a tie for first place.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int best = ranked[0].first;
    const int second = ranked.size() > 1 ? ranked[1].first : 0;
    // Scores of 4 against 1 just pass, 4 against 2 do not. Without a rival, two quantities of
    // weight 2 are enough, while a single one is not.
    if (best < 4 || best < second + 3)
        return std::nullopt;
    return ranked[0].second;
}

} // namespace zv
