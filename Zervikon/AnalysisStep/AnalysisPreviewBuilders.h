#pragma once
// The previews the window builds from the project: a student's corrected A4 output and the A3
// sides of one scan file, each with the corrections of its scan pages laid over it separately.
#include "Zervikon/AnalysisStep/AnalysisPreviewSource.h"
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/OverprintCalibration.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PageCorrections.h"
#include "Zervikon/PDF/ReferenceLocation.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QHash>
#include <QList>
#include <optional>

namespace zv {
class LinkingValues;

struct AnalysisPreviewInput {
    AnalysisPreviewSource source;
    qint64 index = 0;                       // the page to open
    std::optional<ReferenceLocation> focus; // the question on the source's pages
    std::optional<QString> questionNumber;
    QHash<PageRef, PageCorrections> pageCorrections;
    QList<PageRef> correctionPages;         // a4: the scan page behind each page
    std::optional<QUuid> overprintScanID;   // a3
    std::optional<AnalysisCorrectionActions> correctionActions; // where edits of the layers go
    QColor correctionInk = CollegeColors::magentaInk();         // ink of the correction layers
};

namespace AnalysisPreviewBuilders {

// The student's pages in project page order.
QList<PageRef> studentPages(const Project& project, const Student& student);
// The export pages of `pages`, with their corrections.
QList<PDFExportPage> a4ExportPages(const Project& project, const QList<PageRef>& pages,
                                   const std::optional<QString>& referenceName);
// The student's A4 output, opened at the question's first page.
AnalysisPreviewInput studentPreview(const Project& project, const Student& student, const Question* question,
                                    const std::optional<QString>& referenceName);
AnalysisPreviewInput studentPreview(const LinkingValues& linking, const Student& student, const Question* question,
                                    const std::optional<QString>& referenceName);
// The A3 sides of a scan file's overprint sheets with the calibration's offsets; an empty a3 source
// when the scan is gone or the calibration is out of range.
AnalysisPreviewInput overprintPreview(const Project& project, OverprintSheetCache& cache, const QUuid& scanID,
                                      qint64 pageIndex, const OverprintCalibration& calibration,
                                      const std::optional<QString>& referenceName);
AnalysisPreviewInput overprintPreview(const LinkingValues& linking, OverprintSheetCache& cache, const QUuid& scanID,
                                      qint64 pageIndex, const OverprintCalibration& calibration,
                                      const std::optional<QString>& referenceName);

} // namespace AnalysisPreviewBuilders
} // namespace zv
