#pragma once
// Keys and defaults of the app-wide preferences. Every reader passes the default itself; nothing is
// registered at launch.
#include "Zervikon/Model/ProjectExportOptions.h"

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

// The correction colour's coding belongs to the export options record.
inline const QString& defaultExportCorrectionColor() { return ProjectExportOptions::defaultCorrectionColor(); }
inline std::optional<QString> colorHex(const QColor& color) { return ProjectExportOptions::colorHex(color); }
inline QColor exportCorrectionInk(const QString& hex) { return ProjectExportOptions::ink(hex); }

// Export options from the legacy app-wide keys "ExportCorrectionColor" and "ExamPaperFooterLanguage".
ProjectExportOptions legacyProjectExportOptions(const Preferences& defaults);

} // namespace ZervikonPreferences
} // namespace zv
