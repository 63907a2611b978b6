/*
 * Builds the evidence from the grading stored on a student and answers questions about it. `of` is
 * the entry point: it collects results in question order, takes the first name and gathers the
 * remaining name words. The strengths, practice areas and RTTI contrast are then derived from
 * `results` alone, without changing it, while `topic` also reads the excerpts passed to it.
 * `canPropose` stands apart and looks at the student directly, so it needs no evidence object.
 */
#include "Zervikon/Feedback/StudentFeedbackEvidence.h"

#include "Zervikon/Model/RecognitionNormalized.h"

#include <algorithm>
#include <array>

namespace zv {

namespace {

// The name piece the first name is taken from: the text split at "," at most once, empty pieces
// left out (they do not count as a split), and the last piece kept.
QStringView firstNamePiece(QStringView name)
{
    // A comma with nothing before it only moves `start`, so ",Jan" still yields "Jan". "Vries,
    // Jan, de" stops at the first comma and yields " Jan, de", which `firstWord` cuts to "Jan".
    // With "Vries," nothing follows the comma, so "Vries" itself is the last piece.
    qsizetype start = 0;
    QList<QStringView> pieces;
    for (qsizetype i = 0; i < name.size() && pieces.isEmpty(); ++i) {
        if (name[i] != QLatin1Char(','))
            continue;
        if (i > start)
            pieces.append(name.mid(start, i - start));
        start = i + 1;
    }
    if (start < name.size())
        pieces.append(name.mid(start));
    return pieces.isEmpty() ? QStringView() : pieces.last();
}

// The first word of the piece. Commas separate words too: a name of only commas and spaces has
// no first name, and "Vries, Jan, de" gives "Jan", not "Jan,".
QString firstWord(QStringView text)
{
    const auto separates = [](QChar c) { return c.isSpace() || c == QLatin1Char(','); };
    qsizetype i = 0;
    while (i < text.size() && separates(text[i]))
        ++i;
    qsizetype end = i;
    while (end < text.size() && !separates(text[end]))
        ++end;
    return text.mid(i, end - i).toString();
}

// Both sides of a word comparison must pass through here, since the matching in `of` and `topic`
// is exact on folded words.
QStringList foldedWords(const QString& text)
{
    return Recognition::normalized(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Slots a row does not fill are null pointers, so readers of `keywords` must test each one before
// use. `phrase` is output text and keeps its accents, unlike the keywords.
struct TopicRow {
    const char16_t* phrase;
    std::array<const char16_t*, 6> keywords;
};

// The topic table; keywords folded (lower case, no accents), rows in order.
constexpr std::array<TopicRow, 10> topicTable{{
    {u"het oplossen van vergelijkingen", {u"vergelijking", u"vergelijkingen", u"equation", u"equations"}},
    {u"het herleiden van uitdrukkingen",
     {u"herleid", u"herleiden", u"vereenvoudig", u"simplify", u"uitdrukking", u"uitdrukkingen"}},
    {u"het berekenen van oppervlaktes", {u"oppervlakte", u"oppervlaktes", u"oppervlakten", u"area"}},
    {u"het werken met breuken", {u"breuk", u"breuken", u"fraction", u"fractions"}},
    {u"het werken met machten", {u"machten", u"macht", u"exponent", u"exponents", u"powers"}},
    {u"het berekenen van hoeken", {u"hoek", u"hoeken", u"angle", u"angles"}},
    {u"het werken met grafieken", {u"grafiek", u"grafieken", u"graph", u"graphs"}},
    {u"het rekenen met percentages", {u"percentage", u"percentages", u"procent", u"percent"}},
    {u"differentiëren", {u"afgeleide", u"differentieer", u"differentieren", u"derivative", u"derivatives"}},
    {u"integreren", {u"integraal", u"integreren", u"integral", u"integrals"}},
}};

} // namespace

std::optional<StudentFeedbackEvidence> StudentFeedbackEvidence::of(const Student& student,
                                                                   const QList<Question>& questions)
{
    StudentFeedbackEvidence evidence;
    for (const Question& q : questions) {
        // No awarded points means the question is not graded yet. It is left out here but still
        // counts in `totalQuestions`, and that difference is what makes `isPartial` true.
        const std::optional<qint64> points = student.awardedPoints(q.number);
        if (!points)
            continue;
        evidence.results.append(Result{q.number, q.category, *points, q.maxPoints, student.isNotAttempted(q.number)});
    }
    if (evidence.results.isEmpty())
        return std::nullopt;
    evidence.firstName = firstWord(firstNamePiece(student.name));
    if (evidence.firstName.isEmpty())
        return std::nullopt;
    const QStringList firstNameWords = foldedWords(evidence.firstName);
    // For "Anna de Bakker" the first name is "Anna", so "bakker" is kept, while "de" is too short
    // and "anna" is a first-name word.
    for (const QString& word : foldedWords(student.name))
        if (word.size() > 3 && !firstNameWords.contains(word))
            evidence.otherNameWords.insert(word);
    evidence.totalQuestions = questions.size();
    return evidence;
}

bool StudentFeedbackEvidence::canPropose(const Student& student, const QList<Question>& questions, bool allowPartial)
{
    if (student.confirmedGeneralComment())
        return false;
    // This early return means that pages, an earlier proposal and the reset snapshot play no part
    // when partial grading is allowed.
    if (allowPartial)
        return std::any_of(questions.cbegin(), questions.cend(),
                           [&](const Question& q) { return student.awardedPoints(q.number).has_value(); });
    if (student.pages.isEmpty())
        return false;
    // A proposal without a stored partial flag counts as a full one and blocks a new proposal.
    if (student.generalCommentProposal && !student.generalCommentProposalWasPartial.value_or(false))
        return false;
    if (!student.isFullyGraded(questions))
        return false;
    if (!student.generalCommentResetScores)
        return true;
    // After a reset, a new proposal has to wait until the scores differ from those stored at that
    // moment.
    return *student.generalCommentResetScores != student.feedbackScoreSnapshot(questions);
}

qsizetype StudentFeedbackEvidence::unattemptedCount() const
{
    return std::count_if(results.cbegin(), results.cend(), [](const Result& r) { return r.notAttempted; });
}

QList<StudentFeedbackEvidence::Result> StudentFeedbackEvidence::strengths() const
{
    QList<Result> kept;
    // 2 of 3 points (0.67) qualifies and 3 of 5 (0.6) does not. A question with a maximum of 0
    // qualifies with any positive score.
    for (const Result& r : results)
        if (!r.notAttempted && r.score > 0 && (r.maximum < 1 || r.fraction() >= 0.65))
            kept.append(r);
    // The stable sort keeps question order among equal fractions. Bonus points can lift a fraction
    // above 1, so 5 of 4 sorts before 4 of 4.
    std::stable_sort(kept.begin(), kept.end(), [](const Result& a, const Result& b) { return a.fraction() > b.fraction(); });
    return kept;
}

QList<StudentFeedbackEvidence::Result> StudentFeedbackEvidence::areasForPractice() const
{
    QList<Result> kept;
    // Any lost point is enough, so 3 of 4 appears here and among the strengths too. Unattempted
    // questions appear in neither list.
    for (const Result& r : results)
        if (!r.notAttempted && r.score < r.maximum)
            kept.append(r);
    std::stable_sort(kept.begin(), kept.end(), [](const Result& a, const Result& b) { return a.fraction() < b.fraction(); });
    return kept;
}

std::optional<StudentFeedbackEvidence::RTTIContrast> StudentFeedbackEvidence::rttiContrast() const
{
    QList<RTTIResult> formed;
    for (const RTTICategory code : {RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I}) {
        RTTIResult total{code, 0, 0, 0};
        for (const Result& r : results) {
            // Only scores within 0 and a positive maximum count, which keeps each ratio between 0
            // and 1 and rules out a division by zero in `ratio`.
            if (r.notAttempted || r.maximum <= 0 || r.score < 0 || r.score > r.maximum)
                continue;
            if (parseRTTICategory(r.category) != code)
                continue;
            ++total.attemptedQuestions;
            total.points += r.score;
            total.maximum += r.maximum;
        }
        if (total.attemptedQuestions >= 2)
            formed.append(total);
    }
    if (formed.size() < 2)
        return std::nullopt;
    RTTIResult strength = formed.first();
    RTTIResult practice = formed.first();
    for (const RTTIResult& r : formed) {
        if (r.ratio() > strength.ratio())
            strength = r;
        if (r.ratio() < practice.ratio())
            practice = r;
    }
    const double high = strength.ratio(), low = practice.ratio();
    // All three limits must hold: 8 of 10 against 5 of 10 is reported (0.8, 0.5, difference 0.3),
    // but 0.75 against 0.55 is not, as the difference is only 0.2. The required gap also ensures
    // that the two categories are different ones.
    if (high < 0.7 || low > 0.6 || high - low < 0.25)
        return std::nullopt;
    return RTTIContrast{strength, practice};
}

std::optional<QString> StudentFeedbackEvidence::topic(const Result& result, const FeedbackExcerpts& references) const
{
    if (result.category) {
        const QString trimmed = result.category->trimmed();
        const bool hasSpace = std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); });
        const bool hasLetter = std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isLetter(); });
        // After trimming, a space can only lie between other characters, so this accepts
        // descriptions of several words. "Lineaire functies" is returned as it stands, while a
        // single word such as "Breuken" goes on to the keyword search.
        if (!parseRTTICategory(trimmed) && trimmed.size() >= 3 && hasSpace && hasLetter)
            return trimmed;
    }
    QStringList parts{result.question, result.category.value_or(QString())};
    parts.append(references.value(result.question));
    const QStringList words = foldedWords(parts.join(QLatin1Char(' ')));
    // Whole words are matched, so "machtsfunctie" does not hit "macht". When several rows match,
    // table order decides: a text with both "grafiek" and "vergelijking" gets the phrase about
    // equations.
    const QSet<QString> set(words.cbegin(), words.cend());
    for (const TopicRow& row : topicTable)
        for (const char16_t* keyword : row.keywords)
            if (keyword && set.contains(QString::fromUtf16(keyword)))
                return QString::fromUtf16(row.phrase);
    return std::nullopt;
}

} // namespace zv
