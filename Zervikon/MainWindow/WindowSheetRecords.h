#pragma once
// The values the window's workbook and overprint sheets show, and what each parks for the work
// that starts once it has closed. Held by the window's controller; not saved.
#include "Zervikon/CloudRun/CloudRunService.h"
#include "Zervikon/Workflow/WorkbookMerge.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <optional>

namespace zv {

struct WindowSheetRecords {
    // The range review shows this workbook; an import parks its selection until the review has
    // closed, then the merge is computed.
    std::optional<SpreadsheetRangeReview> spreadsheetRangeReview;
    std::optional<SpreadsheetImportSelection> pendingSpreadsheetImport;
    // The merge confirmation shows this merge, computed at this document revision.
    std::optional<WorkbookMerge> spreadsheetMergeReview;
    quint64 mergeRevision = 0;
    // The overprint options show this summary; a chosen export waits until they have closed.
    std::optional<OverprintSummary> overprintSummary;
    std::optional<OverprintScope> pendingOverprint;
    // The run the cloud run sheet sends.
    std::optional<CloudAssessmentRun> cloudRun;
};

} // namespace zv
