#pragma once
// The glyph that tells the state of one answer: a pending proposal, an open doubt of the second
// correction, not attempted, or graded.
#include "Zervikon/Model/Student.h"

#include <QString>
#include <optional>

namespace zv {

struct CorrectionStatusGlyph {
    enum class Ink { orange, red, completed };
    QString symbol;
    Ink ink = Ink::completed;
    QString accessibilityLabel;
    friend bool operator==(const CorrectionStatusGlyph&, const CorrectionStatusGlyph&) = default;
};

// The first state that applies; none for an unscored answer without proposal, review or mark.
std::optional<CorrectionStatusGlyph> correctionStatus(const Student& student, const QString& number, bool showsReview);

} // namespace zv
