/*
 * Decides from the build flags and the project's fixture mark whether a cloud client may be handed
 * out, and words a refusal in Dutch. unavailableReason tests its gates in the same order as
 * client, so the text fits the gate that refused; a gate added to one belongs in the other too.
 * linkingUnavailableReason calls client and fetches that text when it gets null.
 */
#include "Zervikon/ProjectWindow/CloudEntry.h"

#include "Zervikon/Model/Project.h"

namespace zv::CloudEntry {

namespace {
// A project without the mark counts as an ordinary one.
bool isFixture(const Project& p) { return p.cloudTrialFixture.value_or(false); }
} // namespace

std::shared_ptr<CloudAssessmentClient> client(const Project& project, const Environment& env)
{
    if (env.maintenanceBlocksCloud)
        return nullptr;
    if (env.trialBuild)
        return isFixture(project) && env.localTest ? env.localTest() : nullptr;
    if (env.syntheticPilotBuild || env.reviewedCloudBuild) {
        // Permission is tested before the account is asked, and an empty std::function would throw
        // when called.
        if (!env.permitsExternalAssessment(isFixture(project)) || !env.accountClient)
            return nullptr;
        return env.accountClient();
    }
    return nullptr;
}

QString unavailableReason(const Project& project, const Environment& env)
{
    if (env.maintenanceBlocksCloud)
        return QStringLiteral("Cloudfuncties zijn tijdelijk niet beschikbaar wegens onderhoud.");
    if (env.trialBuild)
        return isFixture(project) ? QStringLiteral("De lokale cloudproef is niet ingesteld.")
                                  : QStringLiteral("Gebruik een synthetisch proefproject.");
    if (env.syntheticPilotBuild && !isFixture(project))
        return QStringLiteral("Gebruik een synthetisch proefproject.");
    // Build and project are both allowed here, so what is missing is the account's client.
    if (env.permitsExternalAssessment(isFixture(project)))
        return QStringLiteral("Meld aan met je Zervikon-account.");
    return QStringLiteral("Cloudverwerking is nog niet vrijgegeven.");
}

std::optional<QString> linkingUnavailableReason(const Project& project, const Environment& env, bool recognitionRunning)
{
    if (recognitionRunning)
        return QStringLiteral("Wacht tot de herkenning klaar is.");
    if (!client(project, env))
        return unavailableReason(project, env);
    // A document that is present but holds zero bytes counts as absent.
    const auto hasBytes = [](const std::optional<QByteArray>& data) { return data && !data->isEmpty(); };
    if (project.allPages().isEmpty() && !hasBytes(project.exercise) && !hasBytes(project.solution))
        return QStringLiteral("Importeer leerlingwerk");
    return std::nullopt;
}

} // namespace zv::CloudEntry
