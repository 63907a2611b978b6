/*
 * Maps each error case to a Dutch text and offers that text as UTF-8 through the standard
 * exception interface.
 */
#include "Zervikon/Cloud/CloudAssessmentError.h"

namespace zv {

QString CloudAssessmentError::description() const
{
    // There is no default label, so compilers can warn about a case without a text. The
    // constructor calls this to fill what_, which works because case_ is declared, and so
    // initialised, first.
    switch (case_) {
    case Case::invalidResponse: return QStringLiteral("De modeluitvoer is ongeldig. Het project is niet gewijzigd.");
    case Case::insufficientQuota: return QStringLiteral("Er is onvoldoende quotum voor deze taak.");
    case Case::unauthorized: return QStringLiteral("De clouddienst heeft de toegang geweigerd.");
    case Case::unavailable: return QStringLiteral("De clouddienst is momenteel niet beschikbaar.");
    case Case::projectChanged:
        return QStringLiteral("Het project is intussen gewijzigd. Bereid het voorstel opnieuw voor.");
    case Case::needsReview:
        return QStringLiteral(
            "Het model kon deze opgave niet betrouwbaar beoordelen. Kijk de opgave handmatig na.");
    case Case::privacyUnavailable: return QStringLiteral("Deze uitsneden zijn niet toegelaten in de huidige cloudproef.");
    case Case::busy: return QStringLiteral("De clouddienst verwerkt al een taak. Probeer het later opnieuw.");
    }
    return {};
}

// The pointer refers to what_ and is valid only while this error object lives.
const char* CloudAssessmentError::what() const noexcept { return what_.c_str(); }

} // namespace zv
