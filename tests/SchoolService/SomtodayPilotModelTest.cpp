// The sign-in check's state machine with sessions that have no web view: the grant check, the
// policy's stops, failed loads and closing the window at any moment.
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"

#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/SomtodayFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

using State = SomtodayAuthenticationPilotModel::State;
using StateCase = State::Case;

// Lets a test reach the sessions that a model creates. The pointers in the list own nothing: the
// model holds the sessions, so once it lets one go only the size of the list may still be used.
// The factory captures this object, which therefore has to be declared before the model and
// outlive it.
struct PilotHarness {
    QList<test::FakeBrowserSession*> made;
    bool withView = true;
    SomtodayBrowserSession::Factory factory()
    {
        return [this](const SomtodayBrowserConfiguration& configuration) {
            // The setting is read when the model asks for a session, not when the factory is made.
            auto session = std::make_unique<test::FakeBrowserSession>(configuration, withView);
            made.append(session.get());
            return session;
        };
    }
};

// Keeps the event loop running until the condition holds, for five seconds at most, so results
// that arrive through the loop can come in. Returns false on a timeout.
bool settles(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

TEST(SomtodayPilotModel, NotSignedInShowsTheReasonAndNoSession)
{
    // This state is shared by the whole process, so traces of an earlier test could otherwise
    // change the text below.
    OnlineMaintenanceState::shared().resetForTesting();
    PilotHarness h;
    SomtodayAuthenticationPilotModel model(std::make_unique<SomtodayFeatureAccess>(), h.factory());
    EXPECT_EQ(model.state().kind, StateCase::checking);
    model.start();
    ASSERT_TRUE(settles([&] { return model.state().kind != StateCase::checking; }));
    EXPECT_EQ(model.state(), State::of(StateCase::unavailable,
                                       "Meld je aan met je Zervikon-account om deze functie te gebruiken."));
    // The factory is not called before access is granted, so a refused user never gets a browser
    // session.
    EXPECT_TRUE(h.made.isEmpty());

    SomtodayAuthenticationPilotModel refused(test::grantedAccess(true), h.factory());
    refused.start();
    ASSERT_TRUE(settles([&] { return refused.state().kind != StateCase::checking; }));
    EXPECT_EQ(refused.state().kind, StateCase::unavailable);
    EXPECT_EQ(refused.state().text,
              "De toegang tot Somtoday kan nog niet worden gecontroleerd. Excel exporteren blijft beschikbaar.");
}

TEST(SomtodayPilotModel, SignsInAndStopsBeforeTheTeacherEnvironment)
{
    PilotHarness h;
    SomtodayAuthenticationPilotModel model(test::grantedAccess(), h.factory());
    model.start();
    // A second start must not begin a second check; the single session below proves it.
    model.start();
    ASSERT_TRUE(settles([&] { return model.state().kind == StateCase::signingIn; }));
    ASSERT_EQ(h.made.size(), 1);
    test::FakeBrowserSession* session = h.made[0];
    EXPECT_EQ(model.browser(), session);
    EXPECT_TRUE(session->configuration().isAuthenticationPilot);
    EXPECT_EQ(session->loads, QList<QUrl>{QUrl(SomtodayPilotOrigins::build().home)});

    const SomtodayPilotOrigins& route = SomtodayPilotOrigins::build();
    EXPECT_TRUE(session->decideNavigation(QUrl(route.login + "/"), false));
    // The stop is handled inside this call, so the state has changed and the model has let go of
    // its browser as soon as it returns. The session itself is still executing at that moment and
    // can't be destroyed until later, which is why its release is awaited below.
    EXPECT_FALSE(session->decideNavigation(QUrl(route.teacherEnvironment + "/docent"), false));
    EXPECT_EQ(model.state().kind, StateCase::stopped);
    EXPECT_EQ(model.browser(), nullptr);
    ASSERT_TRUE(settles([&] { return test::FakeBrowserSession::alive == 0; })) << "the session is closed and released";
    EXPECT_TRUE(h.made.size() == 1);
}

TEST(SomtodayPilotModel, BlockedRoutesAndFailedLoads)
{
    {
        PilotHarness h;
        SomtodayAuthenticationPilotModel model(test::grantedAccess(), h.factory());
        model.start();
        ASSERT_TRUE(settles([&] { return model.state().kind == StateCase::signingIn; }));
        h.made[0]->decideNavigation(QUrl("https://elders.example/aanmelden"), false);
        // The text shows the origin only; the path "/aanmelden" is left out. An ftp address has no
        // origin, so the next block expects an empty text.
        EXPECT_EQ(model.state(), State::of(StateCase::blocked, "https://elders.example"));
    }
    {
        PilotHarness h;
        SomtodayAuthenticationPilotModel model(test::grantedAccess(), h.factory());
        model.start();
        ASSERT_TRUE(settles([&] { return model.state().kind == StateCase::signingIn; }));
        h.made[0]->decideNavigation(QUrl("ftp://files.example/"), false);
        EXPECT_EQ(model.state(), State::of(StateCase::blocked, QString()));
    }
    {
        PilotHarness h;
        SomtodayAuthenticationPilotModel model(test::grantedAccess(), h.factory());
        model.start();
        ASSERT_TRUE(settles([&] { return model.state().kind == StateCase::signingIn; }));
        // A failure flagged true leaves the sign-in running; the same call with false ends it.
        h.made[0]->navigationFailed(true);
        EXPECT_EQ(model.state().kind, StateCase::signingIn);
        h.made[0]->navigationFailed(false);
        EXPECT_EQ(model.state(), State::of(StateCase::unavailable, SomtodayAuthenticationPilotModel::loadingFailedText()));
    }
    {
        // A session that cannot open: the unopened session stays until the window closes.
        PilotHarness h;
        h.withView = false;
        SomtodayAuthenticationPilotModel model(test::grantedAccess(), h.factory());
        model.start();
        ASSERT_TRUE(settles([&] { return model.state().kind == StateCase::unavailable; }));
        // The text comes from the error that open() throws when there is no view, not from the
        // text for failed loads.
        EXPECT_EQ(model.state().text, SomtodayTransferError(SomtodayTransferError::Case::unknownPage).errorDescription());
        EXPECT_NE(model.browser(), nullptr);
        model.close();
        EXPECT_EQ(model.browser(), nullptr);
    }
}

TEST(SomtodayPilotModel, ClosingDuringTheGrantCheckLeavesNoSession)
{
    PilotHarness h;
    // The answer to the grant check is held back until release(), which leaves room to close the
    // model in between.
    auto pending = test::pendingAccess();
    SomtodayAuthenticationPilotModel model(std::move(pending.access), h.factory());
    model.start();
    model.close();
    EXPECT_EQ(model.state().kind, StateCase::closed);
    // The answer now arrives at a model that is already closed. The wait gives it time to be
    // delivered; it must neither change the state nor create a session.
    pending.release();
    QTest::qWait(50);
    EXPECT_EQ(model.state().kind, StateCase::closed);
    EXPECT_TRUE(h.made.isEmpty());
    model.start();
    QTest::qWait(20);
    EXPECT_TRUE(h.made.isEmpty()) << "a closed model never starts again";
}

} // namespace
} // namespace zv
