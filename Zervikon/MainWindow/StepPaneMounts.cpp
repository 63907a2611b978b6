/*
 * Mounts one step pane at a time for the window and links its redraws to the step fade. make
 * builds the pane through the step's factory and hangs a reporter on it; refresh then stores the
 * fade's readiness, redraws the pane, and leaves the panes its views do not report themselves to
 * the reporter. make must come first, because refresh accepts just the pane mounted last.
 */
#include "Zervikon/MainWindow/StepPaneMounts.h"

#include "Zervikon/MainWindow/ProjectWindowController.h"

#include <QEvent>
#include <QTimer>

namespace zv {

// Reports the readiness once per request, after the pane's layout pass while it is visible.
class StepPaneMounts::Reporter final : public QObject {
public:
    // A child of the pane, so the reporter and its event filter end with it.
    explicit Reporter(QWidget* pane) : QObject(pane), pane_(pane) { pane->installEventFilter(this); }

    void set(std::optional<WorkspaceFadeReadiness> readiness, const WorkspacePDFPanes& panes)
    {
        readiness_ = std::move(readiness);
        panes_ = panes;
        if (pane_->isVisible())
            reportSoon();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == pane_ && event->type() == QEvent::Show)
            reportSoon();
        return false;
    }

private:
    void reportSoon()
    {
        if (!readiness_ || readiness_->id == reported_)
            return;
        QTimer::singleShot(0, this, [this] {
            // Checked again when the timer fires: the request may have been replaced, the pane
            // hidden, or an earlier timer for the same request may have reported already.
            if (!readiness_ || readiness_->id == reported_ || !pane_->isVisible())
                return;
            reported_ = readiness_->id;
            const WorkspaceFadeReadiness readiness = *readiness_;
            for (WorkspacePDFPane pane : panes_)
                readiness.forPane(pane).report();
        });
    }

    QWidget* pane_;
    std::optional<WorkspaceFadeReadiness> readiness_;
    WorkspacePDFPanes panes_;
    QUuid reported_;
};

StepPaneMounts::StepPaneMounts(const ProjectWindowContext& context, ProjectWindowController& controller)
    : context_(context), controller_(controller),
      host_{controller, [c = &controller]() -> const WindowState& { return c->state(); },
            [c = &controller](const std::function<void(WindowState&)>& change) { c->update(change); }}
{
    host_.readiness = [this](WorkspacePDFPane pane) -> std::optional<WorkspacePDFReadiness> {
        if (!readiness_ || !panes_.contains(pane))
            return std::nullopt;
        return readiness_->forPane(pane);
    };
}

StepPaneMounts::~StepPaneMounts() = default;

QWidget* StepPaneMounts::make(WorkStep step, QWidget* parent)
{
    const auto found = factories_.find(step);
    if (found == factories_.end())
        return nullptr;
    MountedStepPane pane = found->second(context_, host_, parent);
    if (!pane.widget)
        return nullptr;
    mounted_ = pane.widget;
    refresh_ = std::move(pane.refresh);
    reportsDrawn_ = pane.reportsDrawn;
    reporter_ = new Reporter(pane.widget);
    return pane.widget;
}

bool StepPaneMounts::refresh(QWidget* widget, std::optional<WorkspaceFadeReadiness> readiness,
                             const WorkspacePDFPanes& panes)
{
    // The null check matters once the pane is destroyed: mounted_ is then null as well and would
    // equal a null widget. Returning here also keeps the reporter, deleted with its pane, from
    // being used.
    if (!widget || widget != mounted_)
        return false;
    // Stored before the redraw, since the views ask host_.readiness while they refresh.
    readiness_ = readiness;
    panes_ = panes;
    // A pane that changes the state while redrawing gets no second redraw from that change.
    if (!refreshing_ && refresh_) {
        refreshing_ = true;
        refresh_();
        refreshing_ = false;
    }
    reporter_->set(std::move(readiness), panes - reportsDrawn_);
    return true;
}

} // namespace zv
