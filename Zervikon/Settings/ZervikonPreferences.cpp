/*
 * Converts between colours and six-digit hex texts, and reads the older app-wide export options.
 * Text that does not parse falls back to the magenta ink, and a stored option that is absent or
 * unknown leaves the default in place.
 */
#include "Zervikon/Settings/ZervikonPreferences.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/CollegeColors.h"

#include <cmath>

namespace zv::ZervikonPreferences {

const QString& defaultExportCorrectionColor()
{
    static const QString value = colorHex(CollegeColors::magentaInk()).value_or(QString());
    return value;
}

std::optional<QString> colorHex(const QColor& color)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return std::nullopt;
    auto component = [](float c) -> int {
        // Written as a negation so that NaN, which fails every comparison, also gives 0.
        if (!(c >= 0))
            return 0;
        // Values above 1 are capped first, so the result stays within two hex digits: 0.5 gives
        // 127.5, rounded to 128, or "80".
        return int(std::round(std::min(c, 1.0f) * 255.0f));
    };
    return QString::asprintf("%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()));
}

QColor exportCorrectionInk(const QString& hex)
{
    QString text = hex;
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    // Counts UTF-8 bytes, so a character outside ASCII takes more than one of the six.
    if (text.toUtf8().size() == 6) {
        bool ok = false;
        const uint v = text.toUInt(&ok, 16);
        // The number parser also takes a sign or a "0x" prefix; this check turns down texts such
        // as "+12345" and "0x12AB".
        bool digitsOnly = true;
        for (QChar c : text)
            digitsOnly = digitsOnly && (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'));
        if (ok && digitsOnly)
            return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    return CollegeColors::magentaInk();
}

ProjectExportOptions legacyProjectExportOptions(const Preferences& defaults)
{
    ProjectExportOptions options;
    if (auto color = defaults.stringValue(legacyExportCorrectionColorKey))
        options.correctionColor = *color;
    if (auto language = defaults.stringValue(legacyFooterLanguageKey)) {
        if (auto parsed = enumFromRaw<ExamPaperFooterLanguage>(*language))
            options.footerLanguage = *parsed;
    }
    return options;
}

} // namespace zv::ZervikonPreferences
