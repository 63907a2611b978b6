#pragma once
// The workspace of a step whose panes are not built yet: the step's heading with a summary of
// the project. It stands in for every PDF pane the step shows, so it reports them ready as soon
// as it has been laid out and shown.
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Model/WorkStep.h"

#include <QWidget>
#include <optional>

namespace zv {
class WorkspaceStageHeading;

class StepPlaceholderPane : public QWidget {
    Q_OBJECT
public:
    StepPlaceholderPane(WorkStep step, QWidget* parent = nullptr);
    WorkStep step() const { return step_; }
    void setSummary(const QString& summary);
    // The readiness of the step fade and the panes it waits for; reported once per request.
    void setReadiness(std::optional<WorkspaceFadeReadiness> readiness, const WorkspacePDFPanes& panes);

protected:
    void showEvent(QShowEvent*) override;

private:
    void reportSoon();
    WorkStep step_;
    WorkspaceStageHeading* heading_;
    std::optional<WorkspaceFadeReadiness> readiness_;
    WorkspacePDFPanes panes_;
    QUuid reported_;
};

} // namespace zv
