/*
 * Chooses one glyph for an answer by testing its states in a fixed order and returning at the
 * first hit.
 */
#include "Zervikon/GradingStep/CorrectionStatus.h"

#include <QCoreApplication>

namespace zv {

// The order matters because states can overlap. A pending proposal hides whatever is recorded, and
// a doubt hides the score it concerns. Without showsReview the doubt is skipped and the recorded
// state shows instead. Not attempted is tested before the score text, so such an answer gets the
// cross and not the completed checkmark.
std::optional<CorrectionStatusGlyph> correctionStatus(const Student& student, const QString& number, bool showsReview)
{
    using Ink = CorrectionStatusGlyph::Ink;
    if (student.automaticGradingProposals && student.automaticGradingProposals->contains(number))
        return CorrectionStatusGlyph{QStringLiteral("checkmark"), Ink::orange,
                                     QCoreApplication::translate("CorrectionStatus", "Zervikvoorstel, nog niet bevestigd")};
    if (showsReview && student.secondCorrection(number))
        return CorrectionStatusGlyph{QStringLiteral("questionmark"), Ink::orange,
                                     QCoreApplication::translate("CorrectionStatus", "Twijfel bij tweede correctie")};
    if (student.isNotAttempted(number))
        return CorrectionStatusGlyph{QStringLiteral("xmark"), Ink::red,
                                     QCoreApplication::translate("CorrectionStatus", "Niet gemaakt")};
    if (student.scoreText(number))
        return CorrectionStatusGlyph{QStringLiteral("checkmark"), Ink::completed,
                                     QCoreApplication::translate("CorrectionStatus", "Nagekeken")};
    return std::nullopt;
}

} // namespace zv
