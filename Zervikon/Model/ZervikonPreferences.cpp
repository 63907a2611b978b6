/*
 * Builds export options from two legacy preferences, keeping the defaults of ProjectExportOptions
 * where a key is absent or the language text is not a known value.
 */
#include "Zervikon/Model/ZervikonPreferences.h"

#include "Platform/Preferences/Preferences.h"

namespace zv::ZervikonPreferences {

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
