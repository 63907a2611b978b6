#pragma once
// What windows derive from a document's project on every redraw, computed on first use and kept
// for the revision. A change drops the entries whose inputs it touches; the others stay, as they
// would be computed again to the same values. Lives on the thread that owns the document.
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Session/ProjectChange.h"

#include <QList>
#include <optional>

namespace zv {

class ProjectDerivedData {
public:
    // Derives from `project`, which outlives this and changes only followed by `advance`.
    explicit ProjectDerivedData(const Project& project) : project_(project) {}
    ProjectDerivedData(const ProjectDerivedData&) = delete;
    ProjectDerivedData& operator=(const ProjectDerivedData&) = delete;

    // BookletSupport::linkingSheets.
    QList<QList<PageRef>> linkingSheets() const;
    // ManualLinkingSets::orderedSets and ManualLinkingSets::groups.
    QList<ManualLinkingSets::OrderedSet> orderedLinkingSets() const;
    QList<QList<PageRef>> linkingGroups() const;
    // The Project functions of the same names.
    Project::Counts assignmentSetCounts() const;
    Project::LinkCounts studentLinkCounts() const;
    Project::Counts assessmentCounts() const;
    QList<Student> workflowStudents() const;
    // projectQuestionRanges: every student's linked and proposed ranges.
    ProjectQuestionRanges questionRanges() const;

    // The project has changed as described: drops what the change may have made stale.
    void advance(const ProjectChange& change);
    // Drops every entry.
    void clear();

    // The number of entries computed since construction.
    quint64 computations() const { return computations_; }

private:
    template <class T, class F> T cached(std::optional<T>& entry, F compute) const
    {
        if (!entry) {
            entry = compute();
            ++computations_;
        }
        return *entry;
    }

    const Project& project_;
    mutable std::optional<QList<QList<PageRef>>> sheets_;
    mutable std::optional<QList<ManualLinkingSets::OrderedSet>> orderedSets_;
    mutable std::optional<QList<QList<PageRef>>> groups_;
    mutable std::optional<Project::Counts> assignmentSetCounts_;
    mutable std::optional<Project::LinkCounts> studentLinkCounts_;
    mutable std::optional<Project::Counts> assessmentCounts_;
    mutable std::optional<QList<Student>> workflowStudents_;
    mutable std::optional<ProjectQuestionRanges> questionRanges_;
    mutable quint64 computations_ = 0;
};

} // namespace zv
