/*
 * Takes a workbook from a path to a merge or to a question for the teacher. inspect() reads on the
 * shared pool and queues the outcome to the application's thread, where finishReading() sends it
 * to a failure message, to confirmMerge() or to a range review. The open reviews are records of
 * the controller's sheets; the factories registered in the constructor build a dialog from such a
 * record when the presenter asks for one. inspectingSpreadsheet is set before the read starts and
 * cleared on every way out of finishReading().
 */
#include "Zervikon/MainWindow/SpreadsheetEntry.h"

#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/ProjectWindow/WindowMenus.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/MainWindow/WorkbookMergeSummary.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include "Platform/Tasks/WorkPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

SpreadsheetEntry::SpreadsheetEntry(ProjectWindowController& controller, WidgetWindowPresenter& presenter,
                                   QObject* parent)
    : QObject(parent), controller_(controller)
{
    // The factories hold a guarded pointer: one called after this object has gone returns no
    // dialog.
    QPointer<SpreadsheetEntry> self(this);
    presenter.setSheetFactory(WindowSheet::spreadsheetRangeReview, [self](const WindowPresentation&, QWidget* parent) {
        return self ? self->rangeSheet(parent) : nullptr;
    });
    presenter.setSheetFactory(WindowSheet::spreadsheetMergeReview, [self](const WindowPresentation&, QWidget* parent) {
        return self ? self->mergeSheet(parent) : nullptr;
    });
}

// A read still running hands its result to the application's thread, which drops it when this
// object has gone: closing the window never waits for the read.
SpreadsheetEntry::~SpreadsheetEntry() = default;

void SpreadsheetEntry::inspect(const QString& path)
{
    // A closed gate ends the call before the flag is set, so there is nothing to undo and no
    // message appears.
    if (!WindowMenus::canImportProjectFile(controller_.menus().importConditions(), InputKind::workbook))
        return;
    controller_.update([](WindowState& s) { s.inspectingSpreadsheet = true; });
    const QPointer<SpreadsheetEntry> self(this);
    reading_ = QtConcurrent::run(&WorkPool::shared(), [self, path] {
        // The outcome starts as an empty text and ends as either a review or a failure text. Every
        // exception becomes a text inside the job, because the hand-over below must also run after
        // a failure: without it inspectingSpreadsheet would stay true. The shared pointer lets the
        // queued call take the workbook over without copying it.
        auto outcome = std::make_shared<Inspected>(QString());
        try {
            ProjectImportFile file =
                ProjectImportFile::read(path, std::nullopt, false, ExcelSupport::maximumImportBytes);
            ExcelSupport::ImportWorkbook workbook = ExcelSupport::inspectImport(file.contents, file.name);
            outcome->emplace<SpreadsheetRangeReview>(std::move(file), std::move(workbook));
        } catch (const AssessmentListEditing::EditingError& error) {
            *outcome = error.description();
        } catch (const std::exception& error) {
            *outcome = workflowErrorDescription(error);
        } catch (...) {
            *outcome = QStringLiteral("De actie kon niet worden uitgevoerd.");
        }
        // Queued to the application object, which does not depend on this window. The job only
        // passes self along; it is tested and used in the queued call, not on the pool's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome] {
                if (self)
                    self->finishReading(std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}

void SpreadsheetEntry::finishReading(Inspected outcome)
{
    const auto done = [this] { controller_.update([](WindowState& s) { s.inspectingSpreadsheet = false; }); };
    if (const QString* failure = std::get_if<QString>(&outcome)) {
        controller_.menus().closeImportMenu();
        controller_.sheets().reportFailure(*failure);
        done();
        return;
    }
    SpreadsheetRangeReview review = std::get<SpreadsheetRangeReview>(std::move(outcome));
    // Asked again on arrival, since a recognition may have started while the file was being read.
    if (controller_.work().recognition().scope()) {
        // Both recognition scopes read the roster; the workbook is dropped.
        controller_.sheets().reportFailure(ProjectImportError(ProjectImportError::Case::recognitionBusy).description());
        controller_.menus().closeImportMenu();
        done();
        return;
    }
    controller_.menus().closeImportMenu();
    // A reference into review, so it may be used only until review is moved into the sheets below.
    // The direct route moves just review.file, after the mapping has been parsed.
    const auto& suggestion = review.workbook.suggestion;
    // Only a high-confidence mapping that also parses skips the range dialog. No suggestion, a
    // lower confidence and a high one whose parse throws all leave by presentSpreadsheetReview().
    if (suggestion && suggestion->confidence == ExcelSupport::ImportConfidence::high) {
        std::optional<ExcelSupport::ImportResult> parsed;
        try {
            parsed = review.workbook.parse(suggestion->mapping);
        } catch (const std::exception&) {
            // A proposal that does not parse goes to the range dialog.
        }
        if (parsed) {
            done();
            confirmMerge(SpreadsheetImportSelection{std::move(review.file), std::move(*parsed)});
            return;
        }
    }
    controller_.sheets().presentSpreadsheetReview(std::move(review));
    done();
}

void SpreadsheetEntry::confirmMerge(SpreadsheetImportSelection selection)
{
    controller_.sheets().confirmSpreadsheetMerge(std::move(selection));
}

// Refers to the sheets' own record, not to a copy: it follows when the record is cleared or
// replaced. Code that runs later should keep the id and look the record up again, as the dialog
// callbacks do.
const std::optional<SpreadsheetRangeReview>& SpreadsheetEntry::rangeReview() const
{
    return controller_.sheets().records().spreadsheetRangeReview;
}

const std::optional<WorkbookMerge>& SpreadsheetEntry::mergeReview() const
{
    return controller_.sheets().records().spreadsheetMergeReview;
}

// Gives no dialog when the record has been cleared before the presenter asks for one.
QDialog* SpreadsheetEntry::rangeSheet(QWidget* parent)
{
    const auto& review = rangeReview();
    if (!review)
        return nullptr;
    QPointer<ProjectWindowController> controller(&controller_);
    const QUuid id = review->id;
    // Ties the callbacks to the review this dialog was built for. If review A has been replaced by
    // review B while A's dialog is still open, the ids differ and a click in A's dialog does
    // nothing. A true result also means the controller still exists, so the callbacks may use it
    // without a test of their own.
    const auto current = [controller, id] {
        return controller && controller->sheets().records().spreadsheetRangeReview &&
               controller->sheets().records().spreadsheetRangeReview->id == id;
    };
    // The merge starts once the dialog has gone.
    auto onImport = [controller, current](const ExcelSupport::ImportResult& result) {
        if (current())
            controller->sheets().importFromSpreadsheetReview(result);
    };
    auto onCancel = [controller, current] {
        if (current())
            controller->sheets().cancelSpreadsheetReview();
    };
    return SpreadsheetRangeDialog::present(parent, review->workbook, review->file.name, accent(WorkStep::assignment),
                                           std::move(onImport), std::move(onCancel));
}

// Works like rangeSheet(), with the merge's id as the tie between dialog and record.
QDialog* SpreadsheetEntry::mergeSheet(QWidget* parent)
{
    const auto& merge = mergeReview();
    if (!merge)
        return nullptr;
    QPointer<ProjectWindowController> controller(&controller_);
    const QUuid id = merge->id();
    const auto current = [controller, id] {
        return controller && controller->sheets().records().spreadsheetMergeReview &&
               controller->sheets().records().spreadsheetMergeReview->id() == id;
    };
    // Hands nothing back, unlike the range dialog, which returns a parsed result: the merge itself
    // stays in the record.
    auto onContinue = [controller, current] {
        if (current())
            controller->sheets().continueSpreadsheetMerge();
    };
    auto onCancel = [controller, current] {
        if (current())
            controller->sheets().cancelSpreadsheetMerge();
    };
    // The dialog receives a summary taken at this moment, so it does not follow later changes to
    // the record.
    return WorkbookMergeConfirmation::present(parent, WorkbookMergeSummary::of(*merge), std::move(onContinue),
                                              std::move(onCancel), accent(WorkStep::assignment));
}

} // namespace zv
