/*
 * Checks the row shown for each recognition scope and the offer to download a model before
 * recognition starts, both without opening a window. Rows come from a table over three in-memory
 * projects. The offer runs against a harness that keeps the model state, the queue token and some
 * counters as plain fields; a test sets the state, runs the offer and then fires the stored
 * completion itself to play the end of a download.
 */
#include "Zervikon/ProjectWindow/RecognitionControls.h"

#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace RecognitionControls;

TEST(RecognitionControls, RowsAndReasonsByTable)
{
    Project none;
    Project assigned = test::classProject({"Anouk", "Bram"}, {"1"});
    const ScanFile scan = test::scanWithPages(2);
    assigned.scans.append(scan);
    assigned.students[0].setPages({test::page(scan, 0)});
    assigned.students[1].setPages({test::page(scan, 1)});
    // Copied once both pages have an owner, then Bram's page is taken away, so the two projects
    // differ in one unassigned sheet.
    Project unassigned = assigned;
    unassigned.students[1].setPages({});
    // Returns a reason on each call, so it would surface in the assignment cases if that step
    // consulted it. Those expect other reasons or none; the linking cases expect this one.
    const auto cloudBlocked = [] { return std::optional<QString>(QString("Gebruik een synthetisch proefproject.")); };
    struct Case {
        const char* name;
        const Project* project;
        WorkStep step;
        ScanRecognitionScope scope;
        bool runs;
        QString title;
        std::optional<QString> reason;
        bool interactive;
        double tint;
    };
    using S = ScanRecognitionScope;
    // A reason does not by itself switch a row off: the idle cloud row has one and stays
    // interactive, and an active run takes that away. Blocked rows expect a tint of 0.1, free ones
    // 0.7 or 0.94.
    const QList<Case> cases = {
        {"no scans, first failure wins", &none, WorkStep::assignment, S::names, false, "Namen herkennen", QString("Importeer leerlingwerk"), false, 0.1},
        {"names with an unassigned sheet", &unassigned, WorkStep::assignment, S::names, false, "Namen herkennen", std::nullopt, true, 0.7},
        {"questions with an unassigned sheet", &unassigned, WorkStep::assignment, S::questions, false, "Opgaven herkennen",
         QString("Koppel eerst alle sets aan een leerling."), false, 0.1},
        {"questions, all assigned", &assigned, WorkStep::assignment, S::questions, false, "Opgaven herkennen", std::nullopt, true, 0.94},
        {"while a run is active", &assigned, WorkStep::assignment, S::names, true, "Namen herkennen",
         QString("Wacht tot de herkenning klaar is."), false, 0.1},
        {"cloud row keeps its chevron", &assigned, WorkStep::linking, S::questions, false, "Opgaven herkennen (cloud)",
         QString("Gebruik een synthetisch proefproject."), true, 0.1},
        {"cloud row during a run", &assigned, WorkStep::linking, S::questions, true, "Opgaven herkennen (cloud)",
         QString("Gebruik een synthetisch proefproject."), false, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row r = row(*c.project, c.step, c.scope, c.runs, cloudBlocked);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.interactive, c.interactive);
        EXPECT_DOUBLE_EQ(r.tintOpacity, c.tint);
    }
}

// The callbacks made by offer() capture this, so a harness has to stay in place for as long as its
// offer is used.
struct OfferHarness {
    ModelState state = ModelState::notInstalled;
    ModelChoice answer = ModelChoice::download;
    int asked = 0;
    int downloads = 0;
    int ran = 0;
    bool runs = false;
    std::optional<QUuid> queued;
    // Completion of the latest wait; empty until the offer starts waiting, and replaced by a later
    // wait.
    std::function<void(bool)> pending;
    QStringList failures;

    DownloadOffer offer()
    {
        DownloadOffer::Services s;
        s.installed = [this] { return state == ModelState::installed; };
        s.state = [this] { return state; };
        s.failureMessage = [] { return std::optional<QString>(QString("Download mislukt.")); };
        // Answers inside the call, so the question is settled by the time run() returns.
        s.ask = [this](bool, std::function<void(ModelChoice)> answered) {
            ++asked;
            answered(answer);
        };
        s.startDownload = [this] { ++downloads; };
        s.waitForDownload = [this](std::function<void(bool)> done) { pending = std::move(done); };
        DownloadOffer::Window w;
        w.queued = [this] { return queued; };
        w.setQueued = [this](std::optional<QUuid> id) { queued = id; };
        w.recognitionRuns = [this] { return runs; };
        w.reportFailure = [this](QString m) { failures.append(m); };
        return DownloadOffer(s, w);
    }
};

TEST(RecognitionControls, TheDownloadOfferRunsNowLaterOrNever)
{
    // Installed or unavailable: at once, without asking.
    for (const ModelState state : {ModelState::installed, ModelState::unavailable}) {
        OfferHarness h;
        h.state = state;
        h.offer().run([&] { ++h.ran; });
        EXPECT_EQ(h.ran, 1);
        EXPECT_EQ(h.asked, 0);
    }
    // Download chosen: a second click waits silently; the action runs once the model is in.
    OfferHarness h;
    DownloadOffer offer = h.offer();
    offer.run([&] { ++h.ran; });
    offer.run([&] { ++h.ran; });
    EXPECT_EQ(h.asked, 1);
    EXPECT_EQ(h.downloads, 1);
    // Ends the test if no wait was registered, since calling an empty std::function throws.
    ASSERT_TRUE(h.queued && h.pending);
    h.state = ModelState::installed;
    h.pending(true);
    EXPECT_EQ(h.ran, 1);
    EXPECT_FALSE(h.queued);

    // A failed download shows its message; a token cleared by a step change drops the action.
    OfferHarness f;
    f.state = ModelState::failed;
    DownloadOffer failing = f.offer();
    failing.run([&] { ++f.ran; });
    EXPECT_EQ(f.downloads, 1);
    // The callback carries just a bool; the text comes from failureMessage.
    f.pending(false);
    EXPECT_EQ(f.failures, QStringList{"Download mislukt."});
    EXPECT_EQ(f.ran, 0);
    failing.run([&] { ++f.ran; });
    // The download still succeeds here, but with the token gone its completion starts nothing.
    f.queued.reset();
    f.state = ModelState::installed;
    f.pending(true);
    EXPECT_EQ(f.ran, 0);

    // Already downloading: no second download; continuing without the model runs at once.
    OfferHarness d;
    d.state = ModelState::downloading;
    d.answer = ModelChoice::continueWithoutModel;
    d.offer().run([&] { ++d.ran; });
    EXPECT_EQ(d.ran, 1);
    EXPECT_EQ(d.downloads, 0);
}

} // namespace
} // namespace zv
