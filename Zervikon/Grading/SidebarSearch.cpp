/*
 * Folds the search and the candidate texts with the same normalisation, so that they compare word
 * by word or as substrings. The grading filter tests all names and labels once in its constructor,
 * which leaves set lookups and a score check for each answer.
 */
#include "Zervikon/Grading/SidebarSearch.h"

#include "Zervikon/Model/RecognitionNormalized.h"

namespace zv {

namespace {

QStringList words(const QString& folded) { return folded.split(u' ', Qt::SkipEmptyParts); }

// Works on whole code points, so a number character outside the 16-bit range is not judged by its
// surrogate halves. An empty term is not numeric.
bool isNumeric(const QString& term)
{
    const auto ucs4 = term.toUcs4();
    return !ucs4.isEmpty() && std::all_of(ucs4.cbegin(), ucs4.cend(), [](char32_t c) { return QChar::isNumber(c); });
}

bool containsAll(const QString& folded, const QStringList& terms)
{
    return std::all_of(terms.cbegin(), terms.cend(), [&](const QString& t) { return folded.contains(t); });
}

} // namespace

SidebarSearch::SidebarSearch(const QString& text) : terms(words(Recognition::normalized(text))) {}

bool SidebarSearch::matches(const QString& text, bool exactNumbers) const
{
    if (terms.isEmpty())
        return true;
    const QString folded = Recognition::normalized(text);
    // Split on the first numeric term only, since other terms need just the folded text.
    std::optional<QStringList> textWords;
    for (const QString& term : terms) {
        if (exactNumbers && isNumeric(term)) {
            if (!textWords)
                textWords = words(folded);
            if (!textWords->contains(term))
                return false;
        } else if (!folded.contains(term)) {
            return false;
        }
    }
    return true;
}

GradingSidebarFilter::GradingSidebarFilter(const QString& search, bool onlyUngraded, const QList<Student>& students,
                                           const QList<Question>& questions)
    : onlyUngraded(onlyUngraded)
{
    const SidebarSearch terms(search);
    if (terms.isEmpty())
        return;
    QSet<QUuid> studentIDs;
    for (const Student& student : students)
        if (containsAll(Recognition::normalized(student.name), terms.terms))
            studentIDs.insert(student.id);
    // Set even when no name matched: an empty set means a search without student hits, while an
    // absent one means no search and lets every answer through.
    matchingStudents = std::move(studentIDs);
    for (const Question& question : questions)
        if (containsAll(Recognition::normalized(question.displayLabel()), terms.terms))
            matchingQuestions.insert(question.number);
}

bool GradingSidebarFilter::includes(const Student& student, const Question& question) const
{
    if (onlyUngraded && student.awardedPoints(question.number))
        return false;
    // All terms must fall within one name or within one label; a search split over the two finds
    // nothing.
    if (!matchingStudents || matchingStudents->contains(student.id))
        return true;
    return matchingQuestions.contains(question.number);
}

} // namespace zv
