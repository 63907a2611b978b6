// The page adapter without a web view: when it refuses to run a script, how replies are decoded
// and bounded, and what its writes and read-backs require of a plan entry.
#include "Zervikon/SchoolService/SomtodayDOMAdapter.h"

#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/SomtodayFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zv {
namespace {

using Case = SomtodayTransferError::Case;

// Serves both as the address the fixture configuration is built from and as the page the fake
// session reports as loaded, so the two match unless a test changes one of them.
const QUrl fixturePage("http://127.0.0.1:8080/grades");

// Fills in what a write requires, so a test can remove a single field and know that this field
// caused the refusal. The expected value is present but empty, which stands for a cell without a
// grade; that differs from an absent value, which a write refuses.
SomtodayPlan::Entry writableEntry()
{
    SomtodayPlan::Entry e;
    e.id = QUuid::createUuid();
    e.name = QStringLiteral("Anna");
    e.targetName = QStringLiteral("Anna");
    e.targetStudentID = QStringLiteral("s1");
    e.expectedValue = QString();
    e.newGrade = test::grade("7");
    e.readiness = SomtodayPlan::Entry::Readiness::ready;
    return e;
}

QByteArray snapshotReply(const SomtodayContext& context, const QJsonArray& rows, bool complete = true)
{
    return QJsonDocument(QJsonObject{{"context", context.toJson()}, {"rows", rows}, {"complete", complete}}).toJson();
}

// Waits for the future to fail with a SomtodayTransferError and reduces it to its case.
Case failureOf(QFuture<SomtodaySnapshot> f) { return test::awaitFailure<SomtodayTransferError>(std::move(f)).errorCase(); }

TEST(SomtodayAdapter, RunsScriptsOnlyOnTheLoadedFixturePage)
{
    // The defaults describe a session that is open, done loading and on the right page. The rows
    // are positional, so the closed session has to spell out the earlier defaults to reach the
    // last field.
    struct Setup {
        const char* name;
        SomtodayBrowserConfiguration configuration;
        bool loading = false;
        QUrl url = fixturePage;
        bool closed = false;
    };
    const auto fixture = *SomtodayBrowserConfiguration::syntheticFixture(fixturePage);
    // The first row fails on its configuration alone, as its address and state are the good
    // defaults; the other rows keep the good configuration and break one condition of the session.
    const QList<Setup> refused{
        {"the sign-in check's session", SomtodayBrowserConfiguration::kzwAuthenticationPilot()},
        {"a page still loading", fixture, true},
        {"no address yet", fixture, false, QUrl()},
        {"another path", fixture, false, QUrl("http://127.0.0.1:8080/elders")},
        {"credentials in the address", fixture, false, QUrl("http://a:b@127.0.0.1:8080/grades")},
        {"a closed session", fixture, false, fixturePage, true},
    };
    for (const Setup& s : refused) {
        SCOPED_TRACE(s.name);
        auto session = std::make_shared<test::FakeBrowserSession>(s.configuration);
        session->loading = s.loading;
        session->url = s.url;
        if (s.closed)
            test::awaitFuture(session->close());
        SomtodayWKDOMAdapter adapter(session);
        EXPECT_EQ(failureOf(adapter.snapshot()), Case::unknownPage);
        // An undecodable reply also ends in unknownPage, so the error alone doesn't show when the
        // refusal came. The count of zero proves that no script reached the page.
        EXPECT_EQ(session->scriptsRun, 0);
    }

    auto session = std::make_shared<test::FakeBrowserSession>(fixture);
    // The query differs from the configured address while origin and path match, and that is
    // enough for the script to run.
    session->url = QUrl("http://127.0.0.1:8080/grades?week=3");
    QString ranBody;
    session->script = [&](const QString& body, const QJsonObject&) {
        ranBody = body;
        return QtFuture::makeReadyFuture(
            snapshotReply(test::somtodayContext(), {test::row("s1", "Anna", "6,5").toJson()}));
    };
    SomtodayWKDOMAdapter adapter(session);
    const SomtodaySnapshot snapshot = test::awaitFuture(adapter.snapshot());
    EXPECT_EQ(snapshot, (SomtodaySnapshot{test::somtodayContext(), {test::row("s1", "Anna", "6,5")}, true}));
    // The script that is sent starts with the shared preamble and ends with the body of this
    // operation, so the body can rely on what the preamble defines.
    EXPECT_TRUE(ranBody.startsWith(SomtodayWKDOMAdapter::preamble()));
    EXPECT_TRUE(ranBody.endsWith(SomtodayWKDOMAdapter::snapshotBody()));
    // Closing the adapter closes its session too, after which a snapshot is refused just like the
    // closed row in the table above.
    test::awaitFuture(adapter.close());
    EXPECT_TRUE(session->isClosed());
    EXPECT_EQ(failureOf(adapter.snapshot()), Case::unknownPage);
}

TEST(SomtodayAdapter, RepliesAreDecodedStrictlyAndBounded)
{
    QJsonObject badAttempt = test::somtodayContext().toJson();
    badAttempt["attempt"] = "extra";
    QJsonObject missingKey = test::somtodayContext().toJson();
    missingKey.remove("schoolName");
    // Each reply misses the expected shape in one respect. The unknown attempt is made by
    // replacing text in the finished JSON, which depends on the fixture context carrying the
    // attempt "original". The last reply has a row with an ID, a name and a value but no writable
    // flag: the missing flag is not filled in with a default.
    const QList<std::pair<const char*, QByteArray>> refused{
        {"not JSON", "hallo"},
        {"an array", "[1,2]"},
        {"no rows", QJsonDocument(QJsonObject{{"context", test::somtodayContext().toJson()}, {"complete", true}}).toJson()},
        {"an unknown attempt", snapshotReply(SomtodayContext::fromJson(test::somtodayContext().toJson()), {})
                                   .replace("\"original\"", "\"extra\"")},
        {"a missing context attribute",
         QJsonDocument(QJsonObject{{"context", missingKey}, {"rows", QJsonArray()}, {"complete", true}}).toJson()},
        {"a row without writable", snapshotReply(test::somtodayContext(), {QJsonObject{{"studentID", "s1"}, {"name", "A"},
                                                                                       {"currentValue", ""}}})},
    };
    for (const auto& [name, json] : refused) {
        try {
            SomtodayWKDOMAdapter::decodeSnapshot(json);
            // Reached only when decoding returned normally. An exception of another type isn't
            // caught here and fails the test as a whole.
            ADD_FAILURE() << name << " decoded";
        } catch (const SomtodayTransferError& e) {
            EXPECT_EQ(e.errorCase(), Case::unknownPage) << name;
        }
    }

    using RB = SomtodayReadBack;
    // The page writes grades with a decimal comma, so "7,0" has to equal the grade made from "7".
    EXPECT_EQ(SomtodayWKDOMAdapter::decodeReadBack(R"({"status":"confirmed","value":"7,0"})"), RB::confirmed(test::grade("7")));
    // For notSaved the value plays no part: "x" is no grade, yet the result is still a definite
    // "not saved".
    EXPECT_EQ(SomtodayWKDOMAdapter::decodeReadBack(R"({"status":"notSaved","value":"x"})"), RB::confirmedNotSaved());
    // A confirmation counts only with a usable grade. Without a value, or with "12", the answer
    // falls back to unknown, so a save is never reported with a grade that could not be read.
    EXPECT_EQ(SomtodayWKDOMAdapter::decodeReadBack(R"({"status":"confirmed"})"), RB::unknown());
    EXPECT_EQ(SomtodayWKDOMAdapter::decodeReadBack(R"({"status":"confirmed","value":"12"})"), RB::unknown());
    EXPECT_EQ(SomtodayWKDOMAdapter::decodeReadBack(R"({"status":"unknown"})"), RB::unknown());
    // A missing status is a malformed reply and throws, whereas the status "unknown" is a valid
    // answer and is returned as such.
    EXPECT_THROW(SomtodayWKDOMAdapter::decodeReadBack(R"({"value":"7,0"})"), SomtodayTransferError);
    EXPECT_FALSE(SomtodayWKDOMAdapter::decodeWriteStarted(R"({"started":false})"));
    // The flag must be a JSON boolean. The string "yes" is neither true nor false here, so it
    // throws instead of being converted.
    EXPECT_THROW(SomtodayWKDOMAdapter::decodeWriteStarted(R"({"started":"yes"})"), SomtodayTransferError);

    // A reply past the cap is refused even when the session handed it over.
    auto session = std::make_shared<test::FakeBrowserSession>(*SomtodayBrowserConfiguration::syntheticFixture(fixturePage));
    session->url = fixturePage;
    qsizetype askedCap = 0;
    session->script = [&](const QString&, const QJsonObject&) {
        // One byte longer than the cap, the smallest reply that exceeds it.
        return QtFuture::makeReadyFuture(QByteArray(SomtodayWKDOMAdapter::maxReplyBytes + 1, ' '));
    };
    SomtodayWKDOMAdapter adapter(session);
    EXPECT_EQ(failureOf(adapter.snapshot()), Case::unknownPage);
    (void)askedCap;
}

TEST(SomtodayAdapter, WritesNeedACompleteEntryAndPassJsonArguments)
{
    auto session = std::make_shared<test::FakeBrowserSession>(*SomtodayBrowserConfiguration::syntheticFixture(fixturePage));
    session->url = fixturePage;
    QJsonObject passed;
    session->script = [&](const QString&, const QJsonObject& arguments) {
        passed = arguments;
        return QtFuture::makeReadyFuture(QByteArray(R"({"started":true})"));
    };
    SomtodayWKDOMAdapter adapter(session);
    // Pointers to members let one loop clear a different field of a fresh entry each time. The
    // case is invalidSelection rather than unknownPage, so a caller can tell an incomplete entry
    // from trouble with the page.
    for (auto drop : {&SomtodayPlan::Entry::targetStudentID, &SomtodayPlan::Entry::targetName,
                      &SomtodayPlan::Entry::expectedValue}) {
        SomtodayPlan::Entry entry = writableEntry();
        (entry.*drop).reset();
        EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(adapter.writeConfirmed(entry, test::somtodayContext())).errorCase(),
                  Case::invalidSelection);
    }
    SomtodayPlan::Entry noGrade = writableEntry();
    noGrade.newGrade.reset();
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(adapter.writeConfirmed(noGrade, test::somtodayContext())).errorCase(),
              Case::invalidSelection);
    // Covers the four refused writes together: each was turned down before a script ran, so
    // nothing on the page can have changed.
    EXPECT_EQ(session->scriptsRun, 0);
    SomtodayPlan::Entry noTarget = writableEntry();
    noTarget.targetStudentID.reset();
    // The same missing student ID that makes a write fail gives a normal result here: the
    // read-back answers unknown, again without running a script.
    EXPECT_EQ(test::awaitFuture(adapter.awaitSaveAndReadBack(noTarget, test::somtodayContext())), SomtodayReadBack::unknown());
    EXPECT_EQ(session->scriptsRun, 0);

    SomtodayPlan::Entry entry = writableEntry();
    // The name holds a quote and script tags. It must arrive unchanged because it travels as a
    // value in the arguments object and is not pasted into the script text.
    entry.targetName = QStringLiteral("Anna \"</script><script>alert(1)</script>");
    test::awaitFuture(adapter.writeConfirmed(entry, test::somtodayContext()));
    EXPECT_EQ(passed["targetName"].toString(), *entry.targetName);
    // The grade made from "7" is passed as "7,0", in the page's own notation with a comma and one
    // decimal.
    EXPECT_EQ(passed["grade"].toString(), "7,0");
    // The context goes along with the write, so the script has something to compare the open page
    // with.
    EXPECT_EQ(passed["expectedContext"].toObject(), test::somtodayContext().toJson());

    // The entry is the one that was just written successfully, so only the reply differs. A
    // well-formed "not started" must still end as a failure, or the caller would take the write as
    // under way.
    session->script = [&](const QString&, const QJsonObject&) { return QtFuture::makeReadyFuture(QByteArray(R"({"started":false})")); };
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(adapter.writeConfirmed(entry, test::somtodayContext())).errorCase(),
              Case::unknownPage);
}

} // namespace
} // namespace zv
