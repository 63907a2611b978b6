#pragma once
// What windows derive from a document's project on every redraw, computed on first use and kept
// for the revision. A change drops the entries whose inputs it touches; the others stay, as they
// would be computed again to the same values. Lives on the thread that owns the document. The
// linking values (sheets, sets, groups, each student's ordered pages and question ranges) are
// handed down to the functions that read them through `linking()`.
#include "Zervikon/Linking/LinkingValues.h"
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
    explicit ProjectDerivedData(const Project& project) : project_(project), linking_(project) {}
    ProjectDerivedData(const ProjectDerivedData&) = delete;
    ProjectDerivedData& operator=(const ProjectDerivedData&) = delete;

    const Project& project() const { return project_; }
    // The linking values of the project, kept with the same care as the entries below.
    const LinkingValues& linking() const { return linking_; }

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

    // The number of entries computed since construction, the linking values' included.
    quint64 computations() const { return computations_ + linking_.computations(); }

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
    LinkingValues linking_;
    mutable std::optional<Project::Counts> assignmentSetCounts_;
    mutable std::optional<Project::LinkCounts> studentLinkCounts_;
    mutable std::optional<Project::Counts> assessmentCounts_;
    mutable std::optional<QList<Student>> workflowStudents_;
    mutable std::optional<ProjectQuestionRanges> questionRanges_;
    mutable quint64 computations_ = 0;
};

} // namespace zv
