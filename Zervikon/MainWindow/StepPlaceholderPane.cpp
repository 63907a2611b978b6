/*
 * Shows a heading for a step and answers the step fade on behalf of its PDF panes. A new readiness
 * and the show event both lead to reportSoon, which reports from a zero timer and skips the
 * request it reported last.
 */
#include "Zervikon/MainWindow/StepPlaceholderPane.h"

#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/MainWindow/ContentViewModel.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

StepPlaceholderPane::StepPlaceholderPane(WorkStep step, QWidget* parent) : QWidget(parent), step_(step)
{
    setObjectName(QStringLiteral("step-pane-%1").arg(rawValueString(step)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    // The spare height is split 2 to 3, so the heading sits a little above the middle: of 500
    // spare pixels, 200 go above it.
    layout->addStretch(2);
    heading_ = new WorkspaceStageHeading(workStepTitle(step), ContentViewPresentation::pendingWorkspaceNote(),
                                         workStepSymbol(step), ContentViewPresentation::stepColor(step), this);
    layout->addWidget(heading_, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

void StepPlaceholderPane::setSummary(const QString& summary)
{
    heading_->set(workStepTitle(step_), summary + QStringLiteral("\n\n") + ContentViewPresentation::pendingWorkspaceNote(),
                  workStepSymbol(step_), ContentViewPresentation::stepColor(step_));
}

void StepPlaceholderPane::setReadiness(std::optional<WorkspaceFadeReadiness> readiness, const WorkspacePDFPanes& panes)
{
    readiness_ = std::move(readiness);
    panes_ = panes;
    // A hidden pane waits: showEvent picks up the stored readiness later.
    if (isVisible())
        reportSoon();
}

void StepPlaceholderPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reportSoon();
}

void StepPlaceholderPane::reportSoon()
{
    if (!readiness_ || readiness_->id == reported_)
        return;
    // After the layout pass of this turn.
    QTimer::singleShot(0, this, [this, self = QPointer<StepPlaceholderPane>(this)] {
        if (!self || !readiness_ || readiness_->id == reported_ || !isVisible())
            return;
        // Marked before reporting, so a second timer queued for the same request returns at the
        // check above.
        reported_ = readiness_->id;
        const WorkspaceFadeReadiness readiness = *readiness_;
        for (WorkspacePDFPane pane : panes_)
            readiness.forPane(pane).report();
    });
}

} // namespace zv
