#pragma once
#include "Zervikon/Model/ProjectExamPaper.h"
#include "Zervikon/Model/Coding.h"

#include <QColor>
#include <QString>
#include <optional>

namespace zv {

// Per-project export settings.
struct ProjectExportOptions {
    QString correctionColor;
    ExamPaperFooterLanguage footerLanguage = ExamPaperFooterLanguage::dutch;
    std::optional<bool> gradeFrameVisible;
    std::optional<bool> totalFrameVisible;
    std::optional<bool> footerVisible;

    // The options of a new record: the default correction colour, Dutch footers, no flags.
    ProjectExportOptions();
    ProjectExportOptions(QString correctionColor, ExamPaperFooterLanguage footerLanguage);

    QColor correctionInk() const;

    // "E40477": the hex form of the palette's magenta ink.
    static const QString& defaultCorrectionColor();
    // Six upper-case hex digits of the sRGB colour, without "#"; nothing when not convertible.
    static std::optional<QString> colorHex(const QColor& color);
    // The colour of a hex text ("#" optional, either case); the magenta ink when it does not parse.
    static QColor ink(const QString& hex);
    bool includesGradeFrame() const { return gradeFrameVisible.value_or(true); }
    bool includesTotalFrame() const { return totalFrameVisible.value_or(true); }
    bool includesFooter() const { return footerVisible.value_or(true); }
    void setIncludesGradeFrame(bool v) { gradeFrameVisible = v; }
    void setIncludesTotalFrame(bool v) { totalFrameVisible = v; }
    void setIncludesFooter(bool v) { footerVisible = v; }

    // Unset grade/total visibilities take the legacy header fields; set ones stay.
    ProjectExportOptions resolvingLegacyHeaders(const std::optional<OverprintHeaderFields>& legacy) const;

    friend bool operator==(const ProjectExportOptions&, const ProjectExportOptions&) = default;
};

ZV_DECLARE_CODEC(ProjectExportOptions);

} // namespace zv
