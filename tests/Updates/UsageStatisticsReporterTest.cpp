// The opt-in usage statistics: the ISO week in UTC, the token and its sequence within a week, the
// payload's keys and order, the endpoint rule, and that nothing is sent without opt-in, during
// maintenance or twice for one observation.
#include "Zervikon/Updates/UsageStatisticsReporter.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "tests/support/OnlineFixtures.h"

#include <QMutex>
#include <QTimeZone>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Has to satisfy validEndpoint(), because a reporter given a refused address ends up without an
// endpoint.
const QUrl statisticsEndpoint("https://zervikon.velmora.nl/api/app/usage-statistics");

// Noon by default, well away from the change of day and week; tests of that boundary pass their
// own hour.
QDateTime utc(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC); }

// A reporter whose POSTs are recorded.
class StatisticsRun {
public:
    // The reporter gets a function that makes transports, not a transport. Whichever one it makes
    // records into the same list, under the lock because a request may be handled on another
    // thread.
    StatisticsRun()
        : reporter(preferences, statisticsEndpoint, [this] {
              return std::make_shared<test::ScriptedTransport>([this](const net::HttpRequest& r) {
                  QMutexLocker l(&lock);
                  posts.append(r);
                  net::HttpAnswer a;
                  a.status = 204;
                  a.url = r.url;
                  return a;
              });
          })
    {
        // The maintenance state is shared by the whole process, so it is cleared before and after
        // a run; otherwise maintenance set by one test would silence the next.
        OnlineMaintenanceState::shared().resetForTesting();
    }
    ~StatisticsRun() { OnlineMaintenanceState::shared().resetForTesting(); }

    // Observes at `now` and lets the sending job run.
    void observe(const QDateTime& now)
    {
        // The clock is set to the moment of the observation, so the job finds the same week when
        // it runs. A job that finds another week sends nothing.
        reporter.setClockForTesting([now] { return now; });
        reporter.observeUpdateCheck(identity, now);
        // A refused observation leaves no job to wait for. The fixed wait gives an unwanted POST
        // time to show up before a test counts them.
        QTest::qWait(50);
        QTest::qWaitFor([this] { return !reporter.hasPendingJob(); }, 5000);
    }
    // Empty both when nothing is stored and when the stored bytes cannot be decoded.
    std::optional<UsageStatisticsPeriodState> state() const
    {
        const auto data = preferences.dataValue(UsageStatisticsReporter::stateKey);
        return data ? UsageStatisticsPeriodState::decode(*data) : std::nullopt;
    }
    QList<net::HttpRequest> sent()
    {
        // Hands out a copy made under the lock, so a test can look through it while the reporter
        // goes on.
        QMutexLocker l(&lock);
        return posts;
    }

    // Members are built in this order and destroyed in reverse. The reporter comes last because it
    // uses the preferences, and its transports use the lock and the list.
    Preferences preferences;
    PublicUpdateIdentity identity{QStringLiteral("42")};
    QMutex lock;
    QList<net::HttpRequest> posts;
    UsageStatisticsReporter reporter;
};

TEST(UsageStatistics, IsoWeeksInUtc)
{
    // An ISO week belongs to the year that holds its Thursday. The Thursday after 31 December 2024
    // is 2 January 2025, which makes it week 1 of 2025; 1 January 2021 is a Friday, and the day
    // before it still lies in 2020.
    EXPECT_EQ(UsageStatisticsPeriodState::periodAt(utc(2024, 12, 31)), "2025-W01");
    EXPECT_EQ(UsageStatisticsPeriodState::periodAt(utc(2021, 1, 1)), "2020-W53");
    EXPECT_EQ(UsageStatisticsPeriodState::periodAt(utc(2025, 3, 9, 23)), "2025-W10");
    // Monday 00:00 UTC starts the week, whatever the time zone of the moment given.
    EXPECT_EQ(UsageStatisticsPeriodState::periodAt(utc(2025, 3, 10, 0)), "2025-W11");
    // Half past midnight in Amsterdam is 23:30 UTC on Sunday 9 March, so the old week still
    // counts.
    const QDateTime amsterdam(QDate(2025, 3, 10), QTime(0, 30), QTimeZone("Europe/Amsterdam"));
    EXPECT_EQ(UsageStatisticsPeriodState::periodAt(amsterdam), "2025-W10");
}

TEST(UsageStatistics, TokensAndSequencesWithinAWeek)
{
    const PublicUpdateIdentity identity{"42"};
    const QDateTime now = utc(2025, 3, 12);
    const QString token(43, u'A');
    // Without an earlier state the count starts at 1. The payload carries the number being sent,
    // the state the one to use next.
    const auto first = UsageStatisticsPeriodState::next(identity, std::nullopt, now, [&] { return std::optional(token); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload.observationSequence, 1u);
    EXPECT_EQ(first->state.nextSequence, 2u);
    // Compared byte for byte, which also fixes the order of the keys and the absence of blanks.
    EXPECT_EQ(first->payload.encode(), R"({"schemaVersion":1,"period":"2025-W11","publicBuild":"42",)"
                                       R"("installationPeriodToken":")" + token.toUtf8() + R"(","observationSequence":1})");
    EXPECT_EQ(first->state.encode(), R"({"period":"2025-W11","token":")" + token.toUtf8() + R"(","nextSequence":2})");

    const QString fresh(43, u'z');
    // Returns a token unlike the stored one, so the payload shows whether the old token was kept.
    const auto maker = [&] { return std::optional(fresh); };
    struct Case {
        const char* name;
        UsageStatisticsPeriodState previous;
        std::optional<quint64> sent; // none: nothing
        bool newToken;
    };
    const quint64 top = 9223372036854775807ull;
    // A valid state of this week goes on with its token and number. Another week, a malformed
    // token or sequence 0 starts again at 1 with a new token. At the top, 2^63 - 2 can still be
    // sent because its successor can be stored; 2^63 - 1 sends nothing and does not start afresh.
    const QList<Case> cases{
        {"same week", {"2025-W11", token, 2}, 2, false},
        {"last week", {"2025-W10", token, 7}, 1, true},
        {"42 characters", {"2025-W11", QString(42, u'A'), 2}, 1, true},
        {"44 characters", {"2025-W11", QString(44, u'A'), 2}, 1, true},
        {"a plus", {"2025-W11", QString(42, u'A') + "+", 2}, 1, true},
        {"a slash", {"2025-W11", QString(42, u'A') + "/", 2}, 1, true},
        {"sequence 0", {"2025-W11", token, 0}, 1, true},
        {"2^63 - 2", {"2025-W11", token, top - 1}, top - 1, false},
        {"2^63 - 1", {"2025-W11", token, top}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = UsageStatisticsPeriodState::next(identity, c.previous, now, maker);
        ASSERT_EQ(next.has_value(), c.sent.has_value());
        if (!next)
            continue;
        EXPECT_EQ(next->payload.observationSequence, *c.sent);
        EXPECT_EQ(next->state.nextSequence, *c.sent + 1);
        EXPECT_EQ(next->payload.installationPeriodToken, c.newToken ? fresh : token);
    }
    // If no token can be made there is no observation at all, rather than one with an empty token.
    EXPECT_FALSE(UsageStatisticsPeriodState::next(identity, std::nullopt, now, [] { return std::optional<QString>(); }));
    const auto random = UsageStatisticsPeriodState::randomToken();
    ASSERT_TRUE(random);
    EXPECT_TRUE(UsageStatisticsPeriodState::isValidToken(*random));
    EXPECT_NE(UsageStatisticsPeriodState::randomToken(), random);

    // A stored state round-trips, also at the top of the range; damaged data is no state.
    const UsageStatisticsPeriodState high{"2025-W11", token, top};
    // The top value can be stored and read back, even though next() sends nothing from it.
    EXPECT_EQ(UsageStatisticsPeriodState::decode(high.encode()), high);
    EXPECT_FALSE(UsageStatisticsPeriodState::decode(R"({"period":"2025-W11","token":"x"})"));
    EXPECT_FALSE(UsageStatisticsPeriodState::decode(R"({"period":"2025-W11","token":"x","nextSequence":-1})"));
    EXPECT_FALSE(UsageStatisticsPeriodState::decode("not json"));
}

TEST(UsageStatistics, EndpointRule)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    // Accepted is https on the product host with a real path. A written port is refused even when
    // it is the default 443, because QUrl keeps it as part of the address.
    const QList<Case> cases{
        {"https://zervikon.velmora.nl/api/app/usage-statistics", true},
        {"https://zervikon.velmora.nl/x", true},
        {"http://zervikon.velmora.nl/api", false},
        {"https://example.org/api", false},
        {"https://zervikon.velmora.nl:443/api", false},
        {"https://user@zervikon.velmora.nl/api", false},
        {"https://zervikon.velmora.nl/api?x=1", false},
        {"https://zervikon.velmora.nl/api#x", false},
        {"https://zervikon.velmora.nl", false},
        {"https://zervikon.velmora.nl/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsageStatisticsReporter::validEndpoint(QUrl(c.url)), c.accepted) << c.url;
    Preferences preferences;
    EXPECT_FALSE(UsageStatisticsReporter(preferences, QUrl("https://zervikon.velmora.nl/")).endpoint());
}

TEST(UsageStatistics, NothingWithoutOptInAndOnePostPerObservation)
{
    StatisticsRun run;
    // A fresh store holds no choice, and that counts as off: nothing is sent and no state is
    // written.
    run.observe(utc(2025, 3, 12));
    EXPECT_TRUE(run.sent().isEmpty());
    EXPECT_FALSE(run.preferences.contains(UsageStatisticsReporter::stateKey));

    run.reporter.setEnabled(true);
    run.observe(utc(2025, 3, 12));
    ASSERT_EQ(run.sent().size(), 1);
    const net::HttpRequest post = run.sent().first();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url, statisticsEndpoint);
    // The token is random here, so the body is checked up to the token and after it.
    EXPECT_TRUE(post.body.startsWith(R"({"schemaVersion":1,"period":"2025-W11","publicBuild":"42","installationPeriodToken":")"));
    EXPECT_TRUE(post.body.endsWith(R"(","observationSequence":1})"));
    const auto has = [&post](const char* name, const char* value) {
        return std::find(post.headers.begin(), post.headers.end(), std::pair<QByteArray, QByteArray>(name, value))
               != post.headers.end();
    };
    EXPECT_TRUE(has("Content-Type", "application/json"));
    EXPECT_TRUE(has("User-Agent", "Zervikon/42"));
    const QString token = run.state()->token;

    // Thursday of the same week: the token stays and the number goes from 1 to 2, leaving 3 for
    // the next.
    run.observe(utc(2025, 3, 13));
    ASSERT_EQ(run.sent().size(), 2);
    EXPECT_TRUE(run.sent().last().body.endsWith(R"(","observationSequence":2})"));
    EXPECT_EQ(run.state()->token, token);
    EXPECT_EQ(run.state()->nextSequence, 3u);

    // A later observation before the job runs supersedes the earlier one: one POST, the newest.
    run.reporter.setClockForTesting([] { return utc(2025, 3, 13); });
    run.reporter.observeUpdateCheck(run.identity, utc(2025, 3, 13));
    run.reporter.observeUpdateCheck(run.identity, utc(2025, 3, 13));
    QTest::qWaitFor([&] { return !run.reporter.hasPendingJob(); }, 5000);
    QTest::qWait(50);
    // The two observations took numbers 3 and 4 but led to one POST, with 4. A gap in the numbers
    // is therefore normal.
    ASSERT_EQ(run.sent().size(), 3);
    EXPECT_TRUE(run.sent().last().body.endsWith(R"(","observationSequence":4})"));

    // Maintenance of either scope: no observation, the state stays.
    net::HttpAnswer answer;
    answer.status = 503;
    answer.headers = {{"X-Tavro-Maintenance", "active"}};
    try {
        // The call records the maintenance and may report it by throwing. The notice is caught
        // because the recorded state is what matters here.
        OnlineMaintenanceState::shared().handle(answer, OnlineMaintenanceScope::cloud, std::nullopt);
    } catch (const OnlineMaintenanceNotice&) {
    }
    const auto before = run.preferences.dataValue(UsageStatisticsReporter::stateKey);
    run.observe(utc(2025, 3, 13));
    EXPECT_EQ(run.sent().size(), 3);
    EXPECT_EQ(run.preferences.dataValue(UsageStatisticsReporter::stateKey), before);
    // Needed before the next steps, which would otherwise be refused as well.
    OnlineMaintenanceState::shared().resetForTesting();

    // Turning the opt-in off cancels a waiting job and removes the state; on again, a new token.
    run.reporter.observeUpdateCheck(run.identity, utc(2025, 3, 13));
    EXPECT_TRUE(run.reporter.hasPendingJob());
    run.reporter.setEnabled(false);
    EXPECT_FALSE(run.reporter.hasPendingJob());
    EXPECT_FALSE(run.preferences.contains(UsageStatisticsReporter::stateKey));
    QTest::qWait(50);
    EXPECT_EQ(run.sent().size(), 3);
    run.reporter.setEnabled(true);
    run.observe(utc(2025, 3, 13));
    ASSERT_EQ(run.sent().size(), 4);
    EXPECT_NE(run.state()->token, token);
    // The week is the same, yet the count starts over: the removed state took both token and
    // number with it.
    EXPECT_EQ(run.state()->nextSequence, 2u);

    // A change of the store made elsewhere that turns the opt-in off clears the state too.
    run.preferences.setValue(UsageStatisticsReporter::preferenceKey, false);
    // The reporter is not called directly here but has to notice the change of the store, so the
    // test allows it up to two seconds.
    QTest::qWaitFor([&] { return !run.preferences.contains(UsageStatisticsReporter::stateKey); }, 2000);
    EXPECT_FALSE(run.preferences.contains(UsageStatisticsReporter::stateKey));
}

TEST(UsageStatistics, AJobOfAnotherWeekIsNotSent)
{
    StatisticsRun run;
    run.reporter.setEnabled(true);
    // Observed on Sunday evening, the job runs on Monday: the week has changed.
    run.reporter.setClockForTesting([] { return utc(2025, 3, 10, 0); });
    // 23:00 on Sunday falls in week 10 while the clock already says Monday, week 11. The job
    // compares with the clock when it runs, not when it was made.
    run.reporter.observeUpdateCheck(run.identity, utc(2025, 3, 9, 23));
    QTest::qWaitFor([&] { return !run.reporter.hasPendingJob(); }, 5000);
    QTest::qWait(50);
    EXPECT_TRUE(run.sent().isEmpty());
    // The state moves on at the observation and not at the sending, so a dropped job does not give
    // its number back.
    EXPECT_EQ(run.state()->nextSequence, 2u) << "the number is used up";
}

} // namespace
} // namespace zv
