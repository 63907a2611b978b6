#pragma once
// Which open project window counts as the active project for the app-wide windows (settings,
// exam-paper library, list library, templates), a summary of it, and their edits into it.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Model/SavedAssessmentList.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/ProjectExportOptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace zv {
class ProjectSessionWindowAnchor;
class WindowSystem;

class ProjectExportSettings : public QObject {
    Q_OBJECT
public:
    struct Selection {
        const ProjectSessionWindowAnchor* id = nullptr;
        QString title;
        ProjectExportOptions options;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    ProjectExportSettings(WindowSystem& windows, Scheduler& scheduler);

    const std::optional<Selection>& selection() const { return selection_; }
    // A copy of the active project; nothing without one.
    std::optional<Project> projectSnapshot() const;
    void refresh();
    // One refresh on a later turn of the event loop, whatever number of calls led to it.
    void scheduleRefresh();
    void registerAnchor(ProjectSessionWindowAnchor* anchor, QObject* window);
    // Removes the window's entry only when it is this anchor's.
    void unregisterAnchor(ProjectSessionWindowAnchor* anchor, QObject* window);
    void windowBecameActive(QObject* window);
    void setExamPaper(const ProjectExamPaper& paper);
    std::optional<SavedAssessmentList> assessmentList(ManualAssessmentEntryKind kind) const;

    // A two-way binding to one export option of the project active when the binding was made;
    // a write after another project became active is ignored.
    template <class T> class Binding {
    public:
        T get() const { return owner_->readOptions().*member_; }
        void set(const T& value) const
        {
            owner_->writeOptions(id_, [member = member_, value](ProjectExportOptions& o) { o.*member = value; });
        }

    private:
        friend class ProjectExportSettings;
        Binding(ProjectExportSettings* owner, T ProjectExportOptions::*member, const ProjectSessionWindowAnchor* id)
            : owner_(owner), member_(member), id_(id)
        {
        }
        ProjectExportSettings* owner_;
        T ProjectExportOptions::*member_;
        const ProjectSessionWindowAnchor* id_;
    };
    template <class T> Binding<T> binding(T ProjectExportOptions::*member)
    {
        return Binding<T>(this, member, selection_ ? selection_->id : nullptr);
    }

Q_SIGNALS:
    void selectionChanged();

private:
    ProjectSessionWindowAnchor* activeProject() const;
    ProjectExportOptions readOptions() const;
    void writeOptions(const ProjectSessionWindowAnchor* id, const std::function<void(ProjectExportOptions&)>& change);

    WindowSystem& windows_;
    Scheduler& scheduler_;
    std::optional<Selection> selection_;
    struct Registration {
        QPointer<QObject> window;
        QPointer<ProjectSessionWindowAnchor> anchor;
    };
    QList<Registration> projects_;
    mutable QPointer<QObject> lastActiveWindow_;
    bool refreshScheduled_ = false;
};

} // namespace zv
