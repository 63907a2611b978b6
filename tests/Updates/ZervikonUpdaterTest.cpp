// The update controller: the exact configuration check, the public build identity, the archive
// address rule, and whole checks over a scripted feed and download with a generated key: a bad
// feed signature, an archive outside "/updates" and a tampered archive are refused before
// anything could be extracted; a valid one ends as a verified download.
#include "Zervikon/Updates/ZervikonUpdater.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Updates/PublicUpdateIdentity.h"
#include "Zervikon/Updates/UsageStatisticsReporter.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::FeedEntry;
using test::UpdateKeys;

const QString server = QStringLiteral("https://zervikon.velmora.nl");

TEST(ZervikonUpdater, OnlyTheExactSevenSettingsMakeAController)
{
    const UpdateKeys keys;
    // The untouched settings must be accepted first; the cases below then differ from them in one
    // setting at a time.
    ASSERT_TRUE(ZervikonUpdater::expectedSettings(AppInfo(test::updateInfo(keys))));
    // One byte short of and one byte past the 32 bytes of an Ed25519 public key. Both are proper
    // base64, so the length alone is wrong.
    const QByteArray shortKey = QByteArray(31, 'k').toBase64();
    const QByteArray longKey = QByteArray(33, 'k').toBase64();
    struct Case {
        const char* key;
        QJsonValue value;
    };
    // Values must match in type as well as content: the number 1 and the text "true" do not pass
    // for true, and false does not pass for a number. The key with a line break at its end is
    // refused too, although a lenient base64 decoder would skip that character.
    const QList<Case> cases{
        {"ZervikonUpdateFeedURL", server + "/updates/appcast.xml/"},
        {"ZervikonUpdateFeedURL", "http://zervikon.velmora.nl/updates/appcast.xml"},
        {"ZervikonUpdateFeedURL", "https://example.org/updates/appcast.xml"},
        {"ZervikonUpdateFeedURL", server + "/update/appcast.xml"},
        {"ZervikonUpdatePublicEDKey", QString::fromLatin1(shortKey)},
        {"ZervikonUpdatePublicEDKey", QString::fromLatin1(longKey)},
        {"ZervikonUpdatePublicEDKey", "not base64!"},
        {"ZervikonUpdatePublicEDKey", keys.publicKeyBase64() + "\n"},
        {"ZervikonUpdateRequireSignedFeed", false},
        {"ZervikonUpdateRequireSignedFeed", 1},
        {"ZervikonUpdateVerifyBeforeExtraction", "true"},
        {"ZervikonUpdateSignedFeedFailureExpiryInterval", 1},
        {"ZervikonUpdateSignedFeedFailureExpiryInterval", 0.5},
        {"ZervikonUpdateSignedFeedFailureExpiryInterval", false},
        {"ZervikonUpdateAllowsAutomaticInstallation", true},
        {"ZervikonUpdateEnableSystemProfiling", true},
    };
    for (const Case& c : cases) {
        // The value is wrapped in an array because a QJsonDocument holds an object or an array,
        // not a bare value.
        SCOPED_TRACE(std::string(c.key) + " = " + QJsonDocument(QJsonArray{c.value}).toJson().toStdString());
        // Starts from a new copy each round, so the changes do not pile up.
        QJsonObject info = test::updateInfo(keys);
        info[c.key] = c.value;
        EXPECT_FALSE(ZervikonUpdater::expectedSettings(AppInfo(info)));
    }
    // A missing setting is refused like a wrong one; no default takes its place.
    for (const char* key : {"ZervikonUpdateFeedURL", "ZervikonUpdatePublicEDKey", "ZervikonUpdateRequireSignedFeed",
                            "ZervikonUpdateVerifyBeforeExtraction", "ZervikonUpdateSignedFeedFailureExpiryInterval",
                            "ZervikonUpdateAllowsAutomaticInstallation", "ZervikonUpdateEnableSystemProfiling"}) {
        SCOPED_TRACE(key);
        QJsonObject info = test::updateInfo(keys);
        info.remove(key);
        EXPECT_FALSE(ZervikonUpdater::expectedSettings(AppInfo(info)));
    }

    // Without a controller the object stays inert and the menu says why.
    Preferences preferences;
    ZervikonUpdater none(AppInfo(QJsonObject{}), preferences, nullptr);
    EXPECT_FALSE(none.isAvailable());
    EXPECT_FALSE(none.canCheckForUpdates());
    // Without a controller there is nothing to switch on, so the setting still reads as off
    // afterwards.
    none.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(none.automaticallyChecksForUpdates());
    EXPECT_EQ(none.updateHelp(), "Updatecontrole is niet beschikbaar in deze versie.");
    // Even an inert updater is the one that current() returns.
    EXPECT_EQ(ZervikonUpdater::current(), &none);
}

TEST(ZervikonUpdater, PublicBuildNumbersAndTheFeedParameter)
{
    // One to nine digits without a leading zero: 999999999 is the largest accepted number and
    // 1000000000 is one digit too long.
    for (const char* valid : {"1", "42", "999999999"})
        EXPECT_TRUE(PublicUpdateIdentity::fromPublicBuild(valid)) << valid;
    for (const char* invalid : {"", "0", "0123", "1000000000", "12a", "1.0", " 1"})
        EXPECT_FALSE(PublicUpdateIdentity::fromPublicBuild(invalid)) << invalid;
    // The build has to be text in the settings; the JSON number 42 is refused where "42" is
    // accepted.
    EXPECT_FALSE(PublicUpdateIdentity::fromInfo(AppInfo(QJsonObject{{"CFBundleVersion", 42}})));
    const auto identity = PublicUpdateIdentity::fromInfo(AppInfo(QJsonObject{{"CFBundleVersion", "42"}}));
    ASSERT_TRUE(identity);
    // The key and value here are the pair that a real check sends in the query of the feed
    // address.
    const QList<QMap<QString, QString>> expected{
        {{"key", "publicBuild"}, {"value", "42"}, {"displayKey", "Appbuild"}, {"displayValue", "42"}}};
    EXPECT_EQ(identity->feedParameters(), expected);
}

TEST(ZervikonUpdater, ArchiveAddressRule)
{
    struct Case {
        QString url;
        bool accepted;
    };
    // An archive lies directly in /updates, on the product server, over https, and ends in
    // lower-case .zip. Dots within the name are fine, but a sub-folder, a query, a fragment, user
    // details or a written port are not.
    const QList<Case> cases{
        {server + "/updates/Zervikon-43.zip", true},
        {server + "/updates/Zervikon.1.3.zip", true},
        {server + "/updates/beta/Zervikon-43.zip", false},
        {server + "/Zervikon-43.zip", false},
        {"https://zervikon.velmora.nl:443/updates/Zervikon-43.zip", false},
        {server + "/updates/Zervikon-43.zip?x=1", false},
        {server + "/updates/Zervikon-43.zip#top", false},
        {"https://user@zervikon.velmora.nl/updates/Zervikon-43.zip", false},
        {"https://user:pw@zervikon.velmora.nl/updates/Zervikon-43.zip", false},
        {"http://zervikon.velmora.nl/updates/Zervikon-43.zip", false},
        {server + "/updates/Zervikon-43.ZIP", false},
        {server + "/updates/Zervikon-43.tar.gz", false},
        {"https://evil.example/updates/Zervikon-43.zip", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZervikonUpdater::isAcceptableArchiveURL(QUrl(c.url)), c.accepted) << c.url.toStdString();
}

// A product server with a port of its own (as the account and the cloud reach it) keeps that
// port for the feed, the archives and the statistics; any other port is still refused.
TEST(ZervikonUpdater, AServerWithAPortKeepsItForTheFeedTheArchivesAndTheStatistics)
{
    OnlineDeployment deployment = OnlineDeployment::built();
    deployment.productServer = QUrl("https://updates.example:8443");
    // Replaces the deployment for the whole process. This comes before the settings are made,
    // because their feed address has to match the server in force.
    OnlineDeployment::setCurrentForTesting(deployment);
    const UpdateKeys keys;
    EXPECT_EQ(ZervikonUpdater::feedAddress().toStdString(), "https://updates.example:8443/updates/appcast.xml");
    EXPECT_TRUE(ZervikonUpdater::expectedSettings(AppInfo(test::updateInfo(keys))));
    // The same settings with the port left out of the feed address, to show that the port is part
    // of the match.
    QJsonObject withoutPort = test::updateInfo(keys);
    withoutPort["ZervikonUpdateFeedURL"] = "https://updates.example/updates/appcast.xml";
    EXPECT_FALSE(ZervikonUpdater::expectedSettings(AppInfo(withoutPort)));
    struct Case {
        QString url;
        bool accepted;
    };
    // The port must be exactly the server's own: leaving it out or writing the default 443 is
    // refused, just as a written port is refused for a server without one.
    for (const Case& c : QList<Case>{{"https://updates.example:8443/updates/Zervikon-43.zip", true},
                                     {"https://updates.example/updates/Zervikon-43.zip", false},
                                     {"https://updates.example:443/updates/Zervikon-43.zip", false}})
        EXPECT_EQ(ZervikonUpdater::isAcceptableArchiveURL(QUrl(c.url)), c.accepted) << c.url.toStdString();
    for (const Case& c : QList<Case>{{"https://updates.example:8443/api/app/usage-statistics", true},
                                     {"https://updates.example/api/app/usage-statistics", false},
                                     {"https://updates.example:9443/api/app/usage-statistics", false}})
        EXPECT_EQ(UsageStatisticsReporter::validEndpoint(QUrl(c.url)), c.accepted) << c.url.toStdString();
    // Takes the replacement away again, since later tests expect the usual server. The checks
    // above are EXPECTs, which do not leave the test, so this line is reached even when one of
    // them fails.
    OnlineDeployment::setCurrentForTesting(std::nullopt);
}

// A whole check: the feed from a script, the archive "downloaded" from a table of bytes.
class UpdateRun {
public:
    explicit UpdateRun(QJsonObject info = {})
    {
        // Empty settings mean the standard ones, made with this run's own public key. Members are
        // set up before the constructor's body, so the keys exist by now.
        if (info.isEmpty())
            info = test::updateInfo(keys);
        update::Updater::Transports transports;
        // The feed is read when the request comes in, not when the run is built. A test can
        // therefore construct the run, sign a feed with its keys and only then start the check.
        transports.feed = std::make_shared<test::ScriptedTransport>([this](const net::HttpRequest& r) {
            QMutexLocker l(&lock);
            feedRequests.append(r);
            net::HttpAnswer a;
            a.status = 200;
            a.url = r.url;
            a.body = feed;
            return a;
        });
        // Does what a real download would: it writes the bytes to the file named in the request
        // and reports their number. An address missing from the table gives an empty file.
        transports.download = [this](const net::DownloadRequest& r, std::stop_token) {
            QMutexLocker l(&lock);
            downloads.append(r.url);
            QFile file(r.bodyFile);
            file.open(QIODevice::WriteOnly);
            file.write(archives.value(r.url));
            net::DownloadResponse response;
            response.status = 200;
            response.url = r.url;
            response.bodyBytes = archives.value(r.url).size();
            return response;
        };
        // Downloads land in a folder of this run alone, so a test can see afterwards whether
        // anything was left behind.
        transports.downloadFolder = folder.path();
        updater = std::make_unique<ZervikonUpdater>(AppInfo(info), preferences, &usage, transports);
    }

    // Runs one check as the user would start it and returns its outcome.
    update::Outcome check()
    {
        // The spy has to be in place before the check starts, because a refused check can finish
        // within the call itself.
        QSignalSpy finished(updater.get(), &ZervikonUpdater::checkFinished);
        updater->checkForUpdates();
        // Waiting is needed only while no signal has arrived; after one that had already come,
        // wait() would sit out its 20 seconds for a second.
        if (finished.isEmpty())
            EXPECT_TRUE(finished.wait(20000));
        // After a timeout the expectation above has already failed. The empty outcome merely
        // avoids reading a signal that is not there.
        return finished.isEmpty() ? update::Outcome{} : finished.first().first().value<update::Outcome>();
    }

    UpdateKeys keys;
    QTemporaryDir folder;
    Preferences preferences;
    // Must stand after the preferences, which it refers to. Its transport answers 204 to whatever
    // it gets and records nothing; tests look at the stored state instead.
    UsageStatisticsReporter usage{preferences, QUrl("https://zervikon.velmora.nl/api/app/usage-statistics"),
                                  [] { return std::make_shared<test::ScriptedTransport>([](const net::HttpRequest& r) {
                                           net::HttpAnswer a;
                                           a.status = 204;
                                           a.url = r.url;
                                           return a;
                                       }); }};
    std::unique_ptr<ZervikonUpdater> updater;
    QMutex lock;
    QByteArray feed;
    // Keyed by the full address and kept apart from the feed, so the bytes can be changed after
    // the feed was signed.
    QMap<QUrl, QByteArray> archives;
    QList<net::HttpRequest> feedRequests;
    QList<QUrl> downloads;
};

TEST(ZervikonUpdater, AValidUpdateEndsAsAVerifiedDownload)
{
    UpdateRun run;
    const QUrl url(server + "/updates/Zervikon-43.zip");
    run.archives[url] = "PK-archive-bytes";
    // The installed build is 42, so the feed offers one older and one newer build. The download
    // list further down shows that 41 was passed over.
    run.feed = test::signedAppcast(run.keys, {{"41", QUrl(server + "/updates/Zervikon-41.zip"), "old", {}},
                                               {"43", url, run.archives[url], {}}});
    ASSERT_TRUE(run.updater->isAvailable());
    EXPECT_TRUE(run.updater->canCheckForUpdates());
    EXPECT_EQ(run.updater->updateHelp(), "");
    EXPECT_EQ(run.updater->controller()->userAgent(), "Zervikon/42");
    EXPECT_FALSE(run.updater->controller()->sendsSystemProfile());

    // Collects the answer at the very moment of each signal, which is when a menu would ask for
    // it.
    QList<bool> canCheck;
    QObject::connect(run.updater.get(), &ZervikonUpdater::changed, [&] {
        canCheck.append(run.updater->canCheckForUpdates());
        if (!run.updater->canCheckForUpdates())
            EXPECT_EQ(run.updater->updateHelp(), "Er loopt al een updatecontrole of installatie.");
    });
    const update::Outcome outcome = run.check();
    EXPECT_EQ(outcome.kind, update::Outcome::Kind::downloaded) << outcome.message.toStdString();
    ASSERT_EQ(run.feedRequests.size(), 1);
    const net::HttpRequest& request = run.feedRequests.first();
    // The query is left out of the comparison because the build number is added there; the next
    // line checks it.
    EXPECT_EQ(request.url.toString(QUrl::RemoveQuery), server + "/updates/appcast.xml");
    EXPECT_EQ(QUrlQuery(request.url).queryItemValue("publicBuild"), "42");
    EXPECT_TRUE(std::find(request.headers.begin(), request.headers.end(),
                          std::pair<QByteArray, QByteArray>("User-Agent", "Zervikon/42"))
                != request.headers.end());
    EXPECT_EQ(run.downloads, QList<QUrl>{url});
    // The archive is still in place after the check, for whatever step comes next.
    QFile archive(outcome.archivePath);
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive.readAll(), "PK-archive-bytes");
    // One signal as the check starts and one as it ends. A missing or an extra signal would fail
    // here.
    EXPECT_EQ(canCheck, (QList<bool>{false, true}));
}

TEST(ZervikonUpdater, RefusedBeforeAnythingIsExtracted)
{
    const QUrl good(server + "/updates/Zervikon-43.zip");
    // The last field tells whether the archive may be fetched before the refusal. The feed's
    // signature and the address are judged beforehand, while the archive's own signature can be
    // judged only once its bytes are there.
    struct Case {
        const char* name;
        QUrl url;
        bool otherFeedKey = false;
        bool otherArchiveKey = false;
        bool tamper = false;
        QString message;
        bool downloads;
    };
    const QList<Case> cases{
        {"feed signed by another key", good, true, false, false, "De updatefeed is niet geldig ondertekend.", false},
        {"archive outside /updates", QUrl(server + "/downloads/Zervikon-43.zip"), false, false, false,
         "De update heeft geen geldig adres.", false},
        {"archive in a sub-folder", QUrl(server + "/updates/beta/Zervikon-43.zip"), false, false, false,
         "De update heeft geen geldig adres.", false},
        {"tampered archive", good, false, false, true, "De update is niet geldig ondertekend.", true},
        {"archive signed by another key", good, false, true, false, "De update is niet geldig ondertekend.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case, with its own keys, folder and lists, so nothing carries over
        // from the case before.
        UpdateRun run;
        const UpdateKeys other;
        run.archives[c.url] = "PK-archive-bytes";
        // An empty key stands for signing with the run's own key. Passing the other one gives a
        // signature that is well made but does not belong to the public key in the settings.
        run.feed = test::signedAppcast(run.keys, {{"43", c.url, "PK-archive-bytes", c.otherArchiveKey ? other.secretKey : QByteArray()}},
                                       c.otherFeedKey ? other.secretKey : QByteArray());
        // Changed after signing and to the same length, 16 bytes, so a comparison of sizes would
        // not notice and the signature has to.
        if (c.tamper)
            run.archives[c.url] = "PK-archive-bytez";
        const update::Outcome outcome = run.check();
        EXPECT_NE(outcome.kind, update::Outcome::Kind::downloaded);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(!run.downloads.isEmpty(), c.downloads);
        // This also holds for the cases that did download: their file is removed together with the
        // refusal.
        EXPECT_TRUE(QDir(run.folder.path()).isEmpty()) << "nothing is left of a refused archive";
        // An address is turned down by the updater's own rule, and that comes with a domain and a
        // code besides the message.
        if (c.message == "De update heeft geen geldig adres.") {
            ASSERT_TRUE(outcome.refusal);
            EXPECT_EQ(outcome.refusal->domain, "ZervikonUpdater");
            EXPECT_EQ(outcome.refusal->code, 1);
        }
    }

    // A feed whose signature comment was cut off is no signed feed.
    UpdateRun run;
    run.feed = test::signedAppcast(run.keys, {});
    // The same empty feed left whole would end as up to date, so the refusal comes from the
    // missing end.
    run.feed.chop(20);
    EXPECT_EQ(run.check().message, "De updatefeed is niet geldig ondertekend.");
}

TEST(ZervikonUpdater, ChecksTheDelegateAllowsAndNewerBuildsOnly)
{
    UpdateRun run;
    run.feed = test::signedAppcast(run.keys, {{"42", QUrl(server + "/updates/Zervikon-42.zip"), "same", {}}});
    // The feed offers the installed build itself, and an equal number is no update.
    EXPECT_EQ(run.check().kind, update::Outcome::Kind::upToDate);

    // A scheduled check while automatic checks are off is refused with code 3; a teacher's runs.
    QSignalSpy finished(run.updater.get(), &ZervikonUpdater::checkFinished);
    // Goes to the controller directly because check() starts the teacher's kind. The refusal comes
    // within the call, which is why the signal is counted without waiting.
    run.updater->controller()->checkForUpdates(update::CheckKind::scheduled);
    ASSERT_EQ(finished.size(), 1);
    const auto refused = finished.first().first().value<update::Outcome>();
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->code, 3);
    EXPECT_EQ(refused.message, "Automatische updatecontroles zijn uitgeschakeld.");
    run.updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(run.updater->automaticallyChecksForUpdates());
    // The choice is written to the preferences, so it does not live in the updater alone.
    EXPECT_TRUE(run.preferences.boolValue(update::Updater::automaticChecksKey).value_or(false));

    // Without a public build every check is refused with code 2 and nothing is observed.
    const UpdateKeys keys;
    // "1.0" is not a public build number, but the seven settings are in order. The updater is
    // therefore available, and it is the check itself that gets refused.
    UpdateRun noBuild(test::updateInfo(keys, "1.0"));
    ASSERT_TRUE(noBuild.updater->isAvailable());
    EXPECT_EQ(noBuild.updater->controller()->userAgent(), "");
    const update::Outcome outcome = noBuild.check();
    ASSERT_TRUE(outcome.refusal);
    EXPECT_EQ(outcome.refusal->code, 2);
    EXPECT_EQ(outcome.message, "De openbare appbuild ontbreekt. Updatecontrole is niet beschikbaar.");
    // The refusal comes before the feed is asked for, so no request leaves without a build number.
    EXPECT_TRUE(noBuild.feedRequests.isEmpty());
}

TEST(ZervikonUpdater, EveryFeedRequestIsAnObservationOfTheOptedInStatistics)
{
    UpdateRun run;
    // Opts in through the store and not through the reporter, and does so before the check, since
    // an observation without opt-in leaves no state.
    run.preferences.setValue(UsageStatisticsReporter::preferenceKey, true);
    run.feed = test::signedAppcast(run.keys, {});
    EXPECT_EQ(run.check().kind, update::Outcome::Kind::upToDate);
    const auto state = UsageStatisticsPeriodState::decode(*run.preferences.dataValue(UsageStatisticsReporter::stateKey));
    ASSERT_TRUE(state);
    // One feed request took number 1 and left 2. The state is written at the observation, so the
    // test need not wait for the POST.
    EXPECT_EQ(state->nextSequence, 2u);
}

} // namespace
} // namespace zv
