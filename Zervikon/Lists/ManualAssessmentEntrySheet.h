#pragma once
// The entry sheet in which the teacher types or pastes a class list or a question list: a
// window-modal dialog over the window that opens it, for a project's list or for a saved list of
// the library. It keeps its draft in a ManualAssessmentEntryModel with its own undo history, hands
// the result to its opener on save and never closes itself: the opener calls dismiss().
#include "Zervikon/Lists/LocalAssessmentLists.h"
#include "Zervikon/Lists/ManualAssessmentEntryModel.h"
#include "Zervikon/Model/WorkStep.h"

#include <QDialog>
#include <QPointer>
#include <QUndoStack>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zv {
class AssessmentListLibraryView;
class AssessmentRowDrag;
class EntryFrame;
class ListAlerts;
class ManualEntryRowList;

class ManualAssessmentEntrySheet final : public QDialog {
    Q_OBJECT
public:
    struct Options {
        WorkStep step = WorkStep::marking;
        LocalAssessmentLists store{};
        // None: the app's message boxes.
        ListAlerts* alerts = nullptr;
        // The visible height of the screen the height is fitted to; none: the primary screen's.
        std::optional<int> screenHeight;
    };
    using Cancel = std::function<void()>;

    // For a project's list.
    ManualAssessmentEntrySheet(ManualAssessmentEntryKind kind, const QString& designation,
                               QList<ManualAssessmentDraftRow> existingRows, QSet<QUuid> protectedRowIDs,
                               ManualAssessmentEntryModel::ProjectSave onSave, Cancel onCancel, Options options,
                               QWidget* parent);
    // For a saved list of the library.
    ManualAssessmentEntrySheet(const SavedAssessmentList& list, bool isNew, QList<ManualAssessmentDraftRow> existingRows,
                               ManualAssessmentEntryModel::LibrarySave onSave, Cancel onCancel, Options options,
                               QWidget* parent);
    ~ManualAssessmentEntrySheet() override;

    ManualAssessmentEntryModel& model() { return *model_; }
    QUndoStack& history() { return history_; }
    const Options& options() const { return options_; }

    // The sheet's height: per destination and opening rows, fitted to the screen where it may.
    static int fittedHeight(bool library, bool isNew, bool hasExistingRows, std::optional<int> screenHeight);
    QString title() const;
    QString subtitle() const;
    // The save button's title: "Bewaar lijst", "Voeg toe" or "Bewaar wijzigingen".
    QString saveTitle() const;
    bool saveAllowed() const;

    // The buttons' actions.
    void requestSave();
    void putPastedRows();
    void keepAsSavedList();
    void showLibrary();
    // Closes the sheet for good; the opener's way to close it.
    void dismiss();

    // The typed list as a new saved list (fresh id, trimmed name and designation, the rows' entries).
    SavedAssessmentList draftList() const;

    // Parts, for the opener's tests and the screenshots.
    ManualEntryRowList* rowList() const { return rows_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* pasteButton() const { return pasteButton_; }
    QPushButton* keepButton() const { return keep_; }
    QPushButton* libraryButton() const { return libraryButton_; }
    QLineEdit* listNameField() const { return listName_; }
    QLineEdit* designationField() const { return designation_; }
    QPlainTextEdit* pasteEditor() const { return paste_; }
    QToolButton* sortButton() const { return sortButton_; }
    QWidget* sortMenu() const { return sortMenu_; }
    // The sheet opened by "Lijst bewaren" and the library opened by "Bewaarde lijsten…".
    ManualAssessmentEntrySheet* savedListSheet() const { return listToSave_; }
    AssessmentListLibraryView* library() const;
    void openSortMenu();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QWidget* makeHeader();
    void refresh();
    void focusMoved(QWidget* now);
    std::optional<ManualAssessmentEntryModel::Field> fieldOf(const QWidget* widget) const;
    void giveInitialFocus();
    ListAlerts& alerts() const;
    QColor accent() const { return zv::accent(options_.step); }

    Options options_;
    Cancel onCancel_;
    QUndoStack history_;
    ManualAssessmentEntryModel* model_;
    AssessmentRowDrag* drag_;
    ManualEntryRowList* rows_ = nullptr;
    QLineEdit* listName_ = nullptr;
    EntryFrame* listNameFrame_ = nullptr;
    QLineEdit* designation_ = nullptr;
    EntryFrame* designationFrame_ = nullptr;
    QPlainTextEdit* paste_ = nullptr;
    EntryFrame* pasteFrame_ = nullptr;
    QPushButton* pasteButton_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* libraryButton_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QPointer<QWidget> sortMenu_;
    QPointer<ManualAssessmentEntrySheet> listToSave_;
    QPointer<QWidget> library_;
    QMetaObject::Connection focusWatch_;
    bool syncing_ = false;
    bool dismissed_ = false;
};

} // namespace zv
