/*
 * Produces what a stored proposal can later be compared against: a hash of the input bytes and a
 * snapshot of the answer's correction.
 */
#include "Zervikon/Model/AutomaticGradingProposal.h"

#include "Platform/Crypto/Digest.h"
#include "Zervikon/Model/Project.h"

namespace zv {

std::optional<QString> AutomaticGradingProposal::digest(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    return QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, *data).toHex());
}

AutomaticGradingProposal::Basis AutomaticGradingProposal::basisOf(const Student& student, const Project& project,
                                                                  const QString& number)
{
    Basis basis;
    basis.score = student.awardedPoints(number);
    basis.notAttempted = student.isNotAttempted(number);
    // Marks keep their paper order, and Basis compares lists in order, so the same marks in
    // another order make a different basis.
    for (const ErrorMark& mark : student.paperMarks())
        if (mark.questionID == number)
            basis.marks.append(mark);
    // No comment map and a map without this question both leave the comment none.
    if (student.scoreComments) {
        const auto it = student.scoreComments->constFind(number);
        if (it != student.scoreComments->constEnd())
            basis.comment = *it;
    }
    basis.method = project.establishedGradingMethod(student, number);
    return basis;
}

} // namespace zv
