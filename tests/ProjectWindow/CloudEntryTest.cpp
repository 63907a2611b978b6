/*
 * Checks which cloud client a project gets, and which Dutch reason is shown when it gets none, for
 * combinations of build kind, maintenance, fixture flag, test token and account. A compact setup
 * is expanded into a CloudEntry environment whose callbacks hand out two fixed clients, so results
 * can be compared by pointer. The first test walks a table of setups; the second checks the
 * reasons that block linking.
 */
#include "Zervikon/ProjectWindow/CloudEntry.h"

#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// One value per setup, so at most one of the three build flags in the environment is true; none
// leaves all of them false.
enum class Build { none, trial, syntheticPilot, reviewedCloud };

// Table rows fill these fields by position, and omitted trailing ones keep their defaults. For
// example, {Build::trial, false, true, false} is a trial fixture without a token but still with an
// account.
struct CloudSetup {
    Build build = Build::none;
    bool maintenance = false;
    bool fixture = false;
    bool testToken = true;
    bool account = true;
};

std::shared_ptr<CloudAssessmentClient> testClient()
{
    // Static, so each call returns the same pointer. The account client is a separate object,
    // which lets a comparison tell the two apart.
    static auto client = std::make_shared<CloudAssessmentClient>();
    return client;
}
std::shared_ptr<CloudAssessmentClient> accountClient()
{
    static auto client = std::make_shared<CloudAssessmentClient>();
    return client;
}

CloudEntry::Environment environment(const CloudSetup& s)
{
    CloudEntry::Environment env;
    env.maintenanceBlocksCloud = s.maintenance;
    env.trialBuild = s.build == Build::trial;
    env.syntheticPilotBuild = s.build == Build::syntheticPilot;
    env.reviewedCloudBuild = s.build == Build::reviewedCloud;
    // The token is copied into the lambda, so the environment does not depend on the setup's
    // lifetime. Without a token the callback exists but returns null.
    env.localTest = [token = s.testToken] { return token ? testClient() : nullptr; };
    // Without an account the callback itself stays unset, unlike the local test one, so both forms
    // of absence get exercised.
    if (s.account)
        env.accountClient = [] { return accountClient(); };
    return env;
}

TEST(CloudEntry, ClientAndReasonByTable)
{
    enum class Gets { none, test, account };
    struct Case {
        const char* name;
        CloudSetup setup;
        Gets client;
        // Compared only when no client is returned; rows that expect a client leave it empty.
        QString reason;
    };
    const QString synthetic = QStringLiteral("Gebruik een synthetisch proefproject.");
    // The first row has a fixture and an account on a reviewed build, so maintenance is the only
    // thing that can refuse it.
    const QList<Case> cases = {
        {"maintenance blocks every build", {Build::reviewedCloud, true, true}, Gets::none,
         QStringLiteral("Cloudfuncties zijn tijdelijk niet beschikbaar wegens onderhoud.")},
        {"trial fixture gets the test client", {Build::trial, false, true}, Gets::test, {}},
        {"trial fixture without the token", {Build::trial, false, true, false}, Gets::none,
         QStringLiteral("De lokale cloudproef is niet ingesteld.")},
        {"trial project that is no fixture", {Build::trial, false, false}, Gets::none, synthetic},
        // A pilot build sends only synthetic fixtures: a class's real project gets no client.
        {"pilot with a real project", {Build::syntheticPilot, false, false}, Gets::none, synthetic},
        {"pilot with a fixture", {Build::syntheticPilot, false, true}, Gets::account, {}},
        {"pilot fixture without an account", {Build::syntheticPilot, false, true, true, false}, Gets::none,
         QStringLiteral("Meld aan met je Zervikon-account.")},
        {"reviewed build with a real project", {Build::reviewedCloud, false, false}, Gets::account, {}},
        {"reviewed build without an account", {Build::reviewedCloud, false, false, true, false}, Gets::none,
         QStringLiteral("Meld aan met je Zervikon-account.")},
        {"a build without cloud", {Build::none, false, true}, Gets::none, QStringLiteral("Cloudverwerking is nog niet vrijgegeven.")},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        Project p = test::classProject();
        // A project that is no fixture has the flag absent, not set to false.
        p.cloudTrialFixture = c.setup.fixture ? std::optional(true) : std::nullopt;
        const CloudEntry::Environment env = environment(c.setup);
        const auto client = CloudEntry::client(p, env);
        switch (c.client) {
        case Gets::none: EXPECT_EQ(client, nullptr); break;
        case Gets::test: EXPECT_EQ(client, testClient()); break;
        case Gets::account: EXPECT_EQ(client, accountClient()); break;
        }
        if (!client)
            EXPECT_EQ(CloudEntry::unavailableReason(p, env), c.reason);
    }
}

TEST(CloudEntry, LinkingReasons)
{
    // Defaults supply an account and no maintenance, so a client is available and the reasons
    // below come from the project or the running recognition.
    const CloudEntry::Environment env = environment({Build::reviewedCloud});
    Project empty;
    EXPECT_EQ(CloudEntry::linkingUnavailableReason(empty, env, false), QStringLiteral("Importeer leerlingwerk"));
    Project emptyExercise = empty;
    // An exercise holding zero bytes counts as no work, just like an untouched project.
    emptyExercise.exercise = QByteArray();
    EXPECT_EQ(CloudEntry::linkingUnavailableReason(emptyExercise, env, false), QStringLiteral("Importeer leerlingwerk"));
    Project onlyExercise = empty;
    // A bare header is enough here: linking asks for non-empty bytes, not for a document that
    // opens.
    onlyExercise.exercise = QByteArray("%PDF-1.4");
    EXPECT_EQ(CloudEntry::linkingUnavailableReason(onlyExercise, env, false), std::nullopt);
    EXPECT_EQ(CloudEntry::linkingUnavailableReason(onlyExercise, env, true), QStringLiteral("Wacht tot de herkenning klaar is."));
    // The same project under a pilot build is refused for not being a fixture, so the client's own
    // reason also reaches linking.
    EXPECT_EQ(CloudEntry::linkingUnavailableReason(onlyExercise, environment({Build::syntheticPilot}), false),
              QStringLiteral("Gebruik een synthetisch proefproject."));
}

} // namespace
} // namespace zv
