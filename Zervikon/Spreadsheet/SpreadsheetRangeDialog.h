#pragma once
// The sheet "Spreadsheet controleren": the teacher picks a worksheet and the cell ranges of names,
// question numbers, maximum points and RTTI categories, typed or picked in the worksheet preview,
// and imports them. The dialog's state and rules are a SpreadsheetRangeDraft; range edits are
// "Celbereiken" steps on the dialog's own undo stack, which the range fields share.
#include "Zervikon/Spreadsheet/SpreadsheetRangeDraft.h"

#include <QColor>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace zv {

class SpreadsheetPreviewPane;
class WorkspaceEntryOutline;

class SpreadsheetRangeDialog final : public QDialog {
    Q_OBJECT
public:
    using ImportHandler = std::function<void(const ExcelSupport::ImportResult&)>;

    // The dialog itself never closes: "Importeer" hands the result to `onImport`, "Annuleer" calls
    // `onCancel`, and the caller closes it.
    SpreadsheetRangeDialog(ExcelSupport::ImportWorkbook workbook, QString fileName, QColor accent, ImportHandler onImport,
                           std::function<void()> onCancel, QWidget* parent = nullptr);
    ~SpreadsheetRangeDialog() override;

    // Opens the dialog as a sheet over `parent` and closes it after an import (once `onImport` has
    // run) or a cancel.
    static SpreadsheetRangeDialog* present(QWidget* parent, ExcelSupport::ImportWorkbook workbook, const QString& fileName,
                                           const QColor& accent, ImportHandler onImport,
                                           std::function<void()> onCancel = {});

    SpreadsheetRangeDraft& draft() { return *draft_; }
    QComboBox* sheetPicker() const { return picker_; }
    QLineEdit* rangeField(ImportField field) const { return fields_[size_t(field)].edit; }
    QToolButton* crosshair(ImportField field) const { return fields_[size_t(field)].crosshair; }
    // The worksheet preview of the chosen sheet; none while it shows "Dit werkblad is leeg.".
    SpreadsheetPreviewPane* preview() const { return pane_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return errorText_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

    // Ends the dialog: the history is dropped and the window closes.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    struct FieldRow {
        QLineEdit* edit = nullptr;
        QToolButton* crosshair = nullptr;
        WorkspaceEntryOutline* outline = nullptr;
    };
    QWidget* buildHeader(const QString& fileName);
    QWidget* buildRanges();
    QWidget* buildPreview();
    void refresh();
    void fitHeight();
    void refreshPreview();
    void runImport();
    void runCancel();
    void applyStyles();
    std::optional<ImportField> fieldOf(QObject* watched) const;

    std::unique_ptr<SpreadsheetRangeDraft> draft_;
    QColor accent_;
    ImportHandler onImport_;
    std::function<void()> onCancel_;
    void finishDismissal();
    bool dismissing_ = false;

    QComboBox* picker_ = nullptr;
    std::array<FieldRow, 4> fields_;
    QLabel* pickingTitle_ = nullptr;
    QWidget* previewHost_ = nullptr;
    QVBoxLayout* previewLayout_ = nullptr;
    SpreadsheetPreviewPane* pane_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QString paneSheetID_;
    QWidget* errorRow_ = nullptr;
    QLabel* errorIcon_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* import_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QLabel* tile_ = nullptr;
};

} // namespace zv
