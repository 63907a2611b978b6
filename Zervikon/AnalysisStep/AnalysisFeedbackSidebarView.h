#pragma once
// The sidebar of the analysis step's statistics mode: the class heading, the students with their
// general comments (green confirmed, orange proposal, red none), an inline editor in the edited
// row, the sort menu with the review filter, and at the bottom the generate button or the
// completion badge. Never writes the project: every change goes out through the callbacks.
#include "Zervikon/AnalysisStep/AnalysisFeedback.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zv {
class SidebarSearchField;
class SidebarSelectionReveal;

struct AnalysisFeedbackCallbacks {
    std::function<void(const QString& text, const QUuid& student)> save;
    std::function<void(const QUuid& student)> revokeConfirmation;
    std::function<void(const std::optional<QUuid>& student)> select;
    std::function<void(const QString& search)> search;
    std::function<void()> generate;
    std::function<void(StudentSort order)> sort;
    std::function<void()> toggleIssuesOnly;
};

class AnalysisFeedbackSidebarView : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisFeedbackSidebarView(AnalysisFeedbackCallbacks callbacks, QWidget* parent = nullptr);

    // Shows the listed students (already ordered) of the project under the state.
    void display(const Project& project, const WindowState& state, const StudentFeedbackJobStatus& job);

    // Opens the editor on a student's row with the given text.
    void beginEditing(const QUuid& student, const std::optional<QString>& text);
    // Opens the editor on a listed student's row with its shown comment, as a double click and
    // the row's accessibility action "Wijzig opmerking" do.
    void editComment(const QUuid& student);
    std::optional<QUuid> editing() const { return editing_; }
    QListWidget* list() const { return list_; }
    // The editor of the edited row; null while nothing is edited.
    QPlainTextEdit* editor() const;
    QToolButton* bottomButton() const { return bottom_; }
    QToolButton* sortButton() const { return sort_; }
    SidebarSearchField* searchField() const { return search_; }
    // The row of a student, -1 when not listed.
    int rowOf(const QUuid& student) const;
    // The context menu items of a student's row, in order.
    QStringList contextItems(const Student& student) const;

private:
    void rebuild();
    void endEditing();
    void showMenu(const QPoint& at);
    QWidget* editorRow(const Student& student);
    void styleBottom(bool completion, bool enabled);

    AnalysisFeedbackCallbacks callbacks_;
    QList<Student> shown_;
    std::optional<QUuid> selection_;
    std::optional<QUuid> editing_;
    std::optional<QUuid> revealed_; // the selection last revealed
    SidebarSelectionReveal* reveal_ = nullptr;
    QString draft_;
    bool focusEditor_ = false;
    QLabel* className_ = nullptr;
    QLabel* examTitle_ = nullptr;
    SidebarSearchField* search_ = nullptr;
    QToolButton* sort_ = nullptr;
    QListWidget* list_ = nullptr;
    QPointer<QPlainTextEdit> editor_;
    QToolButton* bottom_ = nullptr;
};

} // namespace zv
