#pragma once
// The failures, confirmations and sheets of one project window: the one presentation the
// presenter shows as the window's state asks for it, the values the workbook and overprint sheets
// show, and what each of them parks for the work that starts once it has gone. A part of the
// window's controller, working on its state and in its reaction pass. No widgets.
#include "Zervikon/MainWindow/WindowPresentations.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class ProjectWindowController;
class WorkbookMerge;
struct CloudAssessmentRun;
struct OverprintCalibration;
struct OverprintSummary;
struct SpreadsheetImportSelection;
struct SpreadsheetRangeReview;
struct WindowSheetRecords;
enum class OverprintScope;
namespace ExcelSupport {
struct ImportResult;
}

class WindowSheets {
public:
    explicit WindowSheets(ProjectWindowController& controller);
    ~WindowSheets();

    // --- Failures and sheets ---
    std::optional<WindowPresentation> presented() const { return presented_; }
    void reportFailure(const QString& message);
    // Puts a sheet up with the identity of the value it shows.
    void presentSheet(WindowSheet sheet, const QString& identity);
    // Takes a sheet down; `afterClose` runs once the presenter has taken it away. The range
    // review and the overprint options clear their records and start what they parked then.
    void closeSheet(WindowSheet sheet, std::function<void()> afterClose = {});

    // --- Workbook and overprint sheets ---
    const WindowSheetRecords& records() const { return *records_; }
    // Shows the range review for a read workbook.
    void presentSpreadsheetReview(SpreadsheetRangeReview review);
    // The review's import: parks the selection and closes the review; the merge follows.
    void importFromSpreadsheetReview(const ExcelSupport::ImportResult& result);
    void cancelSpreadsheetReview();
    // Computes the merge of an accepted import: a failure shows in the alert, a merge with
    // warnings is confirmed first, one with additions only is applied, one adding nothing is not.
    void confirmSpreadsheetMerge(SpreadsheetImportSelection selection);
    // The merge confirmation's answers.
    void continueSpreadsheetMerge();
    void cancelSpreadsheetMerge();
    // Shows the overprint options for a prepared overprint.
    void presentOverprintOptions(const OverprintSummary& summary);
    // The options' export: parks the scope and closes them; the export runs once they are gone,
    // with the calibration of that moment.
    void exportFromOverprintOptions(OverprintScope scope);
    void cancelOverprintOptions();
    // Shows the cloud run sheet for a run of at least one target.
    void presentCloudRun(CloudAssessmentRun run);
    // The cloud linking review's rejection: the proposals with these ids leave the project, the
    // rest keep their order; with none left the list goes.
    void rejectCloudLinkingProposals(const QSet<QUuid>& ids);
    // The cloud linking review's take-over: places the proposals on a copy of the project and
    // writes it back; the error's description when it was refused (nothing written).
    std::optional<QString> applyCloudLinkingProposals(const QSet<QUuid>& ids, const QHash<QUuid, QString>& mapping);
    // The window's overprint export.
    void setOverprintExport(std::function<void(OverprintScope, const OverprintCalibration&)> run)
    {
        overprintExport_ = std::move(run);
    }

    // At the end of a reaction pass: runs the work a gone sheet parked, else brings the
    // presentation on screen in line with the state.
    void updatePresentation();
    // The window goes: the presentation on screen is taken away, without a pass.
    void dismissPresented();
    // A blocked step drops the overprint's summary and its parked export.
    void clearOverprint();

private:
    void presentationFinished(const WindowPresentation& presentation, std::optional<int> button);
    void sheetClosed(WindowSheet sheet);
    void applySpreadsheetMerge(const WorkbookMerge& merge);

    ProjectWindowController& controller_;
    std::optional<WindowPresentation> presented_;
    QList<std::function<void()>> afterDismissal_;
    std::unique_ptr<WindowSheetRecords> records_;
    std::function<void(OverprintScope, const OverprintCalibration&)> overprintExport_;
};

} // namespace zv
