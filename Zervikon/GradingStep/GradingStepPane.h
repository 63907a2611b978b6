#pragma once
// The grading step's widgets: the sidebar (search and sort row, the answer list, the automatic
// grading button), the header above the scan (heading lines, warning, status glyph, the score
// badge, the method picker and the score menu) and the pane that holds both around the window's
// scan canvas. They render what the core derives from the window state and the project and turn
// clicks into the window's actions.
#include "Zervikon/Chrome/SidebarHeadings.h"
#include "Zervikon/GradingStep/GradingSidebarModel.h"
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/Model/GradingCorrectionReset.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Workflow/GradingHeadingLabel.h"

#include "Platform/Timing/Scheduler.h"

#include <QListView>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace zv {

class NativeActionMenu;
class SidebarSearchField;
class SidebarSelectionReveal;
class ToolbarModePicker;
class WorkspaceSplitSizing;
struct ProjectChange;

// What the window does for the grading step besides the actions the step owns.
struct GradingStepCallbacks {
    // Changes the window state; the window then runs its reactions and refreshes the pane.
    std::function<void(const std::function<void(WindowState&)>&)> updateState;
    // Opens the window's sort menu of `studentSort` at the sort button, with the filter items
    // after the orders.
    std::function<void(QWidget* anchor, const QList<ActionMenuItem>& extraItems)> openSortMenu;
    std::function<void()> confirmAnswer;
    std::function<void()> markNotAttempted;
    std::function<void()> resetCorrection;
    std::function<bool()> canResetCorrection;
    // The method picker: switches the selected answer's grading method.
    std::function<void(GradingMethod)> switchGradingMethod;
    std::function<void()> duplicateComment;
    std::function<bool()> canDuplicateComment;
    std::function<void(const GradingCorrectionReset&)> resetCorrections;
    // Shows a confirmation over the window and reports the chosen button (none when it went away).
    std::function<void(const WindowAlert&, std::function<void(std::optional<int>)>)> presentAlert;
    std::function<void(bool wholePage)> fitScan;
    // The remembered PDF views, for the page shown; none reads as no views.
    std::function<const PDFViewMap&()> views;
    // Whether the window has a cloud client now, and the single cloud run of the current answer
    // (its run sheet). Without them the step has no cloud client.
    std::function<bool()> hasCloudClient;
    std::function<void(CloudAssessmentMode)> startIndividualCloudAssessment;
    // The batch dialog of the mode.
    std::function<void(CloudAssessmentMode)> openCloudBatch;
};

// Colours of the status glyphs.
QColor correctionStatusColor(CorrectionStatusGlyph::Ink ink, bool dark, const QColor& completedInk);

// The answer list. A left click selects on release; on a draggable row a press that moves 4
// points starts a drag instead. A right click or Control-click asks for the reset choices.
class GradingSidebarList final : public QListView {
public:
    explicit GradingSidebarList(QWidget* parent = nullptr);
    std::function<void(int row)> clicked;
    std::function<void(int row, QPoint global)> contextClicked;
    std::function<void(int row)> dragStarted;
    static constexpr int dragDistance = 4;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<int> pressedRow_;
    QPoint pressedAt_;
    bool dragging_ = false;
};

class GradingScoreBadge final : public QWidget {
public:
    GradingScoreBadge(Scheduler& clock, QWidget* parent = nullptr);
    ~GradingScoreBadge() override;
    void setContent(const QString& label, std::optional<qint64> maximum, const std::optional<GradingBadgeEvent>& event,
                    const GradingBadgeSelection& selection, bool reduceMotion, const QColor& accent);
    const QString& label() const { return label_; }
    // The frame drawn now; for tests.
    GradingRollFrame currentFrame() const;
    double numeratorProgress() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    double elapsed(std::optional<std::chrono::milliseconds> start) const;
    Scheduler& clock_;
    QString label_;
    std::optional<qint64> maximum_;
    std::optional<GradingBadgeEvent> event_;
    std::optional<GradingBadgeSelection> selection_;
    bool reduceMotion_ = false;
    QColor accent_;
    std::optional<std::chrono::milliseconds> numeratorStart_, backgroundStart_;
    ScheduledCall tick_;
};

class GradingHeaderView final : public QWidget {
public:
    GradingHeaderView(Scheduler& clock, QWidget* parent = nullptr);
    void setContent(const GradingHeaderContent& content, bool reduceMotion, bool dark);
    void setScoreMenu(const QList<ActionMenuItem>& items, bool enabled);

    GradingHeadingLabel* firstLine() const { return first_; }
    GradingHeadingLabel* secondLine() const { return second_; }
    GradingScoreBadge* badge() const { return badge_; }
    ToolbarModePicker* methodPicker() const { return method_; }
    QToolButton* scoreMenuButton() const { return menuButton_; }
    NativeActionMenu* scoreMenu() const { return menu_; }
    QLabel* warning() const { return warning_; }
    QLabel* status() const { return status_; }
    std::function<void(GradingMethod)> methodPicked;

private:
    GradingHeadingLabel* first_;
    GradingHeadingLabel* second_;
    QLabel* warning_;
    QLabel* status_;
    GradingScoreBadge* badge_;
    ToolbarModePicker* method_;
    QToolButton* menuButton_;
    NativeActionMenu* menu_;
    bool updating_ = false;
};

class GradingSidebarPane final : public QWidget {
public:
    explicit GradingSidebarPane(QWidget* parent = nullptr);
    SidebarSearchField* search() const { return search_; }
    QToolButton* sortButton() const { return sort_; }
    GradingSidebarList* list() const { return list_; }
    QToolButton* automaticGrading() const { return automatic_; }
    QToolButton* automaticOptions() const { return options_; }
    // The class and test headings, above the search row.
    void insertHeadings(QLayout* headings);

private:
    SidebarSearchField* search_;
    QToolButton* sort_;
    GradingSidebarList* list_;
    QToolButton* automatic_;
    QToolButton* options_;
};

class GradingStepPane final : public QWidget {
public:
    using StateProvider = std::function<const WindowState&()>;
    GradingStepPane(const ProjectWindowContext& context, StateProvider state, GradingStepCallbacks callbacks,
                    QWidget* parent = nullptr);
    ~GradingStepPane() override;

    // The window's scan canvas under the header.
    void setCanvas(QWidget* canvas);
    // The reference documents beside the scan, shown while the view is split ("Splits weergave").
    void setComparison(QWidget* view);
    QWidget* comparison() const { return comparison_; }
    // Renders the window state and the project; the window calls it after each change.
    void refresh();

    GradingStepActions& actions() { return *actions_; }
    GradingSidebarModel& sidebarModel() { return model_; }
    // The step's drag session: sidebar rows drag their answers onto the scan pages through it.
    AssignmentDragSession& dragSession() { return actions_->dragSession(); }
    // What dragging a row carries, with its drag title; none for a row that is not draggable.
    std::optional<std::pair<AssignmentDragItem, QString>> dragItem(int row) const;
    GradingSidebarPane* sidebar() const { return sidebar_; }
    const SidebarHeadings& headings() const { return headings_; }
    GradingHeaderView* header() const { return header_; }
    QList<ActionMenuItem> scoreMenuItems() const;
    QList<ActionMenuItem> automaticGradingItems() const;
    // The only-ungraded filter after the student orders of the sort menu.
    ActionMenuItem ungradedFilterItem() const;

private:
    void documentChanged(const ProjectChange& change);
    void select(int row);
    void startDrag(int row);
    // Asks "Correcties resetten?" with the row's choices; the chosen one goes to the window.
    void showResetChoices(int row);
    void openAutomaticOptions();
    ScoreMenuInputs scoreMenuInputs() const;

    ProjectWindowContext context_;
    StateProvider state_;
    GradingStepCallbacks callbacks_;
    std::unique_ptr<GradingStepActions> actions_;
    GradingSidebarModel model_;
    GradingSidebarPane* sidebar_;
    SidebarHeadings headings_;
    GradingHeaderView* header_;
    QVBoxLayout* canvasColumn_;
    QSplitter* split_ = nullptr;
    QWidget* scanColumn_ = nullptr;
    QPointer<QWidget> comparison_;
    WorkspaceSplitSizing* comparisonSizing_ = nullptr;
    QPointer<QWidget> canvas_;
    NativeActionMenu* automaticMenu_;
    SidebarSelectionReveal* reveal_;
    std::optional<GradingSidebarSelection> revealed_;
    std::optional<bool> revealedGrouping_;
    bool refreshing_ = false;
};

} // namespace zv
