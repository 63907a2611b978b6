#include "Zervikon/Recognition/TextFold.h"

#include <QChar>

namespace zv::Recognition {

QString normalized(QStringView text)
{
    // Decompose, so that diacritics become separate combining marks that can be dropped.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool pendingSpace = false;
    const auto ucs4 = decomposed.toUcs4();
    for (char32_t c : ucs4) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (!QChar::isLetterOrNumber(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out.append(u' ');
            pendingSpace = false;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(folded)) {
            out.append(QChar(QChar::highSurrogate(folded)));
            out.append(QChar(QChar::lowSurrogate(folded)));
        } else {
            out.append(QChar(char16_t(folded)));
        }
    }
    return out;
}

} // namespace zv::Recognition
