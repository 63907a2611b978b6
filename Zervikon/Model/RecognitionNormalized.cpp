#include "Zervikon/Model/RecognitionNormalized.h"

#include <QChar>

namespace zv::Recognition {

namespace {

// Characters whose full case folding has more than one character and that canonical
// decomposition leaves whole (QString::toCaseFolded folds one character to one).
QStringView multiCharacterFolding(uint c)
{
    switch (c) {
    case 0x00DF: // ß
    case 0x1E9E: return u"ss"; // ẞ
    case 0x0149: return u"\u02BCn"; // ŉ
    case 0x0587: return u"\u0565\u0582"; // Armenian ech yiwn
    case 0x1E9A: return u"a\u02BE";
    case 0xFB00: return u"ff";
    case 0xFB01: return u"fi";
    case 0xFB02: return u"fl";
    case 0xFB03: return u"ffi";
    case 0xFB04: return u"ffl";
    case 0xFB05:
    case 0xFB06: return u"st";
    case 0xFB13: return u"\u0574\u0576";
    case 0xFB14: return u"\u0574\u0565";
    case 0xFB15: return u"\u0574\u056B";
    case 0xFB16: return u"\u057E\u0576";
    case 0xFB17: return u"\u0574\u056D";
    }
    return {};
}

} // namespace

QString normalized(QStringView text)
{
    // Decompose so diacritics become combining marks, fold case fully (ß becomes ss), and
    // decompose again what folding produced.
    QString folded = text.toString().normalized(QString::NormalizationForm_D).toCaseFolded();
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QStringView expansion = multiCharacterFolding(folded.at(i).unicode());
        if (!expansion.isEmpty()) {
            folded.replace(i, 1, expansion.data(), expansion.size());
            i += expansion.size() - 1;
        }
    }
    folded = folded.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(folded.size());
    bool pendingSpace = false;
    const QList<uint> ucs4 = folded.toUcs4();
    for (const uint c : ucs4) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue; // a diacritic
        if (!QChar::isLetterOrNumber(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out.append(u' ');
            pendingSpace = false;
        }
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    // Recompose what decomposition split without marks (Hangul syllables).
    return out.normalized(QString::NormalizationForm_C);
}

} // namespace zv::Recognition
