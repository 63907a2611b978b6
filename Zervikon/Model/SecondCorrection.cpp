// Whether a second correction still applies to the answer it was made on.
#include "Zervikon/Model/Student.h"

namespace zv {

// Builds the snapshot that secondCorrection() compares with a stored one. The marks are gathered
// in one fixed sequence, from marks, then followThroughNotes, then questionNotes, so an unchanged
// answer gives the same list again. Changing that sequence would change the basis of answers that
// nobody touched.
std::optional<SecondCorrection::Basis> Student::secondCorrectionBasis(const QString& question) const
{
    SecondCorrection::Basis basis;
    // The not-attempted mark wins over an entry in scores: with both present the score is 0, not
    // the entry. The flag keeps this apart from an answer that was really scored 0.
    if (isNotAttempted(question)) {
        basis.score = 0;
        basis.notAttempted = true;
    } else {
        const auto it = scores.constFind(question);
        if (it == scores.cend())
            return std::nullopt;
        basis.score = *it;
        basis.notAttempted = false;
    }
    auto collect = [&](const QList<ErrorMark>& list) {
        for (const ErrorMark& m : list)
            if (m.questionID == question)
                basis.marks.append(m);
    };
    collect(marks);
    if (followThroughNotes)
        collect(*followThroughNotes);
    if (questionNotes)
        collect(*questionNotes);
    if (scoreComments) {
        const auto it = scoreComments->constFind(question);
        if (it != scoreComments->cend())
            basis.scoreComment = *it;
    }
    return basis;
}

std::optional<SecondCorrection> Student::secondCorrection(const QString& question) const
{
    if (!secondCorrections)
        return std::nullopt;
    const auto it = secondCorrections->constFind(question);
    if (it == secondCorrections->cend())
        return std::nullopt;
    // The basis is rebuilt at each call, and a mismatch only hides the entry. Made on a score of
    // 3, it disappears when the score becomes 4 and is returned again once everything is back as
    // it was.
    const auto current = secondCorrectionBasis(question);
    if (!current || !(*current == it->basis))
        return std::nullopt;
    return *it;
}

QList<ErrorMark> SecondCorrection::previewMarks() const
{
    QList<ErrorMark> shown;
    if (revision)
        shown = revision->marks;
    shown.append(explanation);
    return shown;
}

// Without a revision the heading is only "Tweede corrector". A revised score of 3 out of 5 gives
// "Tweede corrector · 3/5", and a revision to not attempted gives "Tweede corrector · N/5",
// whatever its score field holds.
QString SecondCorrection::explanationHeading(const std::optional<Revision>& revision, qint64 maximum)
{
    const QString heading = QStringLiteral("Tweede corrector");
    if (!revision)
        return heading;
    const QString score = revision->notAttempted ? QStringLiteral("N") : QString::number(revision->score);
    return heading + QStringLiteral(" · ") + score + u'/' + QString::number(maximum);
}

} // namespace zv
