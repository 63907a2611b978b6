#pragma once
// What the project offers each work step, as the window's counts and blocked goals need it.
#include "Zervikon/ProjectWindow/WindowTypes.h"

namespace zv {
class LinkingValues;
struct Project;

struct StepReadiness {
    bool hasAssessmentSetup = false;
    qint64 assignedSetCount = 0;
    qint64 requiredSetCount = 0;
    ProgressCounts assignmentProgress;
    qint64 assessedQuestionCount = 0;
    qint64 assessmentCount = 0;
    bool canLink = false;
    bool canGrade = false;
    bool canAnalyze = false;
    bool canDiscuss = false;
    friend bool operator==(const StepReadiness&, const StepReadiness&) = default;
};

StepReadiness stepReadiness(const Project& project);
StepReadiness stepReadiness(const LinkingValues& linking);

} // namespace zv
