// The school service with the real web view on a virtual X server: the page adapter and a whole
// transfer on the synthetic fixture page of a loopback server, the session's navigation rules in a
// real web view, and screenshots of the sign-in check window's states and the review sheet in
// light and dark appearance. Run through under-xvfb.sh with the sandbox off
// (QTWEBENGINE_DISABLE_SANDBOX=1); skipped where WebEngine cannot start.
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotWindow.h"
#include "Zervikon/SchoolService/SomtodayDOMAdapter.h"
#include "Zervikon/SchoolService/SomtodayReviewView.h"
#include "Zervikon/SchoolService/SomtodayTransfer.h"

#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "tests/support/Appearance.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/SomtodayFixtures.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

using Save = test::SomtodayFixtureServer::Save;
using RowState = SomtodayTransfer::RowState;
using StateCase = SomtodayAuthenticationPilotModel::State::Case;
using test::awaitFuture;

// Returns the reason to skip, or nothing when the tests can run. The caller does the skipping,
// because GTEST_SKIP returns only from the function it stands in.
std::optional<std::string> webEngineMissing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X server (run through under-xvfb.sh)";
    // Qt WebEngine renders pages in a separate helper process, so linking the library is not
    // enough: the program must also be present and executable.
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    if (!QFileInfo(helper).isExecutable())
        return "the WebEngine helper process is not installed";
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return "run with QTWEBENGINE_DISABLE_SANDBOX=1";
    return std::nullopt;
}

// A fixture page opened in a real session, with its adapter.
struct OpenFixture {
    // The server is the first field and so the last one destroyed, which keeps the page's origin
    // up while the session and its view are taken down.
    test::SomtodayFixtureServer server;
    std::shared_ptr<SomtodayBrowserSession> session;
    std::unique_ptr<SomtodayWKDOMAdapter> adapter;
    std::unique_ptr<QWidget> host;

    // Set the server's fields before calling this, since the page is requested here. Returns false
    // if the configuration is refused, no session can be made, or the page cannot be read in time.
    bool open()
    {
        const auto configuration = SomtodayBrowserConfiguration::syntheticFixture(server.pageUrl());
        if (!configuration)
            return false;
        session = SomtodayBrowserSession::create(*configuration);
        if (!session)
            return false;
        host = std::make_unique<QWidget>();
        host->resize(700, 500);
        // The host becomes the Qt parent and would delete the view along with itself. The
        // destructor therefore closes the session first, while the host still exists.
        session->webView()->setParent(host.get());
        session->webView()->resize(700, 500);
        host->show();
        session->open();
        adapter = std::make_unique<SomtodayWKDOMAdapter>(session);
        // Waits in two steps: first until the page has loaded at the expected address, then until
        // a snapshot succeeds. The end of loading alone does not show that the adapter can read
        // the page, so a failed snapshot here means trying again.
        return QTest::qWaitFor([&] { return !session->isLoading() && session->currentUrl() == server.pageUrl(); }, 20000) &&
               QTest::qWaitFor([&] {
                   try {
                       awaitFuture(adapter->snapshot(), 5);
                       return true;
                   } catch (...) {
                       return false;
                   }
               }, 5000);
    }
    ~OpenFixture()
    {
        // The session is null when open() gave up early or was never called.
        if (session)
            awaitFuture(session->close());
        session.reset();
        // The torn-down views go before their profile.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Takes the future by value and moves it on, so a call can be passed in directly. It expects a
// SomtodayTransferError and returns its case.
SomtodayTransferError::Case failureOf(QFuture<SomtodaySnapshot> f)
{
    return test::awaitFailure<SomtodayTransferError>(std::move(f)).errorCase();
}

TEST(XvfbWebEngine, SomtodayAdapterReadsOnlyTheFixturePage)
{
    if (const auto reason = webEngineMissing())
        GTEST_SKIP() << *reason;
    {
        OpenFixture f;
        // The fourth field of a pupil locks the row, while the fourth argument of test::row makes
        // it writable. The two have opposite meanings: true here gives Bram a row with writable
        // false.
        f.server.pupils = {{"s1", "Anna de Boer", "6,0"}, {"s2", "Bram", "", true}};
        // Generated rows come on top of the listed pupils: 2 + 498 = 500, and a page of that size
        // is still read in full.
        f.server.generatedRows = 498;
        ASSERT_TRUE(f.open());
        const SomtodaySnapshot snapshot = awaitFuture(f.adapter->snapshot());
        EXPECT_EQ(snapshot.context, test::somtodayContext());
        ASSERT_EQ(snapshot.rows.size(), 500);
        EXPECT_EQ(snapshot.rows[0], test::row("s1", "Anna de Boer", "6,0", true));
        EXPECT_FALSE(snapshot.rows[1].writable);
        EXPECT_TRUE(snapshot.complete);
    }
    // Each case takes a readable page and bends one property of it before it is loaded, so a
    // refusal can be traced to that property.
    struct Broken {
        const char* name;
        std::function<void(test::SomtodayFixtureServer&)> arrange;
    };
    const QList<Broken> broken{
        {"501 rows", [](auto& s) { s.generatedRows = 501; }},
        {"two marker roots", [](auto& s) { s.twoRoots = true; }},
        {"another marker version", [](auto& s) { s.marker = "v2"; }},
        {"a doubled grade field", [](auto& s) { s.doubledField = true; }},
        {"a missing context attribute", [](auto& s) { s.contextOverrides["data-dossier-name"] = "-"; }},
        {"an unknown attempt", [](auto& s) { s.contextOverrides["data-attempt"] = "extra"; }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        test::SomtodayFixtureServer server;
        server.pupils = {{"s1", "Anna", ""}};
        b.arrange(server);
        // The session is set up by hand because OpenFixture::open() waits for a successful
        // snapshot, which these pages must never give.
        auto session = SomtodayBrowserSession::create(*SomtodayBrowserConfiguration::syntheticFixture(server.pageUrl()));
        ASSERT_TRUE(session);
        session->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isLoading() && !session->currentUrl().isEmpty(); }, 20000));
        // From here on session is empty and only shared may be used; the adapter needs shared
        // ownership.
        std::shared_ptr<SomtodayBrowserSession> shared(std::move(session));
        SomtodayWKDOMAdapter adapter(shared);
        EXPECT_EQ(failureOf(adapter.snapshot()), SomtodayTransferError::Case::unknownPage);
        awaitFuture(shared->close());
    }
    {
        OpenFixture f;
        f.server.pupils = {{"s1", "Anna", ""}};
        // These two settings do not make the page unreadable. The snapshot succeeds and reports
        // them: frozen makes the row not writable although the pupil is not locked, and allRows
        // false makes the snapshot incomplete.
        f.server.frozen = true;
        f.server.allRows = false;
        ASSERT_TRUE(f.open());
        const SomtodaySnapshot snapshot = awaitFuture(f.adapter->snapshot());
        EXPECT_FALSE(snapshot.rows[0].writable);
        EXPECT_FALSE(snapshot.complete);
    }
}

// Builds a ready entry without going through prepare(), so a test can hand the adapter values that
// do not fit the page. The expected value is what the field must still hold when the write starts.
SomtodayPlan::Entry entryFor(const QString& id, const QString& name, const QString& expected, const char* grade)
{
    SomtodayPlan::Entry e;
    e.id = QUuid::createUuid();
    e.name = name;
    e.targetName = name;
    e.targetStudentID = id;
    e.expectedValue = expected;
    e.newGrade = test::grade(grade);
    e.readiness = SomtodayPlan::Entry::Readiness::ready;
    return e;
}

TEST(XvfbWebEngine, SomtodayWritesAndReadsBackOnTheFixturePage)
{
    if (const auto reason = webEngineMissing())
        GTEST_SKIP() << *reason;
    OpenFixture f;
    // A name with quotes and a closing script tag goes in as data, never as script.
    const QString tricky = QStringLiteral("Anna \"'</script><script>window.hacked=1</script> de Boer");
    // The last field chooses how the server answers a save; s1 and s2 leave it at its default and
    // are stored normally. Bram's name is an a followed by U+0308, the combining diaeresis.
    f.server.pupils = {{"s1", tricky, ""},        {"s2", QStringLiteral("Bram Ja\u0308nsen"), "6,0"},
                       {"s3", "Cas", "", false, Save::fails}, {"s4", "Daan", "", false, Save::keepsOld},
                       {"s5", "Eva", "", false, Save::versionZero}, {"s6", "Fleur", "", false, Save::readMissing},
                       {"s7", "Gijs", "", false, Save::readNotJson}};
    ASSERT_TRUE(f.open());
    const SomtodayContext context = test::somtodayContext();

    // The two leading spaces are not on the page; the write still goes through, so spaces around a
    // name do not count as a difference.
    SomtodayPlan::Entry anna = entryFor("s1", QStringLiteral("  ") + tricky, "", "10");
    // Writing takes two calls in a fixed order: writeConfirmed() fills in the grade, and
    // awaitSaveAndReadBack() then reports what became of it.
    awaitFuture(f.adapter->writeConfirmed(anna, context));
    EXPECT_EQ(awaitFuture(f.adapter->awaitSaveAndReadBack(anna, context)), SomtodayReadBack::confirmed(test::grade("10")));
    // The store holds 10,0 while the entry was made from 10, so the read-back has to compare
    // grades and not their text.
    EXPECT_EQ(f.server.storedValue("s1"), "10,0");

    // A composed name matches a decomposed one; a value changed since the plan is refused.
    SomtodayPlan::Entry bram = entryFor("s2", QStringLiteral("Bram J\u00E4nsen"), "6,5", "7");
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(f.adapter->writeConfirmed(bram, context)).errorCase(),
              SomtodayTransferError::Case::unknownPage);
    // The one save is Anna's. The refused write for Bram never reached the server.
    EXPECT_EQ(f.server.saves, 1);
    // Only the expected value changes, and the same entry is now accepted. That shows the refusal
    // came from 6,5 against 6,0 and not from the two spellings of the name.
    bram.expectedValue = QStringLiteral("6,0");
    awaitFuture(f.adapter->writeConfirmed(bram, context));
    EXPECT_EQ(awaitFuture(f.adapter->awaitSaveAndReadBack(bram, context)), SomtodayReadBack::confirmed(test::grade("7")));
    EXPECT_EQ(f.server.storedValue("s2"), "7,0");

    // Another test on the page: the context no longer matches.
    SomtodayContext other = context;
    // The entry for Cas fits the page by itself; the different test id alone must be enough to
    // refuse it.
    other.testID = QStringLiteral("t-12");
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(f.adapter->writeConfirmed(entryFor("s3", "Cas", "", "8"), other))
                  .errorCase(),
              SomtodayTransferError::Case::unknownPage);

    // An empty third value means that the read-back must fail with an error. Only Cas, whose save
    // is reported as failed, counts as surely not saved; an outcome that cannot be established is
    // unknown.
    const QList<std::tuple<const char*, const char*, std::optional<SomtodayReadBack>>> outcomes{
        {"s3", "Cas", SomtodayReadBack::confirmedNotSaved()},
        {"s4", "Daan", SomtodayReadBack::unknown()},
        {"s5", "Eva", SomtodayReadBack::unknown()},
        {"s6", "Fleur", SomtodayReadBack::unknown()},
        {"s7", "Gijs", std::nullopt},  // a read reply that is not JSON fails the operation
    };
    for (const auto& [id, name, expected] : outcomes) {
        SCOPED_TRACE(id);
        const SomtodayPlan::Entry entry = entryFor(id, name, "", "8");
        // The write itself must succeed for each of these pupils; the outcomes part ways only in
        // the second call.
        awaitFuture(f.adapter->writeConfirmed(entry, context));
        if (expected)
            EXPECT_EQ(awaitFuture(f.adapter->awaitSaveAndReadBack(entry, context)), *expected);
        else
            EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(f.adapter->awaitSaveAndReadBack(entry, context)).errorCase(),
                      SomtodayTransferError::Case::unknownPage);
    }
    // The page's own scripts never ran the name.
    const SomtodaySnapshot after = awaitFuture(f.adapter->snapshot());
    // The name comes back whole, tags included. Had it been parsed as markup, the script part
    // would not have been left in the text.
    EXPECT_EQ(after.rows[0].name, tricky);
}

TEST(XvfbWebEngine, SomtodayTransferEndToEndOnTheFixturePage)
{
    if (const auto reason = webEngineMissing())
        GTEST_SKIP() << *reason;
    OpenFixture f;
    f.server.pupils = {{"s1", "Anna", ""}, {"s2", "Bram", "6,0"}, {"s3", "Cas", ""}, {"s4", "Daan", "", false, Save::keepsOld},
                       {"s5", "Eva", ""}};
    ASSERT_TRUE(f.open());
    auto access = test::grantedAccess();
    // The transfer gets plain pointers, so the fixture and the access are declared before it and
    // outlive it.
    SomtodayTransfer transfer(f.adapter.get(), access.get(), [] { return QStringLiteral("klas-4b-r1"); });
    const QList<SomtodayGradeSource> sources{test::source("Anna", "s1", "8,5"), test::source("Bram", "s2", "7"),
                                             test::source("Cas", "s3", "10"), test::source("Daan", "s4", "6"),
                                             test::source("Eva", "s5", "9")};
    const SomtodayPlan plan = awaitFuture(transfer.prepare(sources, true));
    ASSERT_EQ(plan.entries.size(), 5);
    // Bram already has 6,0, so the default selection leaves him out, as in the review sheet.
    // Adding his id confirms replacing that grade with 7.
    const QSet<QUuid> selection = plan.defaultSelectedIDs() + QSet<QUuid>{plan.entries[1].id};
    const auto confirmation = plan.confirm(selection, QDateTime::currentDateTimeUtc());
    // Bound to its plan and to one minute: a changed plan or a late run is refused untouched.
    SomtodayPlan changed = plan;
    // The ids stay the same and only one expected value differs, so the confirmation must cover
    // the contents of the plan, not just the chosen rows.
    changed.entries[0].expectedValue = QStringLiteral("5,0");
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(transfer.execute(changed, confirmation)).errorCase(),
              SomtodayTransferError::Case::staleConfirmation);
    // The third argument stands in for the current time, so the test need not wait: 61 seconds is
    // one past the minute.
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(
                  transfer.execute(plan, confirmation, confirmation.confirmedAt.addSecs(61))).errorCase(),
              SomtodayTransferError::Case::staleConfirmation);
    // Neither refusal saved anything, and neither used up the confirmation, which the next line
    // uses for the real run.
    EXPECT_EQ(f.server.saves, 0);
    awaitFuture(transfer.execute(plan, confirmation), 60);
    // value() gives a default state for an id that is not in the map, so the ids must come from
    // the plan that was run.
    const auto state = [&](int i) { return transfer.rowStates().value(plan.entries[i].id); };
    EXPECT_EQ(state(0), RowState::readBackConfirmed);
    EXPECT_EQ(state(1), RowState::readBackConfirmed);
    EXPECT_EQ(state(2), RowState::readBackConfirmed);
    // The page said "saved" but its store kept the old value: the read-back differs, the run stops.
    EXPECT_EQ(state(3), RowState::unknownOutcome);
    // Eva was selected but comes after the row that stopped the run, so she was never started and
    // stays planned.
    EXPECT_EQ(state(4), RowState::planned);
    ASSERT_TRUE(transfer.stopReason());
    EXPECT_EQ(transfer.stopReason()->errorCase(), SomtodayTransferError::Case::contextChanged);
    EXPECT_EQ(f.server.storedValue("s1"), "8,5");
    EXPECT_EQ(f.server.storedValue("s2"), "7,0");
    EXPECT_EQ(f.server.storedValue("s3"), "10,0");
    // Daan's field still has its old, empty value although his row was written, which is why his
    // state is in doubt and not failed.
    EXPECT_EQ(f.server.storedValue("s4"), "");
    EXPECT_EQ(f.server.storedValue("s5"), "");

    // A stop midway: asked for during the first row, the run ends before the second.
    OpenFixture g;
    g.server.pupils = {{"s1", "Anna", ""}, {"s2", "Bram", ""}};
    ASSERT_TRUE(g.open());
    auto secondAccess = test::grantedAccess();
    SomtodayTransfer second(g.adapter.get(), secondAccess.get(), [] { return QStringLiteral("r"); });
    const SomtodayPlan twoRows = awaitFuture(second.prepare({test::source("Anna", "s1"), test::source("Bram", "s2")}, true));
    // Asks for the stop while Anna's write is under way. That row is still finished and read back,
    // so its outcome is known, and Bram's is not begun. The lambda refers to locals, but the
    // connection ends with the transfer, which is destroyed before the plan is out of use here.
    QObject::connect(&second, &SomtodayTransfer::changed, [&] {
        if (second.rowStates().value(twoRows.entries[0].id) == RowState::writeStarted)
            second.cancelAfterCurrentReadBack();
    });
    awaitFuture(second.execute(twoRows, twoRows.confirm(twoRows.defaultSelectedIDs(), QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(second.rowStates().value(twoRows.entries[0].id), RowState::readBackConfirmed);
    EXPECT_EQ(second.rowStates().value(twoRows.entries[1].id), RowState::planned);
    // Tells a stop that was asked for from one caused by an error.
    EXPECT_TRUE(second.stoppedOnRequest());
    EXPECT_EQ(g.server.storedValue("s2"), "");
}

TEST(XvfbWebEngine, SomtodaySessionKeepsToItsOrigin)
{
    if (const auto reason = webEngineMissing())
        GTEST_SKIP() << *reason;
    OpenFixture f;
    f.server.pupils = {{"s1", "Anna", ""}};
    ASSERT_TRUE(f.open());
    // Scripts that navigate elsewhere, or open a window elsewhere, get nowhere.
    const QUrl before = f.session->currentUrl();
    // Counted beforehand, because the host is a top-level window too; only an increase would mean
    // that a new one opened.
    const int windows = int(QApplication::topLevelWidgets().size());
    awaitFuture(f.session->runScript(QStringLiteral("location.href = 'http://127.0.0.1:1/elders'; return {};"), {}, 1000));
    // Navigation starts after the script has returned. Checking the address at once would pass
    // even if the page were on its way elsewhere.
    QTest::qWait(400);
    EXPECT_EQ(f.session->currentUrl(), before);
    awaitFuture(f.session->runScript(QStringLiteral("window.open('https://elders.example/', '_blank'); return {};"), {}, 1000));
    QTest::qWait(400);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
    // This is the page's own address, which may be opened normally, so only the download flag can
    // be the reason for the refusal.
    EXPECT_FALSE(f.session->decideNavigation(f.server.pageUrl(), true)) << "a download is cancelled";
    // Arguments reach a script as data.
    const QByteArray echoed = awaitFuture(f.session->runScript(QStringLiteral("return { back: text };"),
                                                               {{"text", "</script>\"'\u2028"}}, 1000));
    EXPECT_EQ(QJsonDocument::fromJson(echoed).object()["back"].toString(), QStringLiteral("</script>\"'\u2028"));
    // A reply past the cap never leaves the page.
    EXPECT_THROW(awaitFuture(f.session->runScript(QStringLiteral("return { big: 'x'.repeat(2000) };"), {}, 1000)),
                 std::exception);
    // A closed session cannot be used again: the view is gone, open() throws and a snapshot fails.
    // The fixture's destructor closes it once more, so a second close() has to be harmless.
    awaitFuture(f.session->close());
    EXPECT_EQ(f.session->webView(), nullptr);
    EXPECT_THROW(f.session->open(), SomtodayTransferError);
    EXPECT_EQ(failureOf(f.adapter->snapshot()), SomtodayTransferError::Case::unknownPage);
}

TEST(XvfbWebEngine, SomtodayPilotPolicyStopsOnASubFrame)
{
    if (const auto reason = webEngineMissing())
        GTEST_SKIP() << *reason;
    // A sign-in check that starts on a blank page: a frame from outside the route stops it.
    test::SomtodayFixtureServer server;
    // The real sign-in configuration with only its start page replaced, so its navigation rules
    // apply without contacting the sign-in service.
    SomtodayBrowserConfiguration pilot = SomtodayBrowserConfiguration::kzwAuthenticationPilot();
    pilot.resultsURL = QUrl(QStringLiteral("about:blank"));
    std::shared_ptr<SomtodayBrowserSession> session = SomtodayBrowserSession::create(pilot);
    ASSERT_TRUE(session);
    QList<SomtodayBrowserSession::Decision> stops;
    // Set before open(), so that no stop can be missed. The callback may come more than once,
    // hence a list of which only the first decision is checked.
    session->onPilotStopped = [&](SomtodayBrowserSession::Decision d) { stops.append(d); };
    QWidget host;
    host.resize(400, 300);
    session->webView()->setParent(&host);
    host.show();
    session->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isLoading() && session->currentUrl() == pilot.resultsURL; }, 20000));
    // The address is passed as an argument and not written into the script. The script returns
    // before the frame has loaded, so the stop is waited for separately.
    awaitFuture(session->runScript(QStringLiteral("const frame = document.createElement('iframe');"
                                                  "frame.src = source; document.body.appendChild(frame); return {};"),
                                   {{"source", server.pageUrl().toString()}}, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stops.isEmpty(); }, 10000));
    // The decision names the origin only, without the path of the page that was refused.
    EXPECT_EQ(stops.first(), SomtodayBrowserSession::Decision::blocked(server.origin().toString()));
    EXPECT_EQ(server.pageRequests, 0) << "the refused frame never asked the server";
    // Closed and released while the host still exists, since the host is the Qt parent of the
    // view.
    awaitFuture(session->close());
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks the link with `id` as a person would (a script's click opens no window).
void clickLink(OpenFixture& f, const char* id)
{
    // Finds the middle of the link in the page's own coordinates: with left 10 and width 40, x is
    // 30. They are used as widget coordinates below, which holds as long as the page is not
    // zoomed.
    const QByteArray box = awaitFuture(f.session->runScript(
        QStringLiteral("const r = document.getElementById(id).getBoundingClientRect();"
                       "return { x: r.left + r.width / 2, y: r.top + r.height / 2 };"),
        {{"id", QString::fromLatin1(id)}}, 1000));
    const QJsonObject at = QJsonDocument::fromJson(box).object();
    // The web view passes input to an inner widget, its focus proxy, so the mouse events must go
    // there; the view itself is the fallback when there is no proxy.
    QWidget* target = f.session->webView()->focusProxy() ? f.session->webView()->focusProxy() : f.session->webView();
    QTest::qWaitForWindowExposed(target->window());
    const QPoint point(qRound(at["x"].toDouble()), qRound(at["y"].toDouble()));
    QTest::mouseMove(target, point);
    QTest::mousePress(target, Qt::LeftButton, {}, point);
    // Gives the page, which runs in another process, time to handle the press before the release
    // follows.
    QTest::qWait(50);
    QTest::mouseRelease(target, Qt::LeftButton, {}, point);
}

// Recognises a popup by its exact title and only while it is visible, so a closed one that still
// awaits deletion does not count.
QList<QWidget*> popupWindows()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QLatin1String("Aanmelden bij Somtoday"))
            found.append(w);
    return found;
}

TEST(XvfbWebEngine, SomtodayPopupsShareTheSessionAndCloseWithIt)
{
    if (const auto reason = webEngineMissing())
        GTEST_SKIP() << *reason;
    OpenFixture f;
    f.server.pupils = {{"s1", "Anna", ""}};
    f.server.popupLinks = true;
    ASSERT_TRUE(f.open());
    clickLink(f, "away");
    // That nothing opens cannot be waited for, so the test allows a fixed time. The next link,
    // clicked in the same way, does open a window, which shows that the clicks reach the page.
    QTest::qWait(600);
    EXPECT_TRUE(popupWindows().isEmpty()) << "a window to another site never shows";
    clickLink(f, "own");
    ASSERT_TRUE(QTest::qWaitFor([] { return popupWindows().size() == 1; }, 10000));
    // Closing the session must take its popup along; the window is not closed separately, and it
    // has to be hidden by the time close() has finished.
    awaitFuture(f.session->close());
    EXPECT_TRUE(popupWindows().isEmpty());
}

} // namespace
} // namespace zv
