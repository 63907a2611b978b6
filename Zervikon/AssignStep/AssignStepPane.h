#pragma once
// The sidebar of the assign step: the class and test headings, the search field with the sort
// menu, the list of reference pages, scan sets and students, and the bottom row with the
// recognition controls or the completion mark. Mounted by the project window with its context,
// the state record it reads and the callbacks through which it changes that record; it redraws
// on every change of the document and whenever the window calls refresh().
#include "Zervikon/AssignStep/AssignListRows.h"
#include "Zervikon/AssignStep/AssignStepActions.h"
#include "Zervikon/Chrome/SidebarHeadings.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zv {
class AssignListView;
class SidebarRecognitionRow;
class SidebarClassHeading;
class SidebarSearchField;
class SidebarSelectionReveal;

class AssignStepPane final : public QWidget {
    Q_OBJECT
public:
    AssignStepPane(const ProjectWindowContext& context, std::function<const WindowState&()> state,
                   AssignStepCallbacks callbacks, QObject* window = nullptr, QWidget* parent = nullptr);
    ~AssignStepPane() override;

    // Redraws from the state record and the project; the window calls it after changing the record.
    void refresh();

    AssignStepActions& actions() { return *actions_; }
    AssignListView* list() const { return list_; }
    SidebarSearchField* searchField() const { return search_; }
    QToolButton* sortButton() const { return sort_; }
    // The recognition buttons, shown while sets are still to be assigned.
    SidebarRecognitionRow* recognitionRow() const { return recognition_; }
    const AssignList& currentList() const { return *shown_; }
    // The sort menu's items.
    QList<ActionMenuItem> sortMenuItems() const;
    // The issues-only flag as the list uses it: on only while sets are still open.
    bool effectiveIssuesOnly() const;

private:
    AssignListInputs inputs() const;
    // "Namen herkennen": the model download offer first, then the window's run.
    void recognizeNames();
    void openRecognitionMenu(QWidget* anchor);
    void change(const std::function<void(WindowState&)>& edit);

    ProjectWindowContext context_;
    std::function<const WindowState&()> state_;
    AssignStepCallbacks callbacks_;
    std::unique_ptr<AssignStepActions> actions_;
    AssignListMemo memo_;
    const AssignList* shown_ = nullptr;
    AssignList empty_;
    std::optional<QString> shownSelectedKey_;
    bool confirming_ = false;

    SidebarHeadings headings_;
    SidebarClassHeading* className_;
    SidebarClassHeading* examTitle_;
    SidebarSearchField* search_;
    QToolButton* sort_;
    AssignListView* list_;
    SidebarSelectionReveal* reveal_;
    SidebarRecognitionRow* recognition_;
    QLabel* completion_;
};

} // namespace zv
