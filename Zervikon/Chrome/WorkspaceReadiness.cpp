/*
 * Takes a snapshot of what a project holds, then decides from it which steps are open and what a
 * blocked step's screen shows. Only the of() functions read the project; the rules and panels work
 * on the copied flags and counts, so a changed project needs a new snapshot. blockedGoal() turns a
 * step into a goal, and that goal selects the texts, panels and continue button.
 */
#include "Zervikon/Chrome/WorkspaceReadiness.h"

namespace zv {

namespace {
// An empty byte array counts as missing, just like no file at all.
bool present(const std::optional<QByteArray>& bytes) { return bytes && !bytes->isEmpty(); }
} // namespace

WorkspaceReadiness WorkspaceReadiness::of(const Project& project, Project::Counts sets, Project::Counts assessments)
{
    WorkspaceReadiness r;
    if (present(project.workbook))
        r.importedFiles.insert(InputKind::workbook);
    if (present(project.solution))
        r.importedFiles.insert(InputKind::solution);
    if (present(project.exercise))
        r.importedFiles.insert(InputKind::exercise);
    // The scan is judged by the project's pages, not by stored bytes as the other kinds are.
    if (!project.allPages().isEmpty())
        r.importedFiles.insert(InputKind::scan);
    r.hasAssessmentSetup = project.hasAssessmentSetup();
    r.hasDiscussionQuestions = !project.questions.isEmpty();
    r.assignedSetCount = sets.completed;
    r.requiredSetCount = sets.total;
    r.assessedQuestionCount = assessments.completed;
    r.assessmentCount = assessments.total;
    return r;
}

WorkspaceReadiness WorkspaceReadiness::of(const Project& project, Project::Counts sets)
{
    return of(project, sets, project.assessmentCounts());
}

int WorkspaceReadiness::completedRequirementCount() const
{
    // Runs from 0 to 4: the setup plus solution, exercise and scan. An imported workbook is
    // recorded in the snapshot but does not count here.
    int n = hasAssessmentSetup ? 1 : 0;
    for (InputKind kind : requiredFiles)
        n += isImported(kind) ? 1 : 0;
    return n;
}

Project::Counts WorkspaceReadiness::assignmentProgress() const
{
    // Each requirement weighs as much as all sets together. With 10 sets, 3 requirements met and 4
    // sets assigned this gives 3 * 10 + 4 = 34 of 50. The floor of 1 keeps the total above zero
    // when there are no sets yet: all four requirements then read 4 of 5.
    const qint64 sets = std::max<qint64>(requiredSetCount, 1);
    return {sets * completedRequirementCount() + assignedSetCount, 5 * sets};
}

bool WorkspaceReadiness::canLink() const
{
    // Without the check for at least one set, a project with no sets would pass as 0 == 0.
    return completedRequirementCount() == requiredInputCount && isImported(InputKind::scan) && requiredSetCount >= 1 &&
           assignedSetCount == requiredSetCount;
}

bool WorkspaceReadiness::canGrade() const
{
    // Looser than canLink(): the solution and exercise files are not needed for grading, but the
    // rule for sets is the same.
    return hasAssessmentSetup && isImported(InputKind::scan) && requiredSetCount >= 1 && assignedSetCount == requiredSetCount;
}

bool WorkspaceReadiness::canDiscuss() const
{
    // Independent of scans, sets and results, so discussion can be open while linking and grading
    // are still blocked.
    return hasDiscussionQuestions && isImported(InputKind::exercise) && isImported(InputKind::solution);
}

std::optional<BlockedGoal> blockedGoal(const WorkspaceReadiness& r, WorkStep step)
{
    switch (step) {
    // Assigning is never blocked, which lets continueStep() fall back on it from any goal.
    case WorkStep::assignment: return std::nullopt;
    case WorkStep::linking: return r.canLink() ? std::nullopt : std::optional(BlockedGoal::linking);
    case WorkStep::marking: return r.canGrade() ? std::nullopt : std::optional(BlockedGoal::grading);
    case WorkStep::analysis: return r.canAnalyze() ? std::nullopt : std::optional(BlockedGoal::analysis);
    case WorkStep::discussion: return r.canDiscuss() ? std::nullopt : std::optional(BlockedGoal::discussion);
    }
    return std::nullopt;
}

namespace WorkspaceBlocked {

QString title(BlockedGoal goal)
{
    switch (goal) {
    case BlockedGoal::linking: return QStringLiteral("Klaar om opgaven te koppelen?");
    case BlockedGoal::grading: return QStringLiteral("Klaar om na te kijken?");
    case BlockedGoal::analysis: return QStringLiteral("Wacht op het eerste resultaat");
    case BlockedGoal::discussion: return QStringLiteral("Klaar om de toets te bespreken?");
    }
    // Reached only by a value outside the enum, since each goal returns above.
    return {};
}

QString explanation(BlockedGoal goal)
{
    switch (goal) {
    case BlockedGoal::linking:
        return QStringLiteral("Voeg leerlingen, opgaven en toetsbestanden toe en wijs elke set toe aan één leerling.");
    case BlockedGoal::grading:
        return QStringLiteral("Voeg leerlingen, opgaven en leerlingwerk toe en wijs elke set toe aan één leerling.");
    case BlockedGoal::analysis:
        return QStringLiteral("Beoordeel één opgave van een leerling om de eerste resultaten te bekijken.");
    case BlockedGoal::discussion:
        return QStringLiteral("Voeg de toetsopgaven, het correctiemodel en de opgavenlijst toe om de toets te bespreken.");
    }
    return {};
}

QString symbol(BlockedGoal goal)
{
    switch (goal) {
    case BlockedGoal::linking: return QStringLiteral("link");
    case BlockedGoal::grading: return QStringLiteral("checkmark.seal");
    case BlockedGoal::analysis: return QStringLiteral("chart.bar.xaxis");
    case BlockedGoal::discussion: return QStringLiteral("person.3");
    }
    return {};
}

QString Requirement::status() const { return met ? QStringLiteral("Aanwezig") : QStringLiteral("Ontbreekt"); }

QString FilePanel::count() const { return QStringLiteral("%1/%2").arg(completed).arg(total); }

FilePanel filePanel(BlockedGoal goal, const WorkspaceReadiness& r)
{
    QList<InputKind> kinds;
    // Linking lists all three required files and any other goal only the scan. With the setup row
    // in front, the total is 4 for linking and 2 otherwise, so grading with a setup but no scan
    // reads "1/2".
    if (goal == BlockedGoal::linking)
        kinds = {WorkspaceReadiness::requiredFiles.begin(), WorkspaceReadiness::requiredFiles.end()};
    else
        kinds = {InputKind::scan};
    FilePanel panel;
    panel.rows.append({QStringLiteral("Leerlingen en opgaven"), r.hasAssessmentSetup});
    panel.completed = r.hasAssessmentSetup ? 1 : 0;
    for (InputKind kind : kinds) {
        panel.rows.append({inputKindTitle(kind), r.isImported(kind)});
        panel.completed += r.isImported(kind) ? 1 : 0;
    }
    panel.total = int(kinds.size()) + 1;
    return panel;
}

QString ProgressPanel::count() const { return QStringLiteral("%1 van %2").arg(completed).arg(total); }

std::optional<ProgressPanel> progressPanel(BlockedGoal goal, const WorkspaceReadiness& r)
{
    switch (goal) {
    case BlockedGoal::linking:
    case BlockedGoal::grading:
        // The bar appears only once a set is required, so it is not drawn against a total of zero.
        return ProgressPanel{QStringLiteral("Toegewezen sets"), QStringLiteral("person.2"), r.assignedSetCount,
                             r.requiredSetCount, r.requiredSetCount >= 1};
    case BlockedGoal::analysis:
        // Analysis opens at the first assessed question, not at the full total, so its panel shows
        // the count without a bar.
        return ProgressPanel{QStringLiteral("Beoordeelde opgaven"), QStringLiteral("checkmark.circle"),
                             r.assessedQuestionCount, r.assessmentCount, false};
    case BlockedGoal::discussion: return std::nullopt;
    }
    return std::nullopt;
}

QList<Requirement> discussionRequirements(const WorkspaceReadiness& r)
{
    // These are the same three conditions canDiscuss() tests, so all rows are met exactly when the
    // step is open. A change to one needs the same change in the other.
    return {{QStringLiteral("Opgavenlijst"), r.hasDiscussionQuestions},
            {QStringLiteral("Toetsopgaven"), r.isImported(InputKind::exercise)},
            {QStringLiteral("Correctiemodel"), r.isImported(InputKind::solution)}};
}

WorkStep continueStep(BlockedGoal goal, const WorkspaceReadiness& r)
{
    // Analysis waits for graded work, so it leads to marking if grading is possible. When it is
    // not, and for the other goals, the way on starts at assigning.
    return goal == BlockedGoal::analysis && r.canGrade() ? WorkStep::marking : WorkStep::assignment;
}

QString continueTitle(BlockedGoal goal, const WorkspaceReadiness& r)
{
    // Derived from continueStep(), so the button's label cannot disagree with its target.
    return continueStep(goal, r) == WorkStep::marking ? QStringLiteral("Naar Zervikon") : QStringLiteral("Naar Toewijzen");
}

} // namespace WorkspaceBlocked
} // namespace zv
