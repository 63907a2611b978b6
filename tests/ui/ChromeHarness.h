/*
 * Joins a real WorkspaceToolbarView to a selection the caller owns and swaps the widget below it
 * when a step is picked. A pick runs from the toolbar's stepPicked signal through
 * WorkspaceSelection::afterToolbarEvent to mount(), which asks blockedGoal whether the step can be
 * worked in, sets the toolbar's actions to match and builds the new body. The selection is held by
 * reference and must outlive the harness.
 */
#pragma once
// A stand-alone piece of project window chrome for widget tests and screenshots: the workspace
// toolbar over a body that shows the blocked-step screen of the toolbar's step, or a plain
// workspace when the step can be worked in.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"

#include "tests/support/Appearance.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zv::test {

class ChromeHarness : public QWidget {
public:
    ChromeHarness(WorkspaceSelection& selection, Preferences& preferences, const WorkspaceReadiness& readiness)
        : selection_(selection), readiness_(readiness)
    {
        setAutoFillBackground(true);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        toolbar = new WorkspaceToolbarView(selection, preferences, this);
        tasks = new BackgroundTasksToolbarButton(nullptr, nullptr, nullptr, &preferences);
        toolbar->setLeadingControl(tasks);
        l->addWidget(toolbar);
        body_ = new QVBoxLayout;
        l->addLayout(body_, 1);
        QObject::connect(toolbar, &WorkspaceToolbarView::stepPicked, this, [this](WorkStep s) {
            selection_.afterToolbarEvent(s, true, [this](WorkStep step) { mount(step); });
        });
        // No signal has fired yet, so the first body comes from the step the selection already
        // holds; set that step before constructing the harness.
        mount(selection.toolbarStep());
    }

    void mount(WorkStep step)
    {
        // The old body goes once control is back in the event loop; by then body points to its
        // replacement.
        if (body)
            body->deleteLater();
        const auto goal = blockedGoal(readiness_, step);
        // A goal means the step is blocked, so the actions are enabled exactly when blockedGoal
        // returns none.
        toolbar->setActionsEnabled(!goal, step == WorkStep::analysis ? QStringLiteral("Kijk eerst minstens één opgave na.")
                                                                      : QStringLiteral("Rond eerst Toewijzen af."));
        if (goal) {
            body = new WorkspaceBlockedView(*goal, readiness_, accent(step), [] {}, step, this);
        } else {
            auto* label = new QLabel(QStringLiteral("Werkruimte: %1").arg(workStepTitle(step)), this);
            label->setAlignment(Qt::AlignCenter);
            body = label;
        }
        body_->addWidget(body);
    }

    void setTitlesShown(bool shown)
    {
        toolbar->setLabelStyle(shown ? ToolbarLabelStyle::titleAndIcon : ToolbarLabelStyle::iconOnly);
        tasks->setShowsCaption(shown);
    }

    WorkspaceToolbarView* toolbar = nullptr;
    BackgroundTasksToolbarButton* tasks = nullptr;
    QWidget* body = nullptr;

private:
    WorkspaceSelection& selection_;
    // A copy, so a caller may pass a temporary.
    WorkspaceReadiness readiness_;
    QVBoxLayout* body_ = nullptr;
};

} // namespace zv::test
