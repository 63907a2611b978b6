#pragma once
// What an analysis preview shows and how its edits reach the project: the A4 output of one
// student's corrected pages or the A3 overprint of one scan file, each rendered without
// corrections, with the current corrections of every scan page laid over it, the page it opens
// at, and the view settings the step fills in (navigation, fit, zoom, ink inversion).
#include "Zervikon/Canvas/AnalysisCorrectionActions.h"
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/PDF/PageCorrections.h"
#include "Zervikon/PDF/ReferenceLocation.h"
#include "Zervikon/Workflow/AnalysisPreviewSource.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

struct Project;
struct Student;
class WorkspacePDFZoom;

struct AnalysisDocumentPreview {
    AnalysisPreviewSource source = AnalysisPreviewSource::a4({});
    qint64 index = 0;                          // the page to open when no resumed page applies
    std::optional<ReferenceLocation> focus;    // the selected question on the source's pages
    std::optional<QString> questionNumber;
    QColor correctionInk = CollegeColors::magentaInk(); // ink of the correction layers
    std::optional<QUuid> navigationID;
    std::optional<PDFPageFitRequest> pageFitRequest;
    std::optional<qint64> resumedPage;
    std::shared_ptr<WorkspacePDFZoom> workspaceZoom;
    bool invertsPDFColors = false;
    bool showsPrintableMargins = false;        // a3 only
    std::function<void(qint64 page)> onVisiblePageChanged;
    QHash<PageRef, PageCorrections> pageCorrections;
    QList<PageRef> correctionPages;            // a4: the scan page behind each rendered page
    std::optional<QUuid> overprintScanID;      // a3: the scan file the sides show
    std::optional<AnalysisCorrectionActions> correctionActions;
    // What the view reports into once its pages in sight are drawn, while the step fade waits.
    std::optional<WorkspacePDFReadiness> readiness;

    // `resumedPage` when it lies in 0 ..< correctionPages.count, else `index`.
    qint64 targetPageIndex() const;
    // A valid resumed page is reopened without bringing the focus into view.
    bool restoresPageOnly() const { return targetPageIndex() != index; }
};

// The student's pages in project page order (scan files in import order, pages in file order);
// pages the project no longer has are left out.
QList<PageRef> analysisStudentPages(const Project& project, const Student& student);

} // namespace zv
