#pragma once
// The cover of a step transition over the sidebar split: an opaque layer in the window's
// background colour with the loading screen of the picked step, faded on the scheduler's time with
// frames from the window's animation clock; and the piece the window puts on its sidebar split
// that hands the mounted step its readiness.
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"

#include <QPixmap>

#include <QPointer>
#include <QWidget>
#include <optional>


namespace zv {
class Preferences;
class WorkspaceSelection;
class WorkspaceStageHeading;

// The loading screen of a step: its heading centred with 20 points around it.
class WorkspaceLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceLoadingView(QWidget* parent = nullptr);
    void set(WorkStep step, qint64 seed);
    WorkStep step() const { return step_; }
    QString title() const;
    QString subtitle() const;

private:
    WorkspaceStageHeading* heading_;
    WorkStep step_ = WorkStep::assignment;
    qint64 seed_ = 0;
};

// The cover itself. It passes every click through and is hidden from accessibility; it stays
// hidden while fully transparent. Backdrop and loading screen (an image of the loading view, made
// once per transition) are painted in one pass at the cover's opacity, over an image of what lies
// beneath taken when a fade starts: a frame of the fade draws nothing of the panes beneath.
class WorkspaceFadeOverlay : public QWidget, public WorkspaceFadeSurface, private AnimationClock::Client {
    Q_OBJECT
public:
    // Covers `content` (its parent) and follows its size; fades on `time`, with frames from
    // `frames` (the window's animation clock when none).
    WorkspaceFadeOverlay(QWidget* content, Scheduler& time = Scheduler::main(), AnimationClock* frames = nullptr);
    ~WorkspaceFadeOverlay() override;

    void animateOpacity(double target, std::chrono::milliseconds duration) override;
    void showLoading(std::optional<WorkStep> step, qint64 seed) override;
    void updateBackground() override;

    // The opacity on screen now (0 uncovered, 1 covered).
    double opacity() const;
    double targetOpacity() const { return to_; }
    QColor background() const { return background_; }
    WorkspaceLoadingView* loading() const { return loading_; }
    // Whether the cover shows the loading screen of a step (not the background alone).
    bool showsLoading() const { return showsLoading_; }
    // Whether the cover asks for frames now.
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animationFrame(double) override { frame(); }
    void frame();
    void renderLoading();
    void takeBeneath();
    AnimationClock* frames();

    Scheduler& clock_;
    QPointer<AnimationClock> frames_;
    WorkspaceLoadingView* loading_;
    bool showsLoading_ = false;
    QPixmap loadingImage_;
    QPoint loadingAt_;
    bool loadingStale_ = true;
    QPixmap beneath_;
    bool grabbing_ = false;
    QColor background_;
    double from_ = 0;
    double to_ = 0;
    std::chrono::milliseconds start_{0};
    std::chrono::milliseconds duration_{0};
    // The fade's end on the clock, for a window that gets no frames meanwhile.
    ScheduledCall end_;
};

// Put by the window on its sidebar split: makes the cover, hands the mounted step its readiness
// and states the step's panes, removes the cover when reduce motion turns on, and ends any
// transition when it goes.
class WorkspaceTabFade : public QObject {
    Q_OBJECT
public:
    WorkspaceTabFade(QWidget* content, WorkspaceTransition& transition, WorkspaceSelection& selection,
                     Preferences& preferences, AnimationClock* frames = nullptr);
    ~WorkspaceTabFade() override;

    // The window mounted `step`, which shows `panes`; call on every update of the split. Returns
    // what the step's pane views report into (none while no transition runs for the step).
    std::optional<WorkspaceFadeReadiness> update(WorkStep mounted, const WorkspacePDFPanes& panes);
    const std::optional<WorkspaceFadeReadiness>& readiness() const { return readiness_; }
    WorkspaceFadeOverlay* overlay() const { return overlay_; }

private:
    QPointer<WorkspaceFadeOverlay> overlay_;
    WorkspaceTransition& transition_;
    QPointer<WorkspaceSelection> selection_;
    Preferences& preferences_;
    std::optional<WorkspaceFadeReadiness> readiness_;
};

} // namespace zv
