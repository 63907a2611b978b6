/*
 * Builds a project's export options, fills in frame choices from older header fields and names the
 * fields that the record codec handles. The correction colour is held as text and becomes a QColor
 * only when correctionInk asks for it.
 */
#include "Zervikon/Settings/ProjectExportOptions.h"

#include "Zervikon/Settings/ZervikonPreferences.h"

namespace zv {

ProjectExportOptions::ProjectExportOptions() : correctionColor(ZervikonPreferences::defaultExportCorrectionColor()) {}

ProjectExportOptions::ProjectExportOptions(QString color, ExamPaperFooterLanguage language)
    : correctionColor(std::move(color)), footerLanguage(language)
{
}

QColor ProjectExportOptions::correctionInk() const { return ZervikonPreferences::exportCorrectionInk(correctionColor); }

ProjectExportOptions ProjectExportOptions::resolvingLegacyHeaders(const std::optional<OverprintHeaderFields>& legacy) const
{
    // Works on a copy, so the options it is called on stay as they are; without legacy fields the
    // copy comes back unchanged.
    ProjectExportOptions resolved = *this;
    if (legacy) {
        if (!resolved.gradeFrameVisible)
            resolved.gradeFrameVisible = legacy->showsGrade;
        if (!resolved.totalFrameVisible)
            resolved.totalFrameVisible = legacy->showsTotal;
    }
    return resolved;
}

namespace {
// These strings are the record's keys, separate from the member names: a member can be renamed
// freely, but a changed string changes the record.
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
