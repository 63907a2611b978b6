#pragma once
// The window toolbar of a project window: the task button, the step tabs, the step's controls in
// exchanging rows and the common controls, on a background tinted in the step colour that blends
// to the next step's colour when the toolbar's step changes.
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceToolbarRows.h"

#include <QHash>
#include <QUuid>
#include <QWidget>
#include <memory>

class QTimer;

namespace zv {
class Preferences;

class WorkspaceToolbarView : public QWidget {
    Q_OBJECT
public:
    // Builds the controls of a step's row; each control gets its transition identifier as object name.
    using ControlsFactory = std::function<QList<QWidget*>(WorkStep step, QWidget* parent)>;

    WorkspaceToolbarView(WorkspaceSelection& selection, Preferences& preferences, QWidget* parent = nullptr);
    ~WorkspaceToolbarView() override;

    void setLeadingControl(QWidget* control);
    void setControlsFactory(ControlsFactory factory);
    void setCommonControls(const QList<QWidget*>& controls);
    void setLabelStyle(ToolbarLabelStyle style);
    void setSplitState(const WorkspacePDFSplitState& state);
    // The step's actions take clicks only while the step is not blocked; while it is, every step
    // and common control gives `reason` as its disabled reason.
    void setActionsEnabled(bool enabled, const QString& reason = {});
    // A step control's own disabled reason (none: it has none), shown while the step is not blocked.
    void setControlReason(QWidget* control, const std::optional<QString>& reason);

    ToolbarModePicker* stepTabs() const { return tabs_; }
    const WorkspaceToolbarRows& rows() const { return *rows_; }
    QList<QWidget*> visibleActionControls() const;
    QList<QWidget*> commonControls() const { return common_; }
    ToolbarAppearance appearance() const { return appearance_; }
    QColor backgroundColor() const;
    // Fixes the window activity the toolbar draws with (a window system that reports none).
    void overrideWindowActivity(std::optional<bool> active);
    // The controls built by default for a step (the window passes its own factory).
    static QList<QWidget*> standardControls(WorkStep step, const WorkspacePDFSplitState& split, QWidget* parent);
    static QList<QWidget*> standardCommonControls(QWidget* parent);
    // The PDF layout button of a step's row: its title, symbol and whether it can act.
    static void showSplitState(CircularToolbarButton* button, WorkStep step, const WorkspacePDFSplitState& split);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A step was picked in the step tabs.
    void stepPicked(zv::WorkStep step);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void toolbarStepChanged(WorkStep step);
    void rowsChanged();
    void refreshAppearance();
    void layOut();
    void tick();
    bool reduceMotion() const;
    WorkspaceColors::TintBlends currentBlends() const;
    void applyAppearance(QWidget* control);
    void showReason(QWidget* control) const;
    static void setOwnReason(QWidget* control, const std::optional<QString>& reason);

    WorkspaceSelection& selection_;
    Preferences& preferences_;
    ToolbarAppearance appearance_;
    WorkspacePDFSplitState split_;
    ControlsFactory factory_;
    std::unique_ptr<WorkspaceToolbarRows> rows_;
    QHash<QUuid, QWidget*> rowWidgets_;
    QPointer<QWidget> leading_;
    ToolbarModePicker* tabs_;
    QList<QWidget*> common_;
    QWidget* actions_;
    WorkspaceWindowActivity* activity_;
    QTimer* frames_;
    std::optional<bool> activityOverride_;
    std::optional<QString> blockedReason_;
    WorkspaceColors::TintBlends tintFrom_, tintTo_;
    std::chrono::milliseconds tintStart_{-1};
    std::chrono::milliseconds rowStart_{-1};
};

} // namespace zv
