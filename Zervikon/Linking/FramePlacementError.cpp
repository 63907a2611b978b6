/*
 * Gives each refusal case its Dutch text; what() hands out the std::string copy the constructor
 * made, so its pointer lives as long as the error.
 */
#include "Zervikon/Linking/FramePlacementError.h"

namespace zv {

QString FramePlacementError::description() const
{
    switch (case_) {
    case Case::projectChanged:
        return QStringLiteral("Het project is intussen gewijzigd. Bereid het voorstel opnieuw voor.");
    case Case::unusableFragments: return QStringLiteral("De modeluitvoer is ongeldig. Het project is niet gewijzigd.");
    }
    return {};
}

const char* FramePlacementError::what() const noexcept { return what_.c_str(); }

} // namespace zv
