#pragma once
// The content of the exam-paper library window: the list of variants with thumbnails beside the
// read-only template canvas of the selected one, and below them the buttons of manage mode
// (import, copy from the project, edit, make standard, done) or of choose mode (cancel, use for
// the project). It renders an ExamPaperLibraryState, presents what that asks for (editor sheet,
// error alert, rename dialog, removal confirmation) and runs the import of a picked blank PDF on
// the work pool.
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryState.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QThreadPool;

namespace zv {

class ExamPaperLibraryPresenter;
class ExamPaperTemplateCanvas;
class ExamPaperTemplateEditor;
class ExamPaperThumbnails;
class ProjectExportSettings;
class ScanPreviewRenderer;

// The variants as list rows, by id: a reload with the same ids in the same order changes rows in
// place, otherwise the list is laid out anew.
class ExamPaperListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, standardRole };
    using QAbstractListModel::QAbstractListModel;

    void setPapers(const QList<ProjectExamPaper>& papers, const QUuid& standard);
    const QList<ProjectExamPaper>& papers() const { return papers_; }
    const ProjectExamPaper* paper(const QModelIndex& index) const;
    QModelIndex indexOf(const QUuid& id) const;
    void paperChanged(const QUuid& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ProjectExamPaper> papers_;
    QUuid standard_;
};

class ExamPaperLibraryView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::optional<QString> location;            // the library file; none: the app's
        ExamPaperLibraryPresenter* presenter = nullptr; // none: the app's dialogs
        QThreadPool* pool = nullptr;                // none: the app's work pool
        // Turns a picked file's name and bytes into a variant; none: the library's import.
        std::function<ProjectExamPaper(const QString&, const QByteArray&)> make;
    };
    // A context-menu item of a row.
    struct MenuItem {
        QString title;
        bool enabled = true;
        bool destructive = false;
        std::function<void()> action;
    };

    ExamPaperLibraryView(ProjectExportSettings* projectExport, bool choosing, bool importImmediately,
                         std::function<void()> dismiss, Services services, QWidget* parent = nullptr);
    ~ExamPaperLibraryView() override;

    const ExamPaperLibraryState& state() const { return state_; }
    bool isChoosing() const { return state_.choosing; }

    // The actions of the rows, buttons and triggers.
    void reload();
    void select(const std::optional<QUuid>& id);
    void importPDF();
    void beginEditing(const ProjectExamPaper& paper);
    void copyCurrentProject();
    void makeStandard(const QUuid& id);
    void requestRename(const ProjectExamPaper& paper);
    void requestRemoval(const ProjectExamPaper& paper);
    void useChosen();
    // The context menu of a row (manage mode; empty in choose mode).
    QList<MenuItem> menuItems(const ProjectExamPaper& paper);

    // Parts, for tests and screenshots.
    QListView* list() const { return list_; }
    ExamPaperListModel* model() const { return model_; }
    ExamPaperTemplateCanvas* preview() const { return preview_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* bottomArea() const { return bottom_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* standardButton() const { return standard_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* useButton() const { return use_; }
    QProgressBar* busyIndicator() const { return busyIndicator_; }
    ExamPaperTemplateEditor* editor() const;
    ExamPaperThumbnails* thumbnails() const { return thumbnails_.get(); }

Q_SIGNALS:
    // After every change of the shown state (tests wait on it).
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    // Shows the state: list, preview, buttons, the editor sheet; then the error alert if set.
    void sync();
    void syncButtons();
    void syncEditor();
    void finishImport(const std::variant<ProjectExamPaper, QString>& result);
    ExamPaperLibraryPresenter& presenter() const;
    QWidget* alertParent() const;

    ExamPaperLibraryState state_;
    QPointer<ProjectExportSettings> projectExport_;
    bool importImmediately_;
    std::function<void()> dismiss_;
    Services services_;
    bool appeared_ = false;
    bool panelOpen_ = false;
    bool syncing_ = false;
    bool presentingError_ = false;

    std::unique_ptr<ScanPreviewRenderer> renderer_;
    std::unique_ptr<ExamPaperThumbnails> thumbnails_;
    ExamPaperListModel* model_ = nullptr;
    QSplitter* split_ = nullptr;
    QListView* list_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    ExamPaperTemplateCanvas* preview_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* bottom_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* standard_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* use_ = nullptr;
    QProgressBar* busyIndicator_ = nullptr;
    QPointer<ExamPaperTemplateEditor> editor_;
    QList<QPointer<ExamPaperTemplateEditor>> closing_; // hidden, deleted on a later turn
    QUuid editorDraft_;
    std::optional<ProjectExamPaper> previewed_;
};

} // namespace zv
