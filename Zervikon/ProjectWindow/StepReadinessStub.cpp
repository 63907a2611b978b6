/*
 * Derives the readiness of the work steps straight from the project's set and assessment counts,
 * with each step's condition resting on an earlier one.
 */
#include "Zervikon/ProjectWindow/StepReadiness.h"

#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Model/Project.h"

namespace zv {

// Stand-in until the workspace chrome's readiness rules are merged.
StepReadiness stepReadiness(const Project& project)
{
    StepReadiness r;
    r.hasAssessmentSetup = project.hasAssessmentSetup();
    const Project::Counts sets = assignmentSetCounts(project);
    r.assignmentProgress = {sets.completed, sets.total};
    const Project::Counts assessed = project.assessmentCounts();
    r.assessedQuestionCount = assessed.completed;
    r.assessmentCount = assessed.total;
    // With a setup and 1 of 20 sets assigned, linking and grading open; analysis and discussion
    // also need one completed assessment.
    r.canLink = r.hasAssessmentSetup && sets.completed > 0;
    r.canGrade = r.canLink;
    r.canAnalyze = r.canGrade && assessed.completed > 0;
    r.canDiscuss = r.canAnalyze;
    return r;
}

} // namespace zv
