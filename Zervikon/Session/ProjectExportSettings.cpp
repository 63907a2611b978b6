/*
 * Works out which registered project window counts as active, keeps a summary of it in
 * `selection_`, and writes edits from other windows into that project's document. Anchors register
 * with their window, and registrations and activations queue one shared refresh, which rebuilds
 * the summary and signals only when it differs. Option reads use that summary, whereas snapshots,
 * lists and writes look up the active project afresh. Each write replaces the whole document value
 * and then refreshes at once, so the next read sees it.
 */
#include "Zervikon/Session/ProjectExportSettings.h"

#include "Platform/Document/WindowSystem.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSessionWindowAnchor.h"

#include <QFileInfo>

namespace zv {

using namespace std::chrono_literals;

ProjectExportSettings::ProjectExportSettings(WindowSystem& windows, Scheduler& scheduler)
    : windows_(windows), scheduler_(scheduler)
{
}

// The first candidate that is visible, not miniaturized, the selected tab of its group and
// registered with a live anchor wins. With a settings window as key window, no registration
// matches it, so the search moves on to the main window, the last active one and then the window
// order. A window may occur twice among the candidates; the second pass gives the same answer.
ProjectSessionWindowAnchor* ProjectExportSettings::activeProject() const
{
    QList<QObject*> candidates;
    for (QObject* w : {windows_.keyWindow(), windows_.mainWindow(), lastActiveWindow_.data()})
        if (w)
            candidates.append(w);
    candidates.append(windows_.orderedWindows());
    for (QObject* w : candidates) {
        if (!windows_.isVisible(w) || windows_.isMiniaturized(w))
            continue;
        if (QObject* selected = windows_.selectedTab(w); selected && selected != w)
            continue;
        for (const Registration& r : projects_)
            if (r.window == w && r.anchor)
                return r.anchor;
    }
    return nullptr;
}

void ProjectExportSettings::refresh()
{
    std::optional<Selection> next;
    if (ProjectSessionWindowAnchor* anchor = activeProject()) {
        // Remembered so that this project stays the choice when a window without a project becomes
        // key, ahead of the general window order.
        lastActiveWindow_ = anchor->trackedWindow();
        Selection s;
        s.id = anchor;
        s.title = anchor->projectPath() ? QFileInfo(*anchor->projectPath()).completeBaseName()
                                        : QStringLiteral("Naamloos");
        s.options = anchor->document() ? anchor->document()->project().resolvedExportOptions() : ProjectExportOptions();
        next = s;
    }
    // Selections compare by anchor, title and options, so saving under another name signals too,
    // while an edit to marks alone does not.
    if (next == selection_)
        return;
    selection_ = next;
    Q_EMIT selectionChanged();
}

void ProjectExportSettings::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QPointer<ProjectExportSettings> self(this);
    scheduler_.after(0ms, [self] {
        if (!self)
            return;
        // Cleared before the refresh, so that a slot of selectionChanged() that asks for another
        // refresh gets one queued.
        self->refreshScheduled_ = false;
        self->refresh();
    });
}

void ProjectExportSettings::registerAnchor(ProjectSessionWindowAnchor* anchor, QObject* window)
{
    // Keeps one entry per window: a new anchor replaces the window's previous one, and entries
    // whose window or anchor is gone are dropped along the way.
    projects_.removeIf([window](const Registration& r) { return !r.window || !r.anchor || r.window == window; });
    projects_.append({window, anchor});
    scheduleRefresh();
}

void ProjectExportSettings::unregisterAnchor(ProjectSessionWindowAnchor* anchor, QObject* window)
{
    const bool removed = projects_.removeIf([&](const Registration& r) { return r.window == window && r.anchor == anchor; }) > 0;
    // When the window has already been registered for another anchor, nothing was removed and the
    // window stays the last active one.
    if (removed && lastActiveWindow_ == window)
        lastActiveWindow_.clear();
    scheduleRefresh();
}

void ProjectExportSettings::windowBecameActive(QObject* window)
{
    lastActiveWindow_ = window;
    scheduleRefresh();
}

std::optional<Project> ProjectExportSettings::projectSnapshot() const
{
    ProjectSessionWindowAnchor* anchor = activeProject();
    if (!anchor || !anchor->document())
        return std::nullopt;
    return anchor->document()->project();
}

void ProjectExportSettings::setExamPaper(const ProjectExamPaper& paper)
{
    ProjectSessionWindowAnchor* anchor = activeProject();
    if (!anchor || !anchor->document())
        return;
    ProjectDocument* document = anchor->document();
    if (document->project().examPaper && *document->project().examPaper == paper)
        return;
    MarkingDocument changed = document->value();
    changed.project.examPaper = paper;
    document->write(changed);
    refresh();
}

std::optional<SavedAssessmentList> ProjectExportSettings::assessmentList(ManualAssessmentEntryKind kind) const
{
    // Needs a selection from an earlier refresh, but the entries come from the project that is
    // active now. Students give entries with a name only, questions also their points and
    // category; without entries there is no list.
    if (!selection_)
        return std::nullopt;
    ProjectSessionWindowAnchor* anchor = activeProject();
    if (!anchor || !anchor->document())
        return std::nullopt;
    const Project& project = anchor->document()->project();
    SavedAssessmentList list;
    if (kind == ManualAssessmentEntryKind::students) {
        list.name = project.className.value_or(QString());
        for (const Student& s : project.students)
            list.entries.append({s.name, std::nullopt, std::nullopt});
    } else {
        list.name = project.examTitle.value_or(QString());
        for (const Question& q : project.questions)
            list.entries.append({q.number, q.maxPoints, q.category});
    }
    if (list.entries.isEmpty())
        return std::nullopt;
    list.id = QUuid::createUuid();
    list.kind = kind;
    list.designation = list.name;
    return list;
}

ProjectExportOptions ProjectExportSettings::readOptions() const
{
    return selection_ ? selection_->options : ProjectExportOptions();
}

void ProjectExportSettings::writeOptions(const ProjectSessionWindowAnchor* id,
                                         const std::function<void(ProjectExportOptions&)>& change)
{
    // `id` is only compared, never dereferenced, as a binding can outlive the anchor it was made
    // for.
    if (!id)
        return;
    ProjectSessionWindowAnchor* anchor = activeProject();
    if (!anchor || anchor != id || !anchor->document())
        return;
    ProjectDocument* document = anchor->document();
    // The change is applied to the resolved options and compared with them, so setting an option
    // to the value it already resolves to adds no undo step. A real change stores the full
    // resolved set, not just the edited option.
    const ProjectExportOptions resolved = document->project().resolvedExportOptions();
    ProjectExportOptions next = resolved;
    change(next);
    if (next == resolved)
        return;
    MarkingDocument changed = document->value();
    changed.project.exportOptions = next;
    document->write(changed);
    refresh();
}

} // namespace zv
