#pragma once
// The sheet "Examenpapier bewerken": the name of one exam-paper variant and its template canvas
// over a private working copy, with an undo stack of its own that only the canvas's finished drags
// fill. "Bewaar" hands the working copy to `save` (the caller stores it and closes the sheet, or
// keeps it open on a failure); "Annuleer" and Escape call `cancel`. Undo and Redo of the sheet
// act on its stack while the focus is not in the name field, which keeps its own.
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QUndoStack;

namespace zv {

class ExamPaperTemplateCanvas;
class ScanPreviewRenderer;

class ExamPaperTemplateEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{700, 660};

    ExamPaperTemplateEditor(ProjectExamPaper paper, std::function<void(const ProjectExamPaper&)> save,
                            std::function<void()> cancel, ScanPreviewRenderer* renderer = nullptr,
                            QWidget* parent = nullptr);
    ~ExamPaperTemplateEditor() override;

    const ProjectExamPaper& paper() const { return paper_; }
    QUndoStack* undoStack() const { return undo_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    ExamPaperTemplateCanvas* canvas() const { return canvas_; }

    // Escape: "Annuleer".
    void reject() override;

private:
    void setPaper(const ProjectExamPaper& paper);
    void nameEdited(const QString& text);

    ProjectExamPaper paper_;
    std::function<void(const ProjectExamPaper&)> onSave_;
    std::function<void()> onCancel_;
    QUndoStack* undo_;
    QLineEdit* name_;
    QPushButton* cancel_;
    QPushButton* save_;
    ExamPaperTemplateCanvas* canvas_;
};

} // namespace zv
