#pragma once
// The sidebar of the discussion step: class and test heading, the question search with its sort
// popover, the question list and the "Besproken" button with its unlock item. It keeps only
// whether the sort popover is open; everything else comes in with `show`.
#include "Zervikon/Model/Records.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zv {
class SidebarSearchField;
class SidebarSelectionReveal;
class DiscussionCompleteButton;

class DiscussionSidebar : public QWidget {
    Q_OBJECT
public:
    struct Input {
        QList<Question> questions; // in project order
        std::optional<QString> className;
        std::optional<QString> examTitle;
        std::optional<QString> selection;
        QString search;
        DiscussionSort sort = DiscussionSort::testOrder;
        bool completed = false;
        friend bool operator==(const Input&, const Input&) = default;
    };
    struct Actions {
        std::function<void(QString)> select;
        std::function<void(QString)> search;
        std::function<void(DiscussionSort)> sort;
        std::function<void()> complete;
        std::function<void()> unlock;
    };

    explicit DiscussionSidebar(Actions actions, QWidget* parent = nullptr);
    // Rebuilds from the input when it differs from the last one.
    void show(const Input& input);
    // How often the list was built from its input (tests).
    int derivations() const { return derivations_; }
    bool sortPresented() const { return sortPopup_ != nullptr; }
    void presentSort();
    // "Ontgrendel bespreking", as the button's context menu and accessibility action offer it.
    void unlock();
    QWidget* row(const QString& number) const;
    QWidget* completeButton() const;

private:
    void rebuild();
    Actions actions_;
    Input input_;
    bool built_ = false;
    int derivations_ = 0;
    QLabel* className_;
    QLabel* examTitle_;
    SidebarSearchField* searchField_;
    QToolButton* sortButton_ = nullptr;
    QWidget* controls_;
    QScrollArea* scroll_;
    SidebarSelectionReveal* reveal_;
    std::optional<QString> revealed_; // the selection last revealed
    QWidget* list_;
    QVBoxLayout* listLayout_;
    DiscussionCompleteButton* complete_;
    QPointer<QWidget> sortPopup_;
};

} // namespace zv
