#include "Zervikon/Session/ProjectDerivedData.h"

#include "Zervikon/Linking/ProjectLinking.h"

namespace zv {

namespace {

using Aspect = ProjectChange::Aspect;
using Aspects = ProjectChange::Aspects;

// The aspects each entry reads. Every Student field is roster, marks or links.
constexpr Aspects sheetInputs = Aspects(Aspect::scans) | Aspect::links | Aspect::recognition;
// A student's question ranges read the student's link fields and missing work, the question
// labels, the analyses and suppressions, and the pages they are asked for.
constexpr Aspects projectRangeInputs = Aspects(Aspect::questions) | Aspect::recognition | Aspect::roster;
constexpr Aspects studentRangeInputs = Aspects(Aspect::marks) | Aspect::links;
constexpr Aspects assignmentInputs = sheetInputs | Aspect::roster;
constexpr Aspects studentInputs = Aspects(Aspect::roster) | Aspect::marks | Aspect::links;
constexpr Aspects linkCountInputs = studentInputs | sheetInputs | Aspect::questions;
constexpr Aspects assessmentInputs = studentInputs | Aspect::questions;
// Placements read the students' links and missing work, the question labels, the analyses and
// suppressions, and the linking sets for the page order.
constexpr Aspects placementInputs = linkCountInputs;

template <class T> void dropIf(std::optional<T>& entry, const ProjectChange& change, Aspects inputs)
{
    if (change.touchesAny(inputs))
        entry.reset();
}

} // namespace

QList<QList<PageRef>> ProjectDerivedData::linkingSheets() const { return linking_.sheets(); }

QList<ManualLinkingSets::OrderedSet> ProjectDerivedData::orderedLinkingSets() const { return linking_.orderedSets(); }

QList<QList<PageRef>> ProjectDerivedData::linkingGroups() const { return linking_.groups(); }

Project::Counts ProjectDerivedData::assignmentSetCounts() const
{
    return cached(assignmentSetCounts_, [&] { return zv::assignmentSetCounts(linking_); });
}

Project::LinkCounts ProjectDerivedData::studentLinkCounts() const
{
    return cached(studentLinkCounts_, [&] { return zv::studentLinkCounts(linking_); });
}

Project::Counts ProjectDerivedData::assessmentCounts() const
{
    return cached(assessmentCounts_, [&] { return project_.assessmentCounts(); });
}

QList<Student> ProjectDerivedData::workflowStudents() const
{
    return cached(workflowStudents_, [&] { return project_.workflowStudents(); });
}

ProjectQuestionRanges ProjectDerivedData::questionRanges() const
{
    return cached(questionRanges_, [&] { return projectQuestionRanges(linking_); });
}

void ProjectDerivedData::advance(const ProjectChange& change)
{
    if (change.touchesAny(sheetInputs))
        linking_.dropSets();
    if (change.touchesAny(projectRangeInputs))
        linking_.dropStudents();
    else if (change.touchesAny(studentRangeInputs))
        linking_.dropStudents(change.students);
    dropIf(assignmentSetCounts_, change, assignmentInputs);
    dropIf(studentLinkCounts_, change, linkCountInputs);
    dropIf(assessmentCounts_, change, assessmentInputs);
    dropIf(workflowStudents_, change, studentInputs);
    dropIf(questionRanges_, change, placementInputs);
}

void ProjectDerivedData::clear()
{
    linking_.clear();
    assignmentSetCounts_.reset();
    studentLinkCounts_.reset();
    assessmentCounts_.reset();
    workflowStudents_.reset();
    questionRanges_.reset();
}

} // namespace zv
