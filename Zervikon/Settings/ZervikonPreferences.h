#pragma once
// Keys and defaults of the app-wide preferences. Every reader passes the default itself; nothing is
// registered at launch.
#include "Zervikon/Settings/ProjectExportOptions.h"

#include <QColor>
#include <QString>
#include <optional>

namespace zv {
class Preferences;

namespace ZervikonPreferences {

inline const QString autoInvertPDFInDarkModeKey = QStringLiteral("InvertPDFDisplayInDarkAppearance");
inline const QString saturatedToolbarColorsKey = QStringLiteral("SaturatedToolbarColors");
inline const QString separateAnalysisProgressKey = QStringLiteral("SeparateAnalysisProgress");
inline const QString automaticLocalRecognitionKey = QStringLiteral("AutomaticallyStartsLocalRecognition");
inline const QString gradingSoundsKey = QStringLiteral("GradingSounds");
inline const QString gradingMethodKey = QStringLiteral("PreferredGradingMethod");
inline const QString numberGradingCurlsKey = QStringLiteral("numberGradingCurls");
inline const QString legacyExportCorrectionColorKey = QStringLiteral("ExportCorrectionColor");
inline const QString legacyFooterLanguageKey = QStringLiteral("ExamPaperFooterLanguage");

inline constexpr bool defaultAutoInvertPDFInDarkMode = true;
inline constexpr bool defaultSaturatedToolbarColors = true;
inline constexpr bool defaultSeparateAnalysisProgress = false;
inline constexpr bool defaultGradingSounds = true;
inline const QString defaultGradingMethod = QStringLiteral("deductive");

// "E40477": the hex form of the palette's magenta ink.
const QString& defaultExportCorrectionColor();

// Six upper-case hex digits of the sRGB colour, without "#"; nothing when not convertible.
std::optional<QString> colorHex(const QColor& color);
// The colour of a hex text ("#" optional, either case); the magenta ink when it does not parse.
QColor exportCorrectionInk(const QString& hex);

// Export options from the legacy app-wide keys "ExportCorrectionColor" and "ExamPaperFooterLanguage".
ProjectExportOptions legacyProjectExportOptions(const Preferences& defaults);

} // namespace ZervikonPreferences
} // namespace zv
