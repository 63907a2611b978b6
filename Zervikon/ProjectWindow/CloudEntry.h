#pragma once
// Which cloud client a project window may use, why cloud work is unavailable, and whether the
// cloud question recognition of the link step can be opened.
#include "Zervikon/Cloud/CloudAssessmentClient.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
struct Project;

namespace CloudEntry {

// What the choice reads besides the project; the defaults are the build's own.
struct Environment {
    bool maintenanceBlocksCloud = false;
    bool trialBuild = CloudAssessmentClient::isTrialBuild();
    bool syntheticPilotBuild = CloudAssessmentClient::isSyntheticPilotBuild();
    bool reviewedCloudBuild = CloudAssessmentClient::isReviewedCloudBuild();
    std::function<std::shared_ptr<CloudAssessmentClient>()> localTest = &CloudAssessmentClient::localTest;
    // The signed-in account's client; empty when the window has no account.
    std::function<std::shared_ptr<CloudAssessmentClient>()> accountClient;

    // A synthetic-pilot build only for fixtures; otherwise the reviewed-cloud flag.
    bool permitsExternalAssessment(bool isSyntheticFixture) const
    {
        return syntheticPilotBuild ? isSyntheticFixture : reviewedCloudBuild;
    }
};

// The client the window may use now, or none. The account's client is handed out only for a
// project the build permits to leave the machine.
std::shared_ptr<CloudAssessmentClient> client(const Project& project, const Environment& environment);
// Why `client` gives none (never empty).
QString unavailableReason(const Project& project, const Environment& environment);
// None when the cloud question recognition can be opened.
std::optional<QString> linkingUnavailableReason(const Project& project, const Environment& environment,
                                                bool recognitionRunning);

} // namespace CloudEntry
} // namespace zv
