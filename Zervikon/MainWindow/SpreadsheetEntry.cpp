#include "Zervikon/MainWindow/SpreadsheetEntry.h"

#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/MainWindow/WindowMenus.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/MainWindow/WorkbookMergeSummary.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QPointer>
#include <QTimer>

namespace zv {

namespace {

const QString spreadsheetImportActionName = QStringLiteral("Importeer spreadsheet");

QString spreadsheetEntryFailure(const std::exception& error)
{
    if (auto* e = dynamic_cast<const AssessmentListEditing::EditingError*>(&error))
        return e->description();
    return workflowErrorDescription(error);
}

} // namespace

SpreadsheetEntry::SpreadsheetEntry(ProjectWindowController& controller, WidgetWindowPresenter& presenter,
                                   std::function<void()> restoreSelection, QObject* parent)
    : QObject(parent), controller_(controller), restoreSelection_(std::move(restoreSelection))
{
    pool_.setMaxThreadCount(1);
    QPointer<SpreadsheetEntry> self(this);
    presenter.setSheetFactory(WindowSheet::spreadsheetRangeReview, [self](const WindowPresentation&, QWidget* parent) {
        return self ? self->rangeSheet(parent) : nullptr;
    });
    presenter.setSheetFactory(WindowSheet::spreadsheetMergeReview, [self](const WindowPresentation&, QWidget* parent) {
        return self ? self->mergeSheet(parent) : nullptr;
    });
}

// A read still running posts to this object; waiting here keeps it alive until then, and the
// posted result is dropped with the object.
SpreadsheetEntry::~SpreadsheetEntry() { pool_.waitForDone(); }

void SpreadsheetEntry::inspect(const QString& path)
{
    if (!WindowMenus::canImportProjectFile(controller_.importConditions(), InputKind::workbook))
        return;
    controller_.update([](WindowState& s) { s.inspectingSpreadsheet = true; });
    pool_.start([this, path] {
        auto outcome = std::make_shared<Inspected>(QString());
        try {
            ProjectImportFile file =
                ProjectImportFile::read(path, std::nullopt, false, ExcelSupport::maximumImportBytes);
            ExcelSupport::ImportWorkbook workbook = ExcelSupport::inspectImport(file.contents, file.name);
            outcome->emplace<SpreadsheetRangeReview>(std::move(file), std::move(workbook));
        } catch (const std::exception& error) {
            *outcome = spreadsheetEntryFailure(error);
        } catch (...) {
            *outcome = QStringLiteral("De actie kon niet worden uitgevoerd.");
        }
        QMetaObject::invokeMethod(this, [this, outcome] { finishReading(std::move(*outcome)); }, Qt::QueuedConnection);
    });
}

void SpreadsheetEntry::finishReading(Inspected outcome)
{
    const auto done = [this] { controller_.update([](WindowState& s) { s.inspectingSpreadsheet = false; }); };
    if (const QString* failure = std::get_if<QString>(&outcome)) {
        controller_.closeImportMenu();
        controller_.reportFailure(*failure);
        done();
        return;
    }
    SpreadsheetRangeReview review = std::get<SpreadsheetRangeReview>(std::move(outcome));
    if (controller_.recognition().scope()) {
        // Both recognition scopes read the roster; the workbook is dropped.
        controller_.reportFailure(ProjectImportError(ProjectImportError::Case::recognitionBusy).description());
        controller_.closeImportMenu();
        done();
        return;
    }
    controller_.closeImportMenu();
    const auto& suggestion = review.workbook.suggestion;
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
    const QString identity = review.id.toString(QUuid::WithoutBraces);
    review_.emplace(std::move(review));
    controller_.presentSheet(WindowSheet::spreadsheetRangeReview, identity);
    done();
}

void SpreadsheetEntry::confirmMerge(SpreadsheetImportSelection selection)
{
    try {
        WorkbookMerge merge(std::move(selection), controller_.project());
        if (merge.hasWarnings()) {
            const QString identity = merge.id().toString(QUuid::WithoutBraces);
            merge_.emplace(std::move(merge));
            mergeRevision_ = controller_.document().revision();
            controller_.presentSheet(WindowSheet::spreadsheetMergeReview, identity);
            return;
        }
        if (merge.hasAdditions())
            apply(merge);
    } catch (const std::exception& error) {
        controller_.reportFailure(spreadsheetEntryFailure(error));
    }
}

void SpreadsheetEntry::continueMerge()
{
    std::optional<WorkbookMerge> merge = std::exchange(merge_, std::nullopt);
    if (!merge)
        return;
    try {
        // The project may have changed while the sheet was open: the merge is made again for it.
        if (controller_.document().revision() != mergeRevision_) {
            SpreadsheetImportSelection selection = merge->selection();
            merge.emplace(std::move(selection), controller_.project());
        }
        if (merge->hasAdditions())
            apply(*merge);
    } catch (const std::exception& error) {
        controller_.reportFailure(spreadsheetEntryFailure(error));
    }
}

void SpreadsheetEntry::apply(const WorkbookMerge& merge)
{
    controller_.write(merge.applying(controller_.project()), spreadsheetImportActionName);
    if (restoreSelection_)
        restoreSelection_();
}

QDialog* SpreadsheetEntry::rangeSheet(QWidget* parent)
{
    if (!review_)
        return nullptr;
    QPointer<SpreadsheetEntry> self(this);
    const QUuid id = review_->id;
    auto onImport = [self, id](const ExcelSupport::ImportResult& result) {
        if (!self || !self->review_ || self->review_->id != id)
            return;
        SpreadsheetImportSelection selection{self->review_->file, result};
        self->review_.reset();
        // The merge starts once the dialog has gone.
        QTimer::singleShot(0, self, [self, selection = std::move(selection)]() mutable {
            if (self)
                self->confirmMerge(std::move(selection));
        });
    };
    auto onCancel = [self, id] {
        if (self && self->review_ && self->review_->id == id)
            self->review_.reset();
    };
    return SpreadsheetRangeDialog::present(parent, review_->workbook, review_->file.name,
                                           accent(controller_.state().workStep), std::move(onImport),
                                           std::move(onCancel));
}

QDialog* SpreadsheetEntry::mergeSheet(QWidget* parent)
{
    if (!merge_)
        return nullptr;
    QPointer<SpreadsheetEntry> self(this);
    const QUuid id = merge_->id();
    const auto current = [self, id] { return self && self->merge_ && self->merge_->id() == id; };
    auto onContinue = [self, current] {
        if (current())
            self->continueMerge();
    };
    auto onCancel = [self, current] {
        if (current())
            self->merge_.reset();
    };
    return WorkbookMergeConfirmation::present(parent, WorkbookMergeSummary::of(*merge_), std::move(onContinue),
                                              std::move(onCancel), accent(controller_.state().workStep));
}

} // namespace zv
