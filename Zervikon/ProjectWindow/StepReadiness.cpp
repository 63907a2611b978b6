/*
 * Copies the workspace's readiness rules into the plain values the window compares and shows. One
 * WorkspaceReadiness is built from the project, its set counts and its assessment counts, so all
 * fields describe the same moment.
 */
#include "Zervikon/ProjectWindow/StepReadiness.h"

#include "Zervikon/Chrome/WorkspaceReadiness.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Model/Project.h"

namespace zv {

// Builds linking values for this one call; a caller that already has them saves that work with the
// other overload.
StepReadiness stepReadiness(const Project& project) { return stepReadiness(LinkingValues(project)); }

StepReadiness stepReadiness(const LinkingValues& linking)
{
    const Project& project = linking.project();
    const WorkspaceReadiness readiness =
        WorkspaceReadiness::of(project, assignmentSetCounts(linking), project.assessmentCounts());
    StepReadiness r;
    r.hasAssessmentSetup = readiness.hasAssessmentSetup;
    r.assignedSetCount = readiness.assignedSetCount;
    r.requiredSetCount = readiness.requiredSetCount;
    const Project::Counts progress = readiness.assignmentProgress();
    // Filled by position, completed before total.
    r.assignmentProgress = {progress.completed, progress.total};
    r.assessedQuestionCount = readiness.assessedQuestionCount;
    r.assessmentCount = readiness.assessmentCount;
    r.canLink = readiness.canLink();
    r.canGrade = readiness.canGrade();
    r.canAnalyze = readiness.canAnalyze();
    r.canDiscuss = readiness.canDiscuss();
    return r;
}

} // namespace zv
