/*
 * Gives each reason why a transfer cannot start or go on its Dutch sentence for the user.
 */
#include "Zervikon/Online/SomtodayTransferError.h"

namespace zv {

QString SomtodayTransferError::errorDescription() const
{
    // There is no default label, so a compiler can warn when a new case has no sentence. The empty
    // string at the end is reached only by a value outside the listed cases.
    switch (case_) {
    case Case::accessUnavailable: return QStringLiteral("De toegang tot Somtoday kon niet worden bevestigd.");
    case Case::notFinalized: return QStringLiteral("Leg eerst de cijfers in Zervikon vast.");
    case Case::unknownPage:
        return QStringLiteral("Deze resultatenpagina wordt nog niet betrouwbaar herkend. Er zijn geen nieuwe cijfers "
                              "ingevoerd.");
    case Case::contextChanged:
        return QStringLiteral("De geselecteerde toets of leerlinglijst is gewijzigd. Controleer de vergelijking "
                              "opnieuw.");
    case Case::invalidSelection:
        return QStringLiteral("Controleer de leerlingkoppelingen en kies de cijfers die je wilt invoeren.");
    case Case::staleConfirmation:
        return QStringLiteral("De vergelijking is gewijzigd of verlopen. Controleer en bevestig de wijzigingen "
                              "opnieuw.");
    case Case::busy: return QStringLiteral("Er loopt al een invoer. Wacht op de controle van het huidige cijfer.");
    }
    return {};
}

// Returns the text kept in the object, since a pointer into a freshly built string would dangle;
// it is valid while this error exists.
const char* SomtodayTransferError::what() const noexcept { return what_.c_str(); }

} // namespace zv
