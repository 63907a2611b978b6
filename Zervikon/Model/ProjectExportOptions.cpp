/*
 * Converts the correction colour between hex text and QColor and merges the legacy header switches
 * into the frame flags. The colour is kept as text and parsed when the ink is asked for, so text
 * that does not parse gives the palette's magenta and no error.
 */
#include "Zervikon/Model/ProjectExportOptions.h"

#include "Zervikon/Model/CollegeColors.h"

#include <cmath>

namespace zv {

ProjectExportOptions::ProjectExportOptions() : correctionColor(defaultCorrectionColor()) {}

ProjectExportOptions::ProjectExportOptions(QString color, ExamPaperFooterLanguage language)
    : correctionColor(std::move(color)), footerLanguage(language)
{
}

QColor ProjectExportOptions::correctionInk() const { return ink(correctionColor); }

const QString& ProjectExportOptions::defaultCorrectionColor()
{
    // Computed once, on the first call; being static, it can be returned by reference.
    static const QString value = colorHex(CollegeColors::magentaInk()).value_or(QString());
    return value;
}

std::optional<QString> ProjectExportOptions::colorHex(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // An invalid colour stays invalid through `toRgb`, so this check also covers the input.
    if (!rgb.isValid())
        return std::nullopt;
    auto component = [](float c) -> int {
        // Written as a negation so that NaN, for which every comparison is false, also becomes 0.
        if (!(c >= 0))
            return 0;
        // Capped at 1 so the result fits two hex digits: 0.5 gives round(127.5) = 128, printed as
        // 80.
        return int(std::round(std::min(c, 1.0f) * 255.0f));
    };
    return QString::asprintf("%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()));
}

QColor ProjectExportOptions::ink(const QString& hex)
{
    QString text = hex;
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    if (text.toUtf8().size() == 6) {
        bool ok = false;
        const uint v = text.toUInt(&ok, 16);
        // `toUInt` ignores surrounding white space, so a space followed by five digits would pass
        // without this check of each character.
        bool digitsOnly = true;
        for (QChar c : text)
            digitsOnly = digitsOnly && (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'));
        // "E40477" splits into 0xE4, 0x04 and 0x77: red 228, green 4, blue 119.
        if (ok && digitsOnly)
            return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    return CollegeColors::magentaInk();
}

ProjectExportOptions ProjectExportOptions::resolvingLegacyHeaders(const std::optional<OverprintHeaderFields>& legacy) const
{
    ProjectExportOptions resolved = *this;
    if (legacy) {
        // Tests whether the flag is set, not its value, so a stored false is kept even when the
        // legacy switch is on.
        if (!resolved.gradeFrameVisible)
            resolved.gradeFrameVisible = legacy->showsGrade;
        if (!resolved.totalFrameVisible)
            resolved.totalFrameVisible = legacy->showsTotal;
    }
    return resolved;
}

namespace {
// The `opt` rows keep unset apart from false, which `resolvingLegacyHeaders` relies on.
const auto exportOptionsFields = std::tuple{
    req("correctionColor", &ProjectExportOptions::correctionColor),
    req("footerLanguage", &ProjectExportOptions::footerLanguage),
    opt("gradeFrameVisible", &ProjectExportOptions::gradeFrameVisible),
    opt("totalFrameVisible", &ProjectExportOptions::totalFrameVisible),
    opt("footerVisible", &ProjectExportOptions::footerVisible),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(ProjectExportOptions, exportOptionsFields)

} // namespace zv
