#pragma once
// The library of saved class lists or question lists: the lists with inline renaming, new lists,
// editing in an entry sheet, removal, and either adding a list to an entry sheet's draft (the
// project context) or importing the active project's list (the library context).
#include "Zervikon/Lists/LocalAssessmentLists.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Model/WorkStep.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {
class ListAlerts;
class ProjectExportSettings;

// The name of a saved list in its library row: a borderless field that renames the list in
// place. A press selects the row; a double click ends editing and opens the list; ending an edit
// with another text than the stored name commits it.
class AssessmentLibraryNameField final : public QLineEdit {
    Q_OBJECT
public:
    explicit AssessmentLibraryNameField(QWidget* parent = nullptr);
    std::function<void()> onSelect;
    std::function<void(const QString&)> onCommit;
    std::function<void()> onOpen;

    // The stored name; shown unless the teacher is typing.
    void setName(const QString& name);
    const QString& name() const { return name_; }
    // A new token focuses the field with its text selected; a token already handled does nothing.
    void requestFocus(const QUuid& token);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void endEditing();
    QString name_;
    std::optional<QUuid> lastFocusRequest_;
};

class AssessmentLibraryRow;

class AssessmentListLibraryView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LocalAssessmentLists store{};
        // None: the app's message boxes.
        ListAlerts* alerts = nullptr;
        WorkStep step = WorkStep::marking;
    };
    struct Issue {
        QString title;
        QString details;
    };

    // The project context: `onLoad` adds a list's rows to the entry sheet's draft and tells
    // whether it added any; `dismiss` closes the library.
    AssessmentListLibraryView(ManualAssessmentEntryKind kind, std::function<bool(const SavedAssessmentList&)> onLoad,
                              std::function<void()> dismiss, Services services, QWidget* parent = nullptr);
    // The library context of the library window.
    AssessmentListLibraryView(ManualAssessmentEntryKind kind, ProjectExportSettings* projectExport,
                              std::function<void()> onClose, Services services, QWidget* parent = nullptr);

    ManualAssessmentEntryKind kind() const { return kind_; }
    bool isProjectContext() const { return bool(onLoad_); }
    const QList<SavedAssessmentList>& lists() const { return lists_; }
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    std::optional<SavedAssessmentList> selection() const;
    const std::optional<QString>& loadError() const { return loadError_; }
    std::optional<QString> selectionDisabledReason() const;
    // The entry count: "1 leerling", "3 opgaven".
    static QString countText(ManualAssessmentEntryKind kind, qsizetype count);

    void reload(std::optional<QUuid> selecting = std::nullopt);
    void select(std::optional<QUuid> id);
    void requestRename(const QUuid& id);
    void rename(const SavedAssessmentList& list, const QString& text);
    void newList();
    void importFromProject();
    void edit(const SavedAssessmentList& list);
    void addToProject();
    void requestRemoval(const SavedAssessmentList& list);

    // Parts, for tests and screenshots.
    QPushButton* newButton() const { return new_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* closeButton() const { return close_; }
    QWidget* panel() const { return panel_; }
    QLabel* panelTitle() const { return panelTitle_; }
    AssessmentLibraryRow* row(const QUuid& id) const { return rows_.value(id); }
    ManualAssessmentEntrySheet* editor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AssessmentListLibraryView(ManualAssessmentEntryKind kind, Services services, QWidget* parent);
    void build();
    void refresh();
    ListAlerts& alerts() const;
    void showIssue(const QString& title, const QString& details);

    ManualAssessmentEntryKind kind_;
    Services services_;
    std::function<bool(const SavedAssessmentList&)> onLoad_;
    std::function<void()> dismiss_;
    QPointer<ProjectExportSettings> projectExport_;
    std::function<void()> onClose_;

    QList<SavedAssessmentList> lists_;
    std::optional<QUuid> selectedID_;
    std::optional<QString> loadError_;
    std::optional<std::pair<QUuid, QUuid>> renameRequest_;
    QPointer<ManualAssessmentEntrySheet> editor_;

    QPushButton* new_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* panelSymbol_ = nullptr;
    QLabel* panelTitle_ = nullptr;
    QLabel* panelText_ = nullptr;
    QHash<QUuid, AssessmentLibraryRow*> rows_;
    QList<QUuid> order_;
};

// One saved list in the library: its name field, its designation, its entry count.
class AssessmentLibraryRow final : public QWidget {
    Q_OBJECT
public:
    AssessmentLibraryRow(AssessmentListLibraryView& view, const QUuid& id, QWidget* parent);
    void setList(const SavedAssessmentList& list, bool selected, std::optional<QUuid> focusToken);
    AssessmentLibraryNameField* nameField() const { return name_; }
    QLabel* designation() const { return designation_; }
    QLabel* count() const { return count_; }
    const SavedAssessmentList& list() const { return list_; }
    // The context menu's titles and actions, in order (empty title: a divider).
    QList<std::pair<QString, std::function<void()>>> menuCommands();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AssessmentListLibraryView& view_;
    QUuid id_;
    SavedAssessmentList list_;
    bool selected_ = false;
    AssessmentLibraryNameField* name_;
    QLabel* designation_;
    QLabel* count_;
};

} // namespace zv
