/*
 * Holds the state behind one project window: the current step, the file path and the resume
 * position, and derives the texts and colour shown for them. Free functions build those values
 * from plain arguments, while the model supplies them from its context. Step changes flow through
 * one routine that updates the resume position and passes it to the optional session and to the
 * document's window placement. Workflow resets are checked, confirmed and then written back to the
 * document as an edited copy.
 */
#include "Zervikon/MainWindow/ContentViewModel.h"

#include "Platform/Document/WindowSystem.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/WorkspaceCommands.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <QStringList>

namespace zv {

namespace ContentViewPresentation {

// Gives an empty string for a step that the command list does not contain, so callers then show a
// label without a name.
QString stepTitle(WorkStep step)
{
    for (const auto& item : WorkspaceStepCommands::stepItems())
        if (item.step == step)
            return item.title;
    return {};
}

QColor stepColor(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return CollegeColors::assignBlue();
    case WorkStep::linking: return CollegeColors::linkPurple();
    case WorkStep::marking: return CollegeColors::magentaInk();
    case WorkStep::analysis: return CollegeColors::analyseGreen();
    case WorkStep::discussion: return CollegeColors::discussDarkBlue();
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can still
    // warn when a new step lacks a case.
    return CollegeColors::assignBlue();
}

QString summary(const Project& p)
{
    qint64 pages = 0;
    for (const ScanFile& scan : p.scans)
        pages += scan.pageCount();
    QStringList parts;
    parts << (p.students.size() == 1 ? QStringLiteral("1 leerling") : QStringLiteral("%1 leerlingen").arg(p.students.size()));
    parts << (p.questions.size() == 1 ? QStringLiteral("1 opgave") : QStringLiteral("%1 opgaven").arg(p.questions.size()));
    parts << (p.scans.size() == 1 ? QStringLiteral("1 scan") : QStringLiteral("%1 scans").arg(p.scans.size()));
    // The page count is attached to the last part, so the scans must stay the final entry. One
    // student, 12 questions and two scans of 3 and 4 pages give "1 leerling · 12 opgaven · 2 scans
    // (7 pagina's)"; zero pages add nothing.
    if (pages > 0)
        parts.last() += pages == 1 ? QStringLiteral(" (1 pagina)") : QStringLiteral(" (%1 pagina's)").arg(pages);
    QString summary = parts.join(QStringLiteral(" · "));
    if (p.className || p.examTitle)
        summary.prepend(QStringList{p.className.value_or(QString()), p.examTitle.value_or(QString())}.join(QStringLiteral(" – ")).trimmed() +
                        QStringLiteral("\n"));
    return summary;
}

ContentViewShown shown(const ContentViewState& state, const QString& displayName, const Project& project, bool saturatedToolbar)
{
    ContentViewShown s;
    s.title = displayName;
    s.stepLine = QStringLiteral("Werkstap: %1").arg(stepTitle(state.step));
    s.summary = summary(project);
    s.toolbarTitle = stepTitle(state.step);
    // Without the saturated setting the colour keeps its default value.
    if (saturatedToolbar)
        s.toolbarColor = stepColor(state.step);
    return s;
}

QList<LabelStyleChoice> labelStyleChoices(ToolbarLabelStyle current)
{
    QList<LabelStyleChoice> out{
        {ToolbarLabelStyle::titleAndIcon, QStringLiteral("Symbool en tekst")},
        {ToolbarLabelStyle::iconOnly, QStringLiteral("Alleen symbool")},
        {ToolbarLabelStyle::titleOnly, QStringLiteral("Alleen tekst")},
    };
    for (LabelStyleChoice& c : out)
        c.checked = c.style == current;
    return out;
}

} // namespace ContentViewPresentation

ContentViewModel::ContentViewModel(const ProjectWindowContext& context)
    : context_(context), session_(context.session)
{
    state_.projectURL = context_.document.filePath();
    const auto placement = context_.document.value().windowPlacement();
    placement->restoreLocalState(state_.projectURL);
    // The placement's own position wins; the session, which may be null, is asked only when there
    // is none. If neither has one, the step keeps its initial value.
    state_.resume = placement->resume();
    if (!state_.resume && session_)
        state_.resume = session_->workspaceResume(state_.projectURL);
    if (state_.resume)
        state_.step = state_.resume->step;
}

ContentViewShown ContentViewModel::shown() const
{
    const bool saturated = context_.preferences.boolValue(ZervikonPreferences::saturatedToolbarColorsKey)
                               .value_or(ZervikonPreferences::defaultSaturatedToolbarColors);
    return ContentViewPresentation::shown(state_, context_.document.displayName(), context_.document.project(), saturated);
}

// Must name each preference that shown() reads, which is this one key.
bool ContentViewModel::showsPreference(const QString& key) { return key == ZervikonPreferences::saturatedToolbarColorsKey; }

bool ContentViewModel::setProjectURL(std::optional<QString> url)
{
    if (url == state_.projectURL)
        return false;
    state_.projectURL = std::move(url);
    // Only the placement is reloaded for the new path; the current step and resume position stay
    // as they are.
    context_.document.value().windowPlacement()->restoreLocalState(state_.projectURL);
    return true;
}

bool ContentViewModel::selectStep(WorkStep step)
{
    if (step == state_.step)
        return false;
    // Set before the position is remembered, because that routine reads the step from the state.
    state_.step = step;
    rememberWorkspacePosition();
    return true;
}

void ContentViewModel::rememberWorkspacePosition()
{
    // Starting from the existing position keeps its other fields and replaces only the step.
    ProjectWorkspaceResume next = state_.resume.value_or(ProjectWorkspaceResume());
    next.step = state_.step;
    // An unchanged position ends here, but a first one is recorded even if it equals the default.
    if (state_.resume && *state_.resume == next)
        return;
    state_.resume = next;
    if (session_)
        session_->rememberWorkspace(next, state_.projectURL);
    const auto placement = context_.document.value().windowPlacement();
    if (placement->remember(next))
        placement->scheduleSave(state_.projectURL);
}

void ContentViewModel::windowWillClose()
{
    if (state_.resume) {
        if (session_)
            session_->rememberWorkspace(*state_.resume, state_.projectURL);
        const auto placement = context_.document.value().windowPlacement();
        if (placement->remember(*state_.resume))
            placement->scheduleSave(state_.projectURL);
    }
    // Flushing comes last so that it follows the position handed over above; it runs even when
    // there was none.
    if (session_)
        session_->flushWorkspacePositions();
}

WorkflowResetAction ContentViewModel::workflowResetAction() const
{
    WorkflowResetAction action;
    action.step = state_.step;
    action.isEnabled = WorkflowReset::hasWorkflowProgress(context_.document.project(), state_.step);
    return action;
}

bool ContentViewModel::canRequestWorkflowReset(QObject* window) const
{
    const WindowSystem& windows = context_.windows;
    // The null check comes first, before the window is passed to the sheet query.
    return window && windows.keyWindow() == window && !windows.hasAttachedSheet(window) && !windows.hasModalWindow() &&
           WorkflowReset::hasWorkflowProgress(context_.document.project(), state_.step);
}

void ContentViewModel::requestWorkflowReset(QObject* window)
{
    if (!canRequestWorkflowReset(window))
        return;
    // Kept in a local so that the warning, the confirmation and the reset all concern the same
    // step, even if the state changes while the question is open.
    const WorkStep step = state_.step;
    if (context_.alerts.confirm(window, WorkflowReset::resetWarningTitle(step), WorkflowReset::confirmationMessage(step),
                                WorkflowReset::resetConfirmation(step)))
        resetWorkflow(step);
}

bool ContentViewModel::resetWorkflow(WorkStep step)
{
    // The reset works on a copy, so when it reports no change the document is left unwritten.
    MarkingDocument copy = context_.document.value();
    if (!WorkflowReset::resetWorkflow(copy.project, step))
        return false;
    QString name = WorkflowReset::resetMenuTitle(step);
    // Drops the ellipsis from the menu title, since the name labels a finished edit here.
    name.remove(QChar(0x2026));
    context_.document.write(copy, name);
    return true;
}

} // namespace zv
