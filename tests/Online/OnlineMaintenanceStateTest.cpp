// The maintenance gate: recognising maintenance answers (through the loopback server), the
// Retry-After rule, the notice in force per scope, tickets and the clearing by probes.
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/OnlineFixtures.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zv {
namespace {

using Scope = OnlineMaintenanceScope;
using test::LoopbackHttpsServer;

// Checks two layers: reading a notice out of an HTTP answer, and a gate object that records such
// notices per scope and drops them when a probe is answered. The first test sends its answers over
// a loopback TLS server; the later ones build them in memory, and a helper feeds them to a gate
// and hands back the notice it throws. Expected times are offsets from this fixed instant, while
// ticket requests are made without a time. The literal dates in the Retry-After tables are tied to
// it, so moving it changes the waits they stand for.
const QDateTime gateNow = QDateTime(QDate(2025, 3, 4), QTime(10, 0, 0), Qt::UTC);

// With the defaults, answer(200) is a plain reply that carries no maintenance marker.
net::HttpAnswer answer(int status, QList<std::pair<QByteArray, QByteArray>> headers = {}, QByteArray body = {})
{
    net::HttpAnswer a;
    a.status = status;
    a.headers = std::move(headers);
    a.body = std::move(body);
    return a;
}

const QByteArray accountBody = R"({"error":{"code":"maintenance","scope":"account"}})";
// The message and the unknown member are there to show that additional keys do not make a body
// unusable.
const QByteArray cloudBody = R"({"error":{"code":"maintenance","scope":"cloud","message":"later"},"extra":1})";

TEST(OnlineMaintenanceNotice, RecognisesMaintenanceAnswersThroughTheServer)
{
    // The expected scope is what the caller asked for and serves as the fallback when no body
    // names one. The wait comes last with a default of 60 s, so rows without a Retry-After header
    // can leave it out.
    struct Case {
        const char* name;
        int status;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Scope expected;
        std::optional<Scope> scope; // none: no notice
        qint64 waitSeconds = 60;
    };
    QByteArray padded = accountBody;
    // Brings the body to 16385 bytes, one over the limit. Trailing spaces are legal JSON, so the
    // size alone is what rules it out. With the header present, the notice gets the expected cloud
    // scope instead of the account scope written in the body.
    padded.append(QByteArray(16 * 1024 + 1 - accountBody.size(), ' '));
    const QList<Case> cases{
        {"header in capitals, no body", 503, {{"x-tavro-maintenance", "ACTIVE"}}, {}, Scope::cloud, Scope::cloud},
        {"body of the other scope wins", 503, {}, accountBody, Scope::cloud, Scope::account},
        {"body scope wins over the header", 503, {{"X-Tavro-Maintenance", "active"}}, cloudBody, Scope::account,
         Scope::cloud},
        {"body of another code: header decides", 503, {{"X-Tavro-Maintenance", "active"}},
         R"({"error":{"code":"overloaded","scope":"cloud"}})", Scope::account, Scope::account},
        {"another header value is no marker", 503, {{"X-Tavro-Maintenance", "scheduled"}}, {}, Scope::account, {}},
        {"neither marker", 503, {}, R"({"error":{"code":"busy","scope":"cloud"}})", Scope::cloud, {}},
        {"unknown scope makes the body unusable", 503, {}, R"({"error":{"code":"maintenance","scope":"all"}})",
         Scope::cloud, {}},
        {"another status never records", 500, {{"X-Tavro-Maintenance", "active"}}, accountBody, Scope::cloud, {}},
        {"a body over 16 KiB is not read", 503, {}, padded, Scope::cloud, {}},
        {"a body over 16 KiB with the header", 503, {{"X-Tavro-Maintenance", "active"}}, padded, Scope::cloud,
         Scope::cloud},
        {"Retry-After in seconds", 503, {{"X-Tavro-Maintenance", "active"}, {"Retry-After", "120"}}, {},
         Scope::account, Scope::account, 120},
        {"Retry-After as a date", 503,
         {{"X-Tavro-Maintenance", "active"}, {"Retry-After", "Tue, 04 Mar 2025 11:00:00 GMT"}}, {}, Scope::account,
         Scope::account, 3600},
    };
    LoopbackHttpsServer server;
    net::HttpSession::Options options;
    // The client takes its TLS settings from the server so that the handshake with the loopback
    // certificate can succeed.
    options.tls = server.clientConfiguration();
    net::HttpSession session(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler keeps a reference to the row, not a copy. That holds because the table is
        // declared before the server and so outlives it, and because the answer is awaited before
        // the next row replaces the handler.
        server.setHandler([&c](const LoopbackHttpsServer::Request&) {
            LoopbackHttpsServer::Reply reply = LoopbackHttpsServer::Reply::withStatus(c.status, c.body);
            for (const auto& [name, value] : c.headers)
                reply.withHeader(name, value);
            return reply;
        });
        net::HttpRequest request;
        request.url = server.url(QStringLiteral("/api"));
        const net::HttpAnswer received = test::awaitFuture(session.send(request));
        const auto notice = OnlineMaintenanceNotice::parse(received, c.expected, gateNow);
        // A mismatch has to end the test here: the dereference of the expected scope below relies
        // on both sides having a value.
        ASSERT_EQ(notice.has_value(), c.scope.has_value());
        if (notice) {
            EXPECT_EQ(notice->scope(), *c.scope);
            // Without a Retry-After header the wait is 60 s. The date row names 11:00:00, one hour
            // after gateNow, hence 3600 s.
            EXPECT_EQ(notice->retryAfter(), gateNow.addSecs(c.waitSeconds));
        }
    }
}

TEST(OnlineMaintenanceNotice, TheHeaderValueIsNotTrimmed)
{
    // The answer is built by hand because HTTP does not count spaces around a field value as part
    // of it, so a trip through the server could lose the leading space. Letter case is ignored,
    // the space is not.
    EXPECT_FALSE(OnlineMaintenanceNotice::parse(answer(503, {{"X-Tavro-Maintenance", " active"}}), Scope::cloud, gateNow));
    EXPECT_TRUE(OnlineMaintenanceNotice::parse(answer(503, {{"X-Tavro-Maintenance", "AcTiVe"}}), Scope::cloud, gateNow));
}

TEST(OnlineMaintenanceNotice, RetryDateTable)
{
    // An absent header (no value) and a header that is present but empty are separate inputs,
    // although both end at the default wait.
    struct Case {
        std::optional<QByteArray> value;
        QDateTime expected;
    };
    // Spaces around a number are dropped, and 0 is raised to 1 s so that the retry time lies after
    // now. Signs, fractions and words fall back to 60 s, as does a date that is not later than
    // now: 09:00:00 has passed and 10:00:00 equals gateNow.
    const QList<Case> cases{
        {std::nullopt, gateNow.addSecs(60)},
        {"", gateNow.addSecs(60)},
        {" \r\n", gateNow.addSecs(60)},
        {"120", gateNow.addSecs(120)},
        {"0", gateNow.addSecs(1)},
        {"  30 \t", gateNow.addSecs(30)},
        {"-5", gateNow.addSecs(60)},
        {"+5", gateNow.addSecs(60)},
        {"1.5", gateNow.addSecs(60)},
        {"soon", gateNow.addSecs(60)},
        {"Tue, 04 Mar 2025 11:00:00 GMT", gateNow.addSecs(3600)},
        {"Tue, 04 Mar 2025 09:00:00 GMT", gateNow.addSecs(60)},
        {"Tue, 04 Mar 2025 10:00:00 GMT", gateNow.addSecs(60)},
        {QByteArray(400, '9'), gateNow.addSecs(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)").toStdString());
        EXPECT_EQ(OnlineMaintenanceNotice::retryDate(c.value, gateNow), c.expected);
    }
    // Long waits have no upper bound of their own.
    EXPECT_EQ(OnlineMaintenanceNotice::retryDate(QByteArray("31536000000"), gateNow), gateNow.addSecs(31536000000));
    // The value has 290 nines, just under 1e290, which a double can still hold; the 400 nines in
    // the table go beyond its range of about 1.8e308 and get the default. Here the result must
    // stay far in the future, past the year 9025, instead of wrapping round or dropping to 60 s.
    EXPECT_GT(OnlineMaintenanceNotice::retryDate(QByteArray(300, '9').left(300 - 10), gateNow), gateNow.addYears(7000));
}

TEST(OnlineMaintenanceNotice, DescriptionsFollowTheScope)
{
    // The sentences are compared in full, so a change of wording has to be made here as well.
    EXPECT_EQ(OnlineMaintenanceNotice(Scope::account, gateNow).errorDescription(),
              QStringLiteral("De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud. Je sessie en je "
                             "lokale werk blijven behouden."));
    EXPECT_EQ(OnlineMaintenanceNotice(Scope::cloud, gateNow).errorDescription(),
              QStringLiteral("Cloudverwerking is tijdelijk niet beschikbaar wegens onderhoud. Je kunt lokaal verder "
                             "zervikon."));
    EXPECT_EQ(rawValue(Scope::cloud), QStringLiteral("cloud"));
    // Scope names are matched by exact letter case, unlike the header value, which is accepted in
    // capitals too.
    EXPECT_EQ(onlineMaintenanceScope(QStringLiteral("account")), Scope::account);
    EXPECT_EQ(onlineMaintenanceScope(QStringLiteral("Account")), std::nullopt);
}

// Records a notice of `bodyScope` on a request of `requestScope`; returns the thrown notice.
OnlineMaintenanceNotice record(OnlineMaintenanceState& gate, Scope requestScope, std::optional<Scope> bodyScope,
                               const QByteArray& retryAfter = "60", const QDateTime& at = gateNow)
{
    // Just one marker is sent. With a body scope the body decides; without one the header marks
    // the answer and the notice takes the scope of the request.
    QList<std::pair<QByteArray, QByteArray>> headers{{"Retry-After", retryAfter}};
    QByteArray body;
    if (bodyScope)
        body = "{\"error\":{\"code\":\"maintenance\",\"scope\":\"" + rawValue(*bodyScope).toLatin1() + "\"}}";
    else
        headers.append(std::pair<QByteArray, QByteArray>("X-Tavro-Maintenance", "active"));
    try {
        // No ticket is passed, so this call can record a notice but has no probe with which to
        // clear one.
        gate.handle(answer(503, headers, body), requestScope, std::nullopt, true, at);
    } catch (const OnlineMaintenanceNotice& notice) {
        return notice;
    }
    // Reached when handle returns normally. Throwing stops the calling test at once instead of
    // letting it go on with a gate that holds no notice.
    throw std::runtime_error("no notice was thrown");
}

TEST(OnlineMaintenanceState, NoticeInForceAndBlockingPerScope)
{
    OnlineMaintenanceState gate;
    EXPECT_FALSE(gate.isBlocked(Scope::account, gateNow));
    EXPECT_FALSE(gate.notice(Scope::cloud));

    // A cloud request answered with an account body: the thrown notice is the account's, and
    // both scopes are blocked.
    const QUuid accountBefore = gate.accountGeneration();
    const OnlineMaintenanceNotice thrown = record(gate, Scope::cloud, Scope::account);
    EXPECT_EQ(thrown.scope(), Scope::account);
    EXPECT_EQ(QString::fromUtf8(thrown.what()), thrown.errorDescription());
    // Recording an account notice renews the account generation, even though the request itself
    // was for the cloud.
    EXPECT_NE(gate.accountGeneration(), accountBefore);
    EXPECT_TRUE(gate.isBlocked(Scope::account, gateNow));
    EXPECT_TRUE(gate.isBlocked(Scope::cloud, gateNow));
    // The retry time is outside the block: with a wait of 60 s the scope is free again at exactly
    // gateNow + 60 s.
    EXPECT_FALSE(gate.isBlocked(Scope::cloud, gateNow.addSecs(60)));
    // The second argument marks a probe. It must get through during the block, or no request could
    // find out that the maintenance is over.
    EXPECT_THROW(gate.requireAvailability(Scope::cloud, false, gateNow), OnlineMaintenanceNotice);
    EXPECT_NO_THROW(gate.requireAvailability(Scope::cloud, true, gateNow));

    // With only an account notice the cloud is blocked by it, with the account's time.
    OnlineMaintenanceState accountOnly;
    record(accountOnly, Scope::account, std::nullopt, "300");
    EXPECT_EQ(accountOnly.notices().size(), 1u);
    // One notice is stored, yet the cloud gets one too: it is made from the account notice, with
    // the scope changed to cloud and the 300 s kept.
    EXPECT_EQ(accountOnly.notice(Scope::cloud), OnlineMaintenanceNotice(Scope::cloud, gateNow.addSecs(300)));

    // With only a cloud notice the account has none; a cloud notice leaves the account
    // generation alone.
    OnlineMaintenanceState cloudOnly;
    const QUuid accountGeneration = cloudOnly.accountGeneration();
    record(cloudOnly, Scope::cloud, std::nullopt);
    EXPECT_FALSE(cloudOnly.notice(Scope::account));
    EXPECT_EQ(cloudOnly.accountGeneration(), accountGeneration);

    // An expired cloud notice stays in force (unblocking) even while an account notice blocks.
    OnlineMaintenanceState mixed;
    record(mixed, Scope::cloud, std::nullopt, "10");
    record(mixed, Scope::account, Scope::account, "3600");
    const QDateTime later = gateNow.addSecs(20);
    // The cloud's own notice goes before the one derived from the account, even with the shorter
    // wait. At 20 s its 10 s are over, so the cloud is open while the account stays blocked until
    // 3600 s.
    EXPECT_EQ(mixed.notice(Scope::cloud), OnlineMaintenanceNotice(Scope::cloud, gateNow.addSecs(10)));
    EXPECT_FALSE(mixed.isBlocked(Scope::cloud, later));
    EXPECT_TRUE(mixed.isBlocked(Scope::account, later));
}

TEST(OnlineMaintenanceState, TicketsAndProbesClearNotices)
{
    // A probe ticket is issued while blocked; without the probe flag the notice is thrown.
    {
        OnlineMaintenanceState gate;
        // Tickets are requested without a time, so this notice starts at the real current time. An
        // hour's wait keeps it in force for the calls below.
        record(gate, Scope::account, std::nullopt, "3600", QDateTime::currentDateTimeUtc());
        EXPECT_THROW(gate.requestTicket(Scope::account), OnlineMaintenanceNotice);
        const auto ticket = gate.requestTicket(Scope::account, true);
        EXPECT_TRUE(ticket.isProbe);
        // The owner ties a ticket to the gate that issued it; a ticket from another gate clears
        // nothing, as a row below shows.
        EXPECT_EQ(ticket.owner, gate.ticketOwner());
    }

    // Each case records a cloud notice and then an account notice, then answers one request.
    struct Case {
        const char* name;
        Scope requestScope;
        Scope ticketScope;
        bool probe;
        int status;
        // Passed to handle as its fourth argument: whether a successful account probe may remove
        // the cloud notice as well.
        bool clearsCloud;
        bool accountLeft;
        bool cloudLeft;
        bool foreignTicket = false;
        bool ticketBeforeNotices = false;
    };
    // A probe need not succeed to prove that the service is back: 404 and 302 clear as 200 does,
    // while 500 leaves both notices. The ticket must also come from the same gate, match the
    // request's scope and be issued after the notices, since an earlier request says nothing about
    // maintenance that was announced later.
    const QList<Case> cases{
        {"account probe 404 clears both", Scope::account, Scope::account, true, 404, true, false, false},
        {"account probe keeps the cloud when told", Scope::account, Scope::account, true, 200, false, false, true},
        {"cloud probe clears only the cloud", Scope::cloud, Scope::cloud, true, 200, true, true, false},
        {"non-probe clears nothing", Scope::account, Scope::account, false, 200, true, true, true},
        {"probe answered 500", Scope::account, Scope::account, true, 500, true, true, true},
        {"probe answered 302", Scope::account, Scope::account, true, 302, true, false, false},
        {"ticket of another gate", Scope::account, Scope::account, true, 200, true, true, true, true},
        {"ticket for the other scope", Scope::account, Scope::cloud, true, 200, true, true, true},
        {"probe sent before the notices", Scope::account, Scope::account, true, 200, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineMaintenanceState gate;
        OnlineMaintenanceState other;
        std::optional<OnlineMaintenanceState::RequestTicket> early;
        if (c.ticketBeforeNotices)
            early = gate.requestTicket(c.ticketScope, c.probe);
        record(gate, Scope::cloud, Scope::cloud);
        record(gate, Scope::account, Scope::account);
        // The notices were recorded at gateNow with a wait of 60 s, so by the real clock they have
        // run out. That is why the row without the probe flag gets a ticket here instead of an
        // exception, while the notices are still stored and can be cleared.
        const auto ticket = early ? *early
                                  : (c.foreignTicket ? other.requestTicket(c.ticketScope, true)
                                                     : gate.requestTicket(c.ticketScope, c.probe));
        // The spy is attached after both notices are recorded, so it counts the signals of the
        // answer alone.
        QSignalSpy changed(&gate, &OnlineMaintenanceState::changed);
        gate.handle(answer(c.status), c.requestScope, ticket, c.clearsCloud, gateNow);
        EXPECT_EQ(gate.notices().count(Scope::account) > 0, c.accountLeft);
        EXPECT_EQ(gate.notices().count(Scope::cloud) > 0, c.cloudLeft);
        // The signal is expected exactly when at least one of the two notices has gone; an answer
        // that clears nothing must stay silent.
        EXPECT_EQ(changed.count() > 0, !(c.accountLeft && c.cloudLeft));
    }

    // A cloud probe's success leaves the account notice, which keeps blocking the cloud.
    OnlineMaintenanceState gate;
    record(gate, Scope::account, Scope::account, "3600");
    record(gate, Scope::cloud, Scope::cloud, "3600");
    gate.handle(answer(200), Scope::cloud, gate.requestTicket(Scope::cloud, true), true, gateNow);
    EXPECT_TRUE(gate.isBlocked(Scope::cloud, gateNow));
    // With the cloud entry gone, the value read here is derived from the account notice that
    // remains.
    EXPECT_EQ(gate.notice(Scope::cloud)->retryAfter(), gateNow.addSecs(3600));

    // A 503 without a marker neither records nor clears.
    const auto probe = gate.requestTicket(Scope::account, true);
    EXPECT_NO_THROW(gate.handle(answer(503), Scope::account, probe, true, gateNow));
    EXPECT_EQ(gate.notices().size(), 1u);
    EXPECT_EQ(gate.notices().count(Scope::account), 1u);
}

} // namespace
} // namespace zv
