#pragma once
// The window's workbook import: the file is read and inspected off the UI thread, a sure mapping
// is merged at once, any other goes through the range dialog; a merge with duplicates or skipped
// scores is confirmed first, and applying it is one document write. The records and the chain
// from one sheet to the next live in the window's controller; this builds the dialogs.
#include "Zervikon/Workflow/WorkbookMerge.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>
#include <variant>

class QDialog;
class QWidget;

namespace zv {

class ProjectWindowController;
class WidgetWindowPresenter;

class SpreadsheetEntry final : public QObject {
    Q_OBJECT
public:
    SpreadsheetEntry(ProjectWindowController& controller, WidgetWindowPresenter& presenter, QObject* parent = nullptr);
    ~SpreadsheetEntry() override;

    // Reads the workbook at `path` and routes it; returns at once.
    void inspect(const QString& path);
    // Merges an accepted import into the current project, or asks for confirmation first.
    void confirmMerge(SpreadsheetImportSelection selection);

    const std::optional<SpreadsheetRangeReview>& rangeReview() const;
    const std::optional<WorkbookMerge>& mergeReview() const;
    // Waits for a running read (tests).
    void waitForReading() { reading_.waitForFinished(); }

private:
    using Inspected = std::variant<SpreadsheetRangeReview, QString>;
    void finishReading(Inspected outcome);
    QDialog* rangeSheet(QWidget* parent);
    QDialog* mergeSheet(QWidget* parent);

    ProjectWindowController& controller_;
    // The read in progress; a window that closes meanwhile does not wait for it.
    QFuture<void> reading_;
};

} // namespace zv
