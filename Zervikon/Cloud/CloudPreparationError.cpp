/*
 * Gives each reason for refusing a preparation one Dutch sentence, chosen by its case alone. The
 * constructor builds that sentence once and stores it, which works because case_ is declared, and
 * so initialised, before what_.
 */
#include "Zervikon/Cloud/CloudPreparationError.h"

namespace zv::CloudAssessmentPayload {

QString PreparationError::errorDescription() const
{
    // Without a default label a compiler can warn when a new case has no sentence; the empty
    // result after the switch is reached only by a value outside the enumeration.
    switch (case_) {
    case Case::emptyScope: return QStringLiteral("Kies leerlingwerk voor de cloudtaak.");
    case Case::unassignedPages:
        return QStringLiteral("Wijs de geselecteerde scanpagina\u2019s eerst aan \u00e9\u00e9n leerling per set toe.");
    case Case::questionLabels:
        return QStringLiteral("Gebruik unieke opgavenummers met maximaal \u00e9\u00e9n letter en 0 tot en met 100 punten.");
    case Case::missingAnswer: return QStringLiteral("Koppel eerst de kaders van het leerlingantwoord.");
    case Case::missingSolution: return QStringLiteral("Importeer eerst het correctiemodel.");
    case Case::missingCorrection:
        return QStringLiteral("Kijk deze opgave eerst na voordat je een tweede correctie aanvraagt.");
    case Case::unknownFront: return QStringLiteral("De voorkant van een set kon lokaal niet veilig worden vastgesteld.");
    case Case::answerInPrivateArea:
        return QStringLiteral("Een deel van dit antwoord staat in het afgeschermde gebied van de scan.");
    case Case::sensitiveText:
        return QStringLiteral("In een uitsnede zijn mogelijk persoonsgegevens aangetroffen. De cloudtaak kan daarom niet "
                              "worden voorbereid.");
    case Case::unavailableImage:
        return QStringLiteral("Een afbeelding kon lokaal niet worden voorbereid of gecontroleerd.");
    case Case::limitExceeded: return QStringLiteral("Deze cloudtaak is te groot. Kies een kleinere selectie.");
    case Case::reviewRequired: return QStringLiteral("Controleer eerst alle uitsneden op persoonsgegevens.");
    }
    return {};
}

// Returns the stored UTF-8 text, since building a string here could throw inside a noexcept
// function. The pointer is valid while this error object lives.
const char* PreparationError::what() const noexcept { return what_.c_str(); }

} // namespace zv::CloudAssessmentPayload
