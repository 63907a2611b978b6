// Stand-in until the cloud client is built: a build without any cloud flag and no test client.
#include "Zervikon/Cloud/CloudAssessmentClient.h"

namespace zv {

bool CloudAssessmentClient::isTrialBuild() { return false; }
bool CloudAssessmentClient::isSyntheticPilotBuild() { return false; }
bool CloudAssessmentClient::isReviewedCloudBuild() { return false; }
std::shared_ptr<CloudAssessmentClient> CloudAssessmentClient::localTest() { return nullptr; }

bool CloudAssessmentClient::permitsExternalAssessment(bool isSyntheticFixture)
{
    if (isSyntheticPilotBuild())
        return isSyntheticFixture;
    return isReviewedCloudBuild();
}

} // namespace zv
