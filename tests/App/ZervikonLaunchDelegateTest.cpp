/*
 * Plays start-up and activation events into the delegate and counts first-launch offers and open
 * panels. Finishing the launch while active, or a later activation, starts a wait; the offer
 * follows when the clock advances with no modal window or file panel showing. The fixture's
 * callbacks stand in for the rest of the application and record what the delegate asks of it.
 */
#include "Zervikon/App/ZervikonLaunchDelegate.h"
#include "Zervikon/Session/ProjectSession.h"
#include "tests/support/Fakes.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

class Delegate : public ::testing::Test {
protected:
    Delegate() : delegate(&prefs, &docs.controller, &windows, &clock)
    {
        // Turns false once offerOnFirstLaunch has raised the count, so a later activation finds
        // nothing left to offer.
        delegate.needsFirstLaunchOffer = [this] { return offers == 0 && available; };
        delegate.offerOnFirstLaunch = [this] { ++offers; };
        delegate.handSessionToApplication = [this](ProjectSession* s) { handed = s; };
    }
    Preferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    // The delegate is given the addresses of the four members above, so they must be built before
    // it and outlive it.
    ZervikonLaunchDelegate delegate;
    ProjectSession* handed = nullptr;
    int offers = 0;
    bool available = true;
};

} // namespace

TEST_F(Delegate, TheOfferWaitsForTheStartUpAndModalWindows)
{
    delegate.applicationWillFinishLaunching();
    EXPECT_EQ(prefs.boolValue("NSFullScreenMenuItemEverywhere"), false);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(handed, &delegate.projects());
    EXPECT_TRUE(delegate.waitingToOffer());
    // Has to be set before the clock moves, or the offer could be made within the next second.
    windows.modal = true; // the restore runs, then a modal window shows
    clock.advance(1s);
    EXPECT_EQ(offers, 0);
    EXPECT_EQ(docs.presenter.openPanels, 0);
    windows.modal = false;
    clock.advance(250ms);
    EXPECT_EQ(offers, 1);
    EXPECT_FALSE(delegate.waitingToOffer());
    delegate.applicationDidBecomeActive(); // made once
    clock.advance(1s);
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(docs.presenter.openPanels, 1); // the activation found no project open
}

TEST_F(Delegate, AnInactiveLaunchOffersAtTheFirstActivation)
{
    windows.active = false;
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(delegate.waitingToOffer());
    EXPECT_EQ(offers, 0);
    clock.advance(1s);
    windows.active = true;
    windows.filePanel = true;
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(delegate.waitingToOffer());
    delegate.applicationDidBecomeActive(); // no second task
    // The panel closes before any time passes, so the single 250 ms step is enough for the offer.
    windows.filePanel = false;
    clock.advance(250ms);
    EXPECT_EQ(offers, 1);
}

TEST_F(Delegate, NoOfferWhereTheModelIsUnavailable)
{
    available = false;
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(delegate.waitingToOffer());
}

TEST_F(Delegate, EventsBeforeTheLaunchHasFinishedDoNothing)
{
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    delegate.applicationDidBecomeActive();
    clock.advance(1s);
    EXPECT_EQ(docs.presenter.openPanels, 0);
    EXPECT_FALSE(delegate.finishedLaunching());
}
