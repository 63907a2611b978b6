#pragma once
// The logic of the workspace view until the work steps are built: its state (the step shown and
// the workspace position it resumes at), what it shows, and its actions (choosing a step, the
// reset of the current step, keeping the position). The widget renders what it derives.
#include "Zervikon/Chrome/ToolbarLabelStyle.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/Session/WorkflowReset.h"
#include "Zervikon/Model/WorkspaceState.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QObject;

namespace zv {
struct Project;

struct ContentViewState {
    WorkStep step = WorkStep::assignment;
    // The position the window resumes at and keeps; none until there is one.
    std::optional<ProjectWorkspaceResume> resume;
    std::optional<QString> projectURL;
};

// What the view and its toolbar show.
struct ContentViewShown {
    QString title;                      // the document's name
    QString stepLine;                   // "Werkstap: Toewijzen"
    QString summary;                    // class and test, then the counts
    QString toolbarTitle;               // the step's title
    std::optional<QColor> toolbarColor; // the step's colour, with saturated toolbar colours
    friend bool operator==(const ContentViewShown&, const ContentViewShown&) = default;
};

namespace ContentViewPresentation {

QString stepTitle(WorkStep step);
QColor stepColor(WorkStep step);
// "4B – Toets hoofdstuk 3" (when the project has a class or test), then
// "12 leerlingen · 8 opgaven · 1 scan (48 pagina's)".
QString summary(const Project& project);
ContentViewShown shown(const ContentViewState& state, const QString& displayName, const Project& project,
                       bool saturatedToolbar);

// The toolbar's context menu: the label styles to choose from.
struct LabelStyleChoice {
    ToolbarLabelStyle style;
    QString title;
    bool checked = false;
};
QList<LabelStyleChoice> labelStyleChoices(ToolbarLabelStyle current);

} // namespace ContentViewPresentation

class ContentViewModel {
public:
    // Restores the position the window left off at: the local state of the file wins over the
    // file's own, the session's record comes last.
    explicit ContentViewModel(const ProjectWindowContext& context);

    const ProjectWindowContext& context() const { return context_; }
    const ContentViewState& state() const { return state_; }
    ContentViewShown shown() const;
    // Whether a change of the preference changes what the view shows.
    static bool showsPreference(const QString& key);

    // False when nothing changed.
    bool setProjectURL(std::optional<QString> url);
    // Shows the step and keeps it as the workspace position; false when it was shown already.
    bool selectStep(WorkStep step);
    // The window closes: the position is captured once more and written at once.
    void windowWillClose();

    // The reset the Edit menu offers for the current step; the view adds its confirmation.
    WorkflowResetAction workflowResetAction() const;
    // `window` is the project window as the window system names it: the reset is asked for only
    // while it is the key window without a sheet, no modal window runs and the step has progress.
    bool canRequestWorkflowReset(QObject* window) const;
    // Asks for the confirmation and resets when confirmed.
    void requestWorkflowReset(QObject* window);
    // Resets the project from `step` on a copy and writes it back as one undo step; false when
    // there was nothing to reset.
    bool resetWorkflow(WorkStep step);

private:
    void rememberWorkspacePosition();

    ProjectWindowContext context_;
    // The session may end before the window does.
    QPointer<ProjectSession> session_;
    ContentViewState state_;
};

} // namespace zv
