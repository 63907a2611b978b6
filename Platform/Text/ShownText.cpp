#include "Platform/Text/ShownText.h"

#include <QChar>
#include <QFileInfo>

namespace zv::text {

namespace {

// Default_Ignorable_Code_Point (Unicode's derived core property) beyond the control, format and
// separator categories, which are dropped whole: letters, marks and reserved code points that
// render as nothing.
bool isDefaultIgnorable(char32_t c)
{
    return c == 0x034F                      // combining grapheme joiner
           || c == 0x115F || c == 0x1160    // Hangul choseong and jungseong fillers
           || c == 0x17B4 || c == 0x17B5    // Khmer inherent vowels
           || (c >= 0x180B && c <= 0x180F)  // Mongolian free variation selectors, vowel separator
           || (c >= 0x2060 && c <= 0x206F)  // word joiner … nominal digit shapes, reserved U+2065
           || c == 0x3164 || c == 0xFFA0    // Hangul filler, halfwidth Hangul filler
           || (c >= 0xFE00 && c <= 0xFE0F)  // variation selectors 1–16
           || (c >= 0xFFF0 && c <= 0xFFF8)  // reserved
           || (c >= 0x1BCA0 && c <= 0x1BCA3) // shorthand format controls
           || (c >= 0x1D173 && c <= 0x1D17A) // musical beam and slur controls
           || (c >= 0xE0000 && c <= 0xE0FFF); // tags, variation selectors 17–256, reserved
}

constexpr char32_t brailleBlank = 0x2800;

QString cleaned(const QString& text, bool keepLineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t u = c.unicode();
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            u = QChar::surrogateToUcs4(c, text.at(i + 1));
        if (u == brailleBlank)
            out.append(QLatin1Char(' '));
        else if ((keepLineBreaks && u == u'\n') || !isHiddenInName(u)) {
            out.append(c);
            if (pair)
                out.append(text.at(i + 1));
        }
        if (pair)
            ++i;
    }
    return out;
}

} // namespace

bool isHiddenInName(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return isDefaultIgnorable(c);
    }
}

QString shownName(const QString& name) { return cleaned(name, false); }

QString shownFileName(const QString& path) { return shownName(QFileInfo(path).fileName()); }

QString shownText(const QString& text) { return cleaned(text, true); }

} // namespace zv::text
