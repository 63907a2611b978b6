// The workbook and overprint sheets of the project window: their records, what each parks, and the
// work that starts once a sheet has gone.
#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/Session/ProjectDocument.h"

namespace zv {

namespace {

// The pointer cast gives null for another type instead of throwing, so an editing error answers
// with its own description and other exceptions get their text from workflowErrorDescription.
QString sheetChainFailure(const std::exception& error)
{
    if (auto* e = dynamic_cast<const AssessmentListEditing::EditingError*>(&error))
        return e->description();
    return workflowErrorDescription(error);
}

} // namespace

// Clears the value a closed sheet showed and, for the range review and the overprint options,
// queues the follow-up. It is queued after a cancel too: whether anything was parked is looked up
// when the call runs, so a cancel needs no path of its own here.
void ProjectWindowController::sheetClosed(WindowSheet sheet)
{
    WindowSheetRecords& r = *sheetRecords_;
    // The queued calls may outlive the controller, so they hold a weak pointer and return when the
    // lock fails. What it locks is a pointer to the controller, which is why held is dereferenced
    // twice.
    std::weak_ptr<ProjectWindowController*> weak = self_;
    switch (sheet) {
    case WindowSheet::spreadsheetRangeReview:
        r.spreadsheetRangeReview.reset();
        afterDismissal_.append([weak] {
            const auto held = weak.lock();
            if (!held || !(*held)->sheetRecords_->pendingSpreadsheetImport)
                return;
            // The exchange empties the parked selection before the merge starts, so a second
            // queued call finds nothing and doesn't import the workbook again.
            SpreadsheetImportSelection selection =
                *std::exchange((*held)->sheetRecords_->pendingSpreadsheetImport, std::nullopt);
            (*held)->confirmSpreadsheetMerge(std::move(selection));
        });
        break;
    case WindowSheet::spreadsheetMergeReview: r.spreadsheetMergeReview.reset(); break;
    case WindowSheet::overprintOptions:
        r.overprintSummary.reset();
        afterDismissal_.append([weak] {
            const auto held = weak.lock();
            if (!held || !(*held)->sheetRecords_->pendingOverprint)
                return;
            ProjectWindowController& self = **held;
            // The scope is taken out before the export function is tested, so it is spent even
            // when none is set. The calibration is read from the state now, not when the sheet
            // opened.
            const OverprintScope scope = *std::exchange(self.sheetRecords_->pendingOverprint, std::nullopt);
            if (self.overprintExport_)
                self.overprintExport_(scope, self.state_.overprintCalibration);
        });
        break;
    default: break;
    }
}

void ProjectWindowController::presentSpreadsheetReview(SpreadsheetRangeReview review)
{
    if (closed_)
        return;
    // Read before the review is moved into its record, since the moved-from value can't be relied
    // on.
    const QString identity = review.id.toString(QUuid::WithoutBraces);
    // A selection left over from an earlier review could otherwise be merged when this one closes
    // without an import.
    sheetRecords_->pendingSpreadsheetImport.reset();
    sheetRecords_->spreadsheetRangeReview.emplace(std::move(review));
    presentSheet(WindowSheet::spreadsheetRangeReview, identity);
}

void ProjectWindowController::importFromSpreadsheetReview(const ExcelSupport::ImportResult& result)
{
    WindowSheetRecords& r = *sheetRecords_;
    if (!r.spreadsheetRangeReview)
        return;
    // Copies the file out of the review while it is still there; sheetClosed clears that record.
    r.pendingSpreadsheetImport = SpreadsheetImportSelection{r.spreadsheetRangeReview->file, result};
    closeSheet(WindowSheet::spreadsheetRangeReview);
}

void ProjectWindowController::cancelSpreadsheetReview()
{
    if (!sheetRecords_->spreadsheetRangeReview)
        return;
    // With nothing parked, the follow-up queued by sheetClosed returns without a merge.
    sheetRecords_->pendingSpreadsheetImport.reset();
    closeSheet(WindowSheet::spreadsheetRangeReview);
}

void ProjectWindowController::confirmSpreadsheetMerge(SpreadsheetImportSelection selection)
{
    if (closed_)
        return;
    try {
        WorkbookMerge merge(std::move(selection), project());
        if (merge.hasWarnings()) {
            const QString identity = merge.id().toString(QUuid::WithoutBraces);
            sheetRecords_->spreadsheetMergeReview.emplace(std::move(merge));
            // Marks the state of the project the merge was computed for. If this is 7 and the
            // document is at 8 when the user continues, continueSpreadsheetMerge computes the
            // merge again.
            sheetRecords_->mergeRevision = document().revision();
            presentSheet(WindowSheet::spreadsheetMergeReview, identity);
            return;
        }
        if (merge.hasAdditions())
            applySpreadsheetMerge(merge);
    } catch (const std::exception& error) {
        reportFailure(sheetChainFailure(error));
    }
}

void ProjectWindowController::continueSpreadsheetMerge()
{
    // Taking the merge out keeps it alive past sheetClosed, which resets the record, and makes a
    // repeated call return at the check below.
    std::optional<WorkbookMerge> merge = std::exchange(sheetRecords_->spreadsheetMergeReview, std::nullopt);
    if (!merge)
        return;
    closeSheet(WindowSheet::spreadsheetMergeReview);
    try {
        // The project may have changed while the sheet was up: the merge is made again for it.
        if (document().revision() != sheetRecords_->mergeRevision) {
            // Needs its own copy: emplace destroys the old merge before it builds the new one.
            SpreadsheetImportSelection selection = merge->selection();
            merge.emplace(std::move(selection), project());
        }
        if (merge->hasAdditions())
            applySpreadsheetMerge(*merge);
    } catch (const std::exception& error) {
        reportFailure(sheetChainFailure(error));
    }
}

void ProjectWindowController::cancelSpreadsheetMerge()
{
    if (sheetRecords_->spreadsheetMergeReview)
        closeSheet(WindowSheet::spreadsheetMergeReview);
}

void ProjectWindowController::applySpreadsheetMerge(const WorkbookMerge& merge)
{
    // The write goes first, so the selection is restored against the project that already holds
    // the merge.
    write(merge.applying(project()), QStringLiteral("Importeer spreadsheet"));
    const PDFViewMap views = storedViews();
    update([&](WindowState& s) { WorkspacePosition::restoreSelection(s, project(), views); });
}

void ProjectWindowController::presentOverprintOptions(const OverprintSummary& summary)
{
    if (closed_)
        return;
    sheetRecords_->pendingOverprint.reset();
    sheetRecords_->overprintSummary = summary;
    presentSheet(WindowSheet::overprintOptions, summary.id.toString(QUuid::WithoutBraces));
}

void ProjectWindowController::exportFromOverprintOptions(OverprintScope scope)
{
    if (!sheetRecords_->overprintSummary)
        return;
    // Parked before the close, because the follow-up exports nothing when it finds no scope.
    sheetRecords_->pendingOverprint = scope;
    closeSheet(WindowSheet::overprintOptions);
}

void ProjectWindowController::cancelOverprintOptions()
{
    if (!sheetRecords_->overprintSummary)
        return;
    sheetRecords_->pendingOverprint.reset();
    closeSheet(WindowSheet::overprintOptions);
}

void ProjectWindowController::rejectCloudLinkingProposals(const QSet<QUuid>& ids)
{
    if (closed_ || !project().cloudLinkingProposals)
        return;
    Project copy = project();
    QList<CloudFrameProposal>& proposals = *copy.cloudLinkingProposals;
    // removeIf returns the number removed, so ids that match no proposal cause no write.
    if (proposals.removeIf([&](const CloudFrameProposal& p) { return ids.contains(p.id); }) == 0)
        return;
    // With three proposals and two rejected, a list of one stays; with all three rejected the
    // optional itself is emptied. The reference proposals points into it and can't be used after
    // the reset.
    if (proposals.isEmpty())
        copy.cloudLinkingProposals.reset();
    write(copy, QStringLiteral("Voorstellen afwijzen"));
}

} // namespace zv
