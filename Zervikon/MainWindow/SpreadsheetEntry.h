#pragma once
// The window's workbook import: the file is read and inspected off the UI thread, a sure mapping
// is merged at once, any other goes through the range dialog; a merge with duplicates or skipped
// scores is confirmed first, and applying it is one document write.
#include "Zervikon/Workflow/WorkbookMerge.h"

#include <QObject>
#include <QThreadPool>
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
    // `restoreSelection` runs after an applied merge.
    SpreadsheetEntry(ProjectWindowController& controller, WidgetWindowPresenter& presenter,
                     std::function<void()> restoreSelection, QObject* parent = nullptr);
    ~SpreadsheetEntry() override;

    // Reads the workbook at `path` and routes it; returns at once.
    void inspect(const QString& path);
    // Merges an accepted import into the current project, or asks for confirmation first.
    void confirmMerge(SpreadsheetImportSelection selection);

    const std::optional<SpreadsheetRangeReview>& rangeReview() const { return review_; }
    const std::optional<WorkbookMerge>& mergeReview() const { return merge_; }
    // Waits for a running read (tests).
    void waitForReading() { pool_.waitForDone(); }

private:
    using Inspected = std::variant<SpreadsheetRangeReview, QString>;
    void finishReading(Inspected outcome);
    void continueMerge();
    void apply(const WorkbookMerge& merge);
    QDialog* rangeSheet(QWidget* parent);
    QDialog* mergeSheet(QWidget* parent);

    ProjectWindowController& controller_;
    std::function<void()> restoreSelection_;
    std::optional<SpreadsheetRangeReview> review_;
    std::optional<WorkbookMerge> merge_;
    quint64 mergeRevision_ = 0;
    QThreadPool pool_;
};

} // namespace zv
