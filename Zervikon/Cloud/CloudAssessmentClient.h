#pragma once
// The client of the maker's cloud assessment service, and the build flags that decide which
// projects may reach it.
#include <memory>

namespace zv {

class CloudAssessmentClient {
public:
    virtual ~CloudAssessmentClient() = default;

    // The build's flags (ZervikonCloudTrial, ZervikonCloudSyntheticPilot,
    // ZervikonCloudAssessmentEnabled).
    static bool isTrialBuild();
    static bool isSyntheticPilotBuild();
    static bool isReviewedCloudBuild();
    // The loopback test client of a trial build when its token is configured; else none.
    static std::shared_ptr<CloudAssessmentClient> localTest();
    // A synthetic-pilot build may only send synthetic fixtures; otherwise the reviewed-cloud flag.
    static bool permitsExternalAssessment(bool isSyntheticFixture);
};

} // namespace zv
