/*
 * Keeps the presentation on screen in step with the window's state and starts the work that waits
 * for a sheet to go. The presenting calls fill a record and put a request in the state;
 * updatePresentation compares what the state wants with presented_ and has the presenter show or
 * dismiss it. The user's answer comes back through presentationFinished. Closing a sheet clears
 * its record through sheetClosed, and follow-up work waits in afterDismissal_ until presented_ is
 * empty. A value needed after the close must therefore be parked or taken out before closeSheet is
 * called.
 */
#include "Zervikon/MainWindow/WindowSheets.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowResets.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/Session/ProjectDocument.h"

namespace zv {

namespace {

// Editing errors are tested first because they bring a description of their own;
// workflowErrorDescription covers the rest.
QString sheetChainFailure(const std::exception& error)
{
    if (auto* e = dynamic_cast<const AssessmentListEditing::EditingError*>(&error))
        return e->description();
    return workflowErrorDescription(error);
}

} // namespace

WindowSheets::WindowSheets(ProjectWindowController& controller)
    : controller_(controller), records_(std::make_unique<WindowSheetRecords>())
{
}

// Defined here, where WindowSheetRecords is a complete type. The header only declares it, and the
// unique_ptr can't delete an incomplete type.
WindowSheets::~WindowSheets() = default;

void WindowSheets::reportFailure(const QString& message)
{
    // The message stays in the state until presentationFinished clears it, so a second failure
    // before then replaces the first.
    controller_.update([&](WindowState& s) { s.failure = message; });
}

void WindowSheets::presentSheet(WindowSheet sheet, const QString& identity)
{
    controller_.update([&](WindowState& s) {
        // The cloud linking review is a flag in the state and leaves the identity unused; other
        // sheets are requested under theirs.
        if (sheet == WindowSheet::cloudLinkingReview)
            s.showsCloudLinkingReview = true;
        else
            s.sheetRequests.insert(sheet, identity);
    });
}

void WindowSheets::closeSheet(WindowSheet sheet, std::function<void()> afterClose)
{
    // Queued ahead of sheetClosed, so the caller's work runs before the follow-up the sheet itself
    // queues.
    if (afterClose)
        afterDismissal_.append(std::move(afterClose));
    // The follow-up must be in the queue before the update below: when the close comes from
    // presentationFinished, presented_ is already empty and the next pass may run the queue.
    sheetClosed(sheet);
    controller_.update([&](WindowState& s) {
        if (sheet == WindowSheet::cloudLinkingReview)
            s.showsCloudLinkingReview = false;
        else if (sheet == WindowSheet::manualAssessmentEntry)
            s.manualAssessmentEntry.reset();
        else
            s.sheetRequests.remove(sheet);
    });
}

// Takes at most one step per call: run the queue, dismiss, or present. To replace sheet A by sheet
// B, one call dismisses A, the next runs the work A left, if any, and a later one presents B. The
// empty updates ask for that next pass without changing the state.
void WindowSheets::updatePresentation()
{
    if (controller_.isClosed())
        return;
    // The work parked by a sheet starts once the sheet has gone.
    if (!presented_ && !afterDismissal_.isEmpty()) {
        // The queue is emptied before the calls run, since a call may close or present a sheet and
        // so append new work or start another pass. The loop then walks a list that can't change
        // under it, and no call runs twice.
        const QList<std::function<void()>> calls = std::exchange(afterDismissal_, {});
        for (const auto& call : calls)
            call();
        controller_.update({});
        return;
    }
    const std::optional<WindowPresentation> wanted = WindowPresentations::current(controller_.state());
    // Equal also when both are empty: nothing is wanted and nothing is up.
    if (wanted == presented_)
        return;
    if (presented_) {
        const WindowPresentation gone = *presented_;
        // Emptied before the dismissal, so an answer arriving because of it no longer matches in
        // presentationFinished.
        presented_.reset();
        controller_.presenter().dismiss(gone);
        controller_.update({});
        return;
    }
    // Set before present, so an answer that comes during that call is already recognised.
    presented_ = wanted;
    // The presenter may hold the callback longer than the window lives. The weak handle turns a
    // late answer into nothing, and the callback carries its own copy of the presentation.
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    const WindowPresentation shown = *wanted;
    controller_.presenter().present(shown, [weak, shown](std::optional<int> button) {
        if (const auto held = weak.lock())
            (*held)->sheets().presentationFinished(shown, button);
    });
}

void WindowSheets::dismissPresented()
{
    if (!presented_)
        return;
    // Leaves the state and the queue as they are; work still parked isn't started from here.
    const WindowPresentation shown = *std::exchange(presented_, std::nullopt);
    controller_.presenter().dismiss(shown);
}

void WindowSheets::clearOverprint()
{
    // A follow-up that is already queued finds no scope and returns, so afterDismissal_ needn't be
    // searched.
    records_->overprintSummary.reset();
    records_->pendingOverprint.reset();
}

void WindowSheets::presentationFinished(const WindowPresentation& shown, std::optional<int> button)
{
    // Drops an answer to a presentation that has since been dismissed or replaced, as presented_
    // is then empty or different.
    if (controller_.isClosed() || presented_ != shown)
        return;
    // Must be empty before the updates below, or updatePresentation would hold back the queued
    // work and try to dismiss what has already gone.
    presented_.reset();
    const auto isDestructive = [&] {
        // No button or an index outside the list counts as a refusal. With two buttons, 0 and 1
        // are looked up, while 2 and -1 answer false without touching the list.
        return button && *button >= 0 && *button < shown.alert.buttons.size() &&
               shown.alert.buttons[*button].role == WindowAlertButton::Role::destructive;
    };
    switch (shown.kind) {
    case WindowPresentation::Kind::failure: controller_.update([](WindowState& s) { s.failure.reset(); }); break;
    case WindowPresentation::Kind::workflowReset: {
        // The step is copied out and the request cleared before the reset runs, so a pass started
        // by the reset doesn't find the same question again.
        const std::optional<WorkStep> step = controller_.state().workflowReset;
        controller_.stateRecord().workflowReset.reset();
        if (step && isDestructive())
            controller_.resets().resetWorkflow(*step);
        controller_.update({});
        break;
    }
    case WindowPresentation::Kind::bookletRemoval: {
        // The copy keeps the sets available after the request has left the state.
        const std::optional<BookletToRemove> booklet = controller_.state().bookletToRemove;
        controller_.stateRecord().bookletToRemove.reset();
        if (booklet && isDestructive())
            controller_.resets().removeBooklets(booklet->sets);
        controller_.update({});
        break;
    }
    case WindowPresentation::Kind::sheet:
        // A sheet the user takes away goes through the same close as one closed from code, so its
        // record is cleared and its follow-up queued as well.
        if (shown.sheet)
            closeSheet(*shown.sheet);
        break;
    }
}

void WindowSheets::sheetClosed(WindowSheet sheet)
{
    WindowSheetRecords& r = *records_;
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    switch (sheet) {
    case WindowSheet::spreadsheetRangeReview:
        r.spreadsheetRangeReview.reset();
        afterDismissal_.append([weak] {
            const auto held = weak.lock();
            if (!held || !(*held)->sheets().records_->pendingSpreadsheetImport)
                return;
            // Taken out before confirmSpreadsheetMerge, which may present the next sheet and start
            // further passes.
            SpreadsheetImportSelection selection =
                *std::exchange((*held)->sheets().records_->pendingSpreadsheetImport, std::nullopt);
            (*held)->sheets().confirmSpreadsheetMerge(std::move(selection));
        });
        break;
    case WindowSheet::spreadsheetMergeReview: r.spreadsheetMergeReview.reset(); break;
    case WindowSheet::cloudAssessmentRun: r.cloudRun.reset(); break;
    case WindowSheet::overprintOptions:
        r.overprintSummary.reset();
        afterDismissal_.append([weak] {
            const auto held = weak.lock();
            if (!held || !(*held)->sheets().records_->pendingOverprint)
                return;
            ProjectWindowController& self = **held;
            const OverprintScope scope = *std::exchange(self.sheets().records_->pendingOverprint, std::nullopt);
            if (self.sheets().overprintExport_)
                self.sheets().overprintExport_(scope, self.state().overprintCalibration);
        });
        break;
    // The other sheets have no value in the records.
    default: break;
    }
}

void WindowSheets::presentCloudRun(CloudAssessmentRun run)
{
    if (controller_.isClosed() || run.targets.isEmpty())
        return;
    // The id is read first because the run is moved into its record on the next line.
    const QString identity = run.id.toString(QUuid::WithoutBraces);
    records_->cloudRun.emplace(std::move(run));
    presentSheet(WindowSheet::cloudAssessmentRun, identity);
}

void WindowSheets::presentSpreadsheetReview(SpreadsheetRangeReview review)
{
    if (controller_.isClosed())
        return;
    const QString identity = review.id.toString(QUuid::WithoutBraces);
    records_->pendingSpreadsheetImport.reset();
    records_->spreadsheetRangeReview.emplace(std::move(review));
    presentSheet(WindowSheet::spreadsheetRangeReview, identity);
}

void WindowSheets::importFromSpreadsheetReview(const ExcelSupport::ImportResult& result)
{
    WindowSheetRecords& r = *records_;
    if (!r.spreadsheetRangeReview)
        return;
    // Must precede closeSheet: the file comes from the review, which sheetClosed resets, and the
    // follow-up looks for this selection.
    r.pendingSpreadsheetImport = SpreadsheetImportSelection{r.spreadsheetRangeReview->file, result};
    closeSheet(WindowSheet::spreadsheetRangeReview);
}

void WindowSheets::cancelSpreadsheetReview()
{
    if (!records_->spreadsheetRangeReview)
        return;
    records_->pendingSpreadsheetImport.reset();
    closeSheet(WindowSheet::spreadsheetRangeReview);
}

void WindowSheets::confirmSpreadsheetMerge(SpreadsheetImportSelection selection)
{
    if (controller_.isClosed())
        return;
    try {
        WorkbookMerge merge(std::move(selection), controller_.project());
        if (merge.hasWarnings()) {
            const QString identity = merge.id().toString(QUuid::WithoutBraces);
            records_->spreadsheetMergeReview.emplace(std::move(merge));
            // Kept beside the merge so that continueSpreadsheetMerge can tell whether the project
            // has moved on since.
            records_->mergeRevision = controller_.document().revision();
            presentSheet(WindowSheet::spreadsheetMergeReview, identity);
            return;
        }
        if (merge.hasAdditions())
            applySpreadsheetMerge(merge);
    } catch (const std::exception& error) {
        reportFailure(sheetChainFailure(error));
    }
}

void WindowSheets::continueSpreadsheetMerge()
{
    // Moved out before closeSheet resets the record; an empty result means there is no merge to
    // answer for.
    std::optional<WorkbookMerge> merge = std::exchange(records_->spreadsheetMergeReview, std::nullopt);
    if (!merge)
        return;
    closeSheet(WindowSheet::spreadsheetMergeReview);
    try {
        // The project may have changed while the sheet was up: the merge is made again for it.
        if (controller_.document().revision() != records_->mergeRevision) {
            SpreadsheetImportSelection selection = merge->selection();
            merge.emplace(std::move(selection), controller_.project());
        }
        if (merge->hasAdditions())
            applySpreadsheetMerge(*merge);
    } catch (const std::exception& error) {
        reportFailure(sheetChainFailure(error));
    }
}

void WindowSheets::cancelSpreadsheetMerge()
{
    if (records_->spreadsheetMergeReview)
        closeSheet(WindowSheet::spreadsheetMergeReview);
}

void WindowSheets::applySpreadsheetMerge(const WorkbookMerge& merge)
{
    controller_.write(merge.applying(controller_.project()), QStringLiteral("Importeer spreadsheet"));
    const PDFViewMap views = controller_.storedViews();
    controller_.update([&](WindowState& s) { WorkspacePosition::restoreSelection(s, controller_.project(), views); });
}

void WindowSheets::presentOverprintOptions(const OverprintSummary& summary)
{
    if (controller_.isClosed())
        return;
    // Clears a scope left by an earlier sheet, which would otherwise be exported if this one is
    // closed without a choice.
    records_->pendingOverprint.reset();
    records_->overprintSummary = summary;
    presentSheet(WindowSheet::overprintOptions, summary.id.toString(QUuid::WithoutBraces));
}

void WindowSheets::exportFromOverprintOptions(OverprintScope scope)
{
    if (!records_->overprintSummary)
        return;
    records_->pendingOverprint = scope;
    closeSheet(WindowSheet::overprintOptions);
}

void WindowSheets::cancelOverprintOptions()
{
    if (!records_->overprintSummary)
        return;
    // The close still queues the export's follow-up, which finds no scope and ends there.
    records_->pendingOverprint.reset();
    closeSheet(WindowSheet::overprintOptions);
}

void WindowSheets::rejectCloudLinkingProposals(const QSet<QUuid>& ids)
{
    if (controller_.isClosed() || !controller_.project().cloudLinkingProposals)
        return;
    Project copy = controller_.project();
    QList<CloudFrameProposal>& proposals = *copy.cloudLinkingProposals;
    if (proposals.removeIf([&](const CloudFrameProposal& p) { return ids.contains(p.id); }) == 0)
        return;
    // An empty list is turned into no list, which the check at the top treats as nothing to
    // reject.
    if (proposals.isEmpty())
        copy.cloudLinkingProposals.reset();
    controller_.write(copy, QStringLiteral("Voorstellen afwijzen"));
}

std::optional<QString> WindowSheets::applyCloudLinkingProposals(const QSet<QUuid>& ids,
                                                                const QHash<QUuid, QString>& mapping)
{
    // A closed window answers with an error text, so nullopt means that the take-over was written.
    if (controller_.isClosed())
        return CloudAssessmentError::projectChanged().description();
    // The commands work on this copy, so a refusal part of the way through leaves the project as
    // it was.
    Project copy = controller_.project();
    try {
        CloudLinkingProposalCommands::apply(ids, mapping, copy);
    } catch (const CloudAssessmentError& e) {
        return e.description();
    }
    controller_.write(copy, QStringLiteral("Voorstellen overnemen"));
    return std::nullopt;
}

} // namespace zv
