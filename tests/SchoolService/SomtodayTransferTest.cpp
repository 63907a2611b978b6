// The grade transfer executor on an in-memory grade page: the readiness of every source, the
// page and source limits, and runs end to end (confirmation checks, row-by-row write with
// read-back, the stops) and what the review sheet derives from them.
#include "Zervikon/SchoolService/SomtodayTransfer.h"

#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/SchoolService/SomtodayReviewPresentation.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/SomtodayFixtures.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Readiness = SomtodayPlan::Entry::Readiness;
using RowState = SomtodayTransfer::RowState;
using ReadBack = test::FakeGradePage::ReadBack;
using Case = SomtodayTransferError::Case;
using test::awaitFuture;
using test::row;
using test::source;

// The executor holds raw pointers to the page and the access, and its callback captures this. Both
// must therefore be declared before transfer, so that they exist when it is built and outlive it,
// and the harness must stay where it was constructed.
struct TransferHarness {
    test::FakeGradePage page;
    std::unique_ptr<SomtodayFeatureAccess> access = test::grantedAccess();
    QString revision = QStringLiteral("rev-1");
    // The callback reads the member when it is called, so a test can change the app's revision
    // between preparing and executing, or in the middle of a run.
    SomtodayTransfer transfer{&page, access.get(), [this] { return revision; }};

    SomtodayPlan prepare(const QList<SomtodayGradeSource>& sources)
    {
        return awaitFuture(transfer.prepare(sources, true));
    }
    // Expects the future to fail and returns only the error's case, which lets a refusal be
    // checked in one line.
    Case prepareError(const QList<SomtodayGradeSource>& sources, bool finalized = true)
    {
        return test::awaitFailure<SomtodayTransferError>(transfer.prepare(sources, finalized)).errorCase();
    }
    // Confirms `selection` (the default one when empty) and runs the plan.
    void run(const SomtodayPlan& plan, QSet<QUuid> selection = {})
    {
        // An empty set stands for the default, so this helper cannot run an empty selection. If
        // the default is empty too, confirm throws before execute is reached.
        if (selection.isEmpty())
            selection = plan.defaultSelectedIDs();
        const auto confirmation = plan.confirm(selection, QDateTime::currentDateTimeUtc());
        awaitFuture(transfer.execute(plan, confirmation));
    }
    // QHash::value gives a value-initialised state for an unknown id, so tests that expect no
    // states at all look at rowStates() itself.
    RowState state(const SomtodayPlan& plan, int entry) const { return transfer.rowStates().value(plan.entries[entry].id); }
};

// The expected list runs parallel to the sources, and the plan must keep their order. Several
// sources have two problems at once, which fixes the check that wins.
TEST(SomtodayTransfer, ReadinessOfEverySource)
{
    TransferHarness h;
    // Sources below without an explicit grade carry 7,5, so "7,5" and "7.5" on the page count as
    // equal and "8" as different. The two rows for s10 share one student id, which makes a link to
    // it undecidable.
    h.page.rows = {row("s1", "Anna de Boer"),         row("s2", "Bram Jansen", "7,5"), row("s3", "Cas Visser", "7.5"),
                   row("s4", "Daan Smit", "8"),       row("s5", "Eva Mulder", "11"),   row("s6", "Fleur Bos", "goed"),
                   row("s7", "Gijs Kok", "", false),  row("s8", "Hanna Vos", "", false), row("s9", "Ivo", "  "),
                   row("s10", "Julia", ""),           row("s10", "Julia", ""),         row("s11", " Kees Bakker  "),
                   row("s12", QStringLiteral("Lotte M\u00FCller")), row("s13", "Mila Dekker"), row("s14", "Noor")};
    // A second Mila Dekker under another id: rows are found by student id, so a shared name alone
    // makes neither row ambiguous.
    h.page.rows.append(row("s15", "Mila Dekker"));
    // A verified name is compared instead of the app's name.
    SomtodayGradeSource verified = source("Mila D.", "s15");
    // Without this, "Mila D." would not match the page's name and the entry would require mapping.
    verified.verifiedTargetName = QStringLiteral("Mila Dekker");
    // A nullptr grade means the app has none, std::nullopt means the source has no link, and a
    // final false marks a link nobody confirmed.
    const QList<SomtodayGradeSource> sources{
        source("Anna de Boer", "s1"),                        // ambiguous: s1 is named twice
        source("Bram Jansen", "s2"),                         // equal
        source("Cas Visser", "s3"),                          // equal (7.5)
        source("Daan Smit", "s4"),                           // existing different
        source("Eva Mulder", "s5"),                          // the page holds no grade
        source("Fleur Bos", "s6"),                           // letters on the page
        source("Gijs Kok", "s7"),                            // read-only
        source("Hanna de Vos", "s8"),                        // another name, read-only row
        source("Ivo", "s9"),                                 // blanks only
        source("Julia", "s10"),                              // two rows
        source("Kees Bakker", "s11"),                        // surrounding spaces
        source(QStringLiteral("Lotte Mu\u0308ller"), "s12"),// decomposed accent
        source("mila dekker", "s13"),                        // letter case
        source("Onbekend", "s99"),                           // no row
        source("Zonder cijfer", "s98", nullptr, false),      // no grade before anything else
        source("Niet bevestigd", "s1", "7,5", false),        // unconfirmed link
        source("Geen koppeling", std::nullopt),              // no link
        source("Noor", "s14"),                               // s14 is named twice
        source("Noor 2", "s14", nullptr),                    // ... by one without a grade
        verified,
    };
    const SomtodayPlan plan = h.prepare(sources);
    // The precedence shows in the mixed cases. "Zonder cijfer" lacks both a grade and a confirmed
    // link and gets invalidGrade, so the grade comes first. "Niet bevestigd" shares s1 with Anna
    // yet gets requiresMapping, so the link comes before ambiguity. Hanna's row is blocked and has
    // another name, and the name wins.
    const QList<Readiness> expected{
        Readiness::ambiguous,       Readiness::equal,        Readiness::equal,           Readiness::existingDifferent,
        Readiness::invalidGrade,    Readiness::invalidGrade, Readiness::readOnly,        Readiness::requiresMapping,
        Readiness::ready,           Readiness::ambiguous,    Readiness::ready,           Readiness::ready,
        Readiness::requiresMapping, Readiness::missing,      Readiness::invalidGrade,    Readiness::requiresMapping,
        Readiness::requiresMapping, Readiness::ambiguous,    Readiness::invalidGrade,    Readiness::ready,
    };
    // A shorter plan would be indexed out of range in the loop, so a size mismatch ends the test
    // here.
    ASSERT_EQ(plan.entries.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(plan.entries[i].readiness, expected[i]) << "entry " << i << " " << plan.entries[i].name.toStdString();
    // Found rows carry the page's untrimmed name and value; others carry neither.
    EXPECT_EQ(plan.entries[10].targetName, QStringLiteral(" Kees Bakker  "));
    // Blanks count as an empty field for the readiness, but the plan keeps the page's exact text.
    EXPECT_EQ(plan.entries[8].expectedValue, QStringLiteral("  "));
    // The names differ, yet the row was found by its id, so the plan carries the page's name
    // beside the app's.
    EXPECT_EQ(plan.entries[7].targetName, QStringLiteral("Hanna Vos"));
    EXPECT_FALSE(plan.entries[13].targetName);
    // Julia's id matches two rows, so no value can be attributed to her and none is recorded.
    EXPECT_FALSE(plan.entries[9].expectedValue);
    EXPECT_EQ(plan.context, h.page.context);
    EXPECT_EQ(plan.sourceRevision, "rev-1");
    // Preparing leaves the executor idle and without row states; those belong to a run.
    EXPECT_FALSE(h.transfer.isRunning());
    EXPECT_TRUE(h.transfer.rowStates().isEmpty());

}

// Limits are tested in pairs, the last accepted value and the first refused one. After a fault the
// page is put back in order, so that the next refusal has one possible cause.
TEST(SomtodayTransfer, PreparationRefusesPagesAndSources)
{
    TransferHarness h;
    const auto manyRows = [](int n) {
        QList<SomtodayTargetRow> rows;
        for (int i = 0; i < n; ++i)
            rows.append(row(QStringLiteral("s%1").arg(i), QStringLiteral("Leerling %1").arg(i)));
        return rows;
    };
    // The source list is empty on purpose: the page is validated even when nothing would be
    // entered on it.
    h.page.rows = manyRows(500);
    EXPECT_EQ(h.prepare({}).entries.size(), 0);
    h.page.rows = manyRows(501);
    EXPECT_EQ(h.prepareError({}), Case::unknownPage);
    // Twenty ones are no grade, yet the page is accepted. Length is a rule for the whole page,
    // while unreadable content only affects the readiness of the entry that points at the row.
    h.page.rows = {row("s1", "Anna", QString(20, QLatin1Char('1')))};
    EXPECT_NO_THROW(h.prepare({}));
    h.page.rows = {row("s1", "Anna", QString(21, QLatin1Char('1')))};
    EXPECT_EQ(h.prepareError({}), Case::unknownPage);
    // One row without a student id refuses the whole page rather than being left out.
    h.page.rows = {row("", "Anna")};
    EXPECT_EQ(h.prepareError({}), Case::unknownPage);
    h.page.rows = {row("s1", QString(201, QLatin1Char('a')))};
    EXPECT_EQ(h.prepareError({}), Case::unknownPage);
    // A valid row again, so that only the incomplete flag can cause the next refusal.
    h.page.rows = {row("s1", "Anna")};
    h.page.complete = false;
    EXPECT_EQ(h.prepareError({}), Case::unknownPage);
    h.page.complete = true;
    h.page.context.testName.clear();
    EXPECT_EQ(h.prepareError({}), Case::unknownPage);
    // Restores the context, since the source and revision cases that follow must fail for their
    // own reasons.
    h.page.context = test::somtodayContext();

    QList<SomtodayGradeSource> tooMany;
    // Sources without a link would merely become entries that require mapping, so this refusal
    // comes from their number, one above 500.
    for (int i = 0; i < 501; ++i)
        tooMany.append(source(QStringLiteral("L%1").arg(i), std::nullopt));
    EXPECT_EQ(h.prepareError(tooMany), Case::unknownPage);
    // The same source listed twice refuses the preparation, unlike two different sources with one
    // link, which come back as ambiguous entries.
    SomtodayGradeSource twice = source("Anna", "s1");
    EXPECT_EQ(h.prepareError({twice, twice}), Case::unknownPage);

    // A revision needs 1 to 128 characters. One outside that range counts as a changed context,
    // not as a faulty page.
    h.revision = QString(128, QLatin1Char('r'));
    EXPECT_NO_THROW(h.prepare({}));
    h.revision = QString(129, QLatin1Char('r'));
    EXPECT_EQ(h.prepareError({}), Case::contextChanged);
    h.revision.clear();
    EXPECT_EQ(h.prepareError({}), Case::contextChanged);

    // Not finalised: neither the gate nor the page is asked.
    const int snapshots = h.page.snapshots;
    EXPECT_EQ(h.prepareError({}, false), Case::notFinalized);
    // The counter has not moved, so an unfinalised request is turned away before the page is read.
    EXPECT_EQ(h.page.snapshots, snapshots);
    TransferHarness refused;
    refused.access = test::grantedAccess(true);
    // The harness's own executor still points at the access object that was just replaced, so a
    // new one is built on the refusing access.
    SomtodayTransfer gated(&refused.page, refused.access.get(), [] { return QStringLiteral("r"); });
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(gated.prepare({}, true)).errorCase(), Case::accessUnavailable);
    // The access check comes before the first snapshot: without a grant the page is not read.
    EXPECT_EQ(refused.page.snapshots, 0);
}

TEST(SomtodayTransfer, RunsRowByRowWithReadBack)
{
    TransferHarness h;
    h.page.rows = {row("s1", "Anna"), row("s2", "Bram", "6,0"), row("s3", "Cas"), row("s4", "Daan", "7,5")};
    const SomtodayPlan plan =
        h.prepare({source("Anna", "s1", "8,5"), source("Bram", "s2", "7"), source("Cas", "s3", "10"), source("Daan", "s4", "7,5")});
    ASSERT_EQ(plan.entries[1].readiness, Readiness::existingDifferent);
    QList<QHash<QUuid, RowState>> seen;
    // Copies the states at every change, because rowStates() after the run would show only the
    // final ones.
    QObject::connect(&h.transfer, &SomtodayTransfer::changed, [&] { seen.append(h.transfer.rowStates()); });

    // Bram's different grade is selected explicitly; the default selection would contain only Anna
    // and Cas.
    h.run(plan, {plan.entries[0].id, plan.entries[1].id, plan.entries[2].id});
    // The selection is an unordered set, so this order can only come from the plan's entries.
    EXPECT_EQ(h.page.writes, (QStringList{"s1", "s2", "s3"}));
    for (int i : {0, 1, 2})
        EXPECT_EQ(h.state(plan, i), RowState::readBackConfirmed);
    // Daan's entry was not selected and ends as skipped, in contrast to planned, which marks a
    // selected row the run did not get to.
    EXPECT_EQ(h.state(plan, 3), RowState::skipped);
    EXPECT_FALSE(h.transfer.stopReason());
    EXPECT_FALSE(h.transfer.isRunning());
    // The source said "10"; the page receives the normalised text with its decimal.
    EXPECT_EQ(h.page.rows[2].currentValue, "10,0");
    // One snapshot before every row; at most one row at a time between write and read-back.
    EXPECT_EQ(h.page.snapshots, 1 + 3);
    for (const auto& states : seen) {
        int busy = 0;
        // The comparison adds 0 or 1 for a row. A total of 2 would mean that a second write began
        // before the first was read back.
        for (RowState s : states)
            busy += s == RowState::writeStarted || s == RowState::saveAcknowledged;
        EXPECT_LE(busy, 1);
    }

    // The plan was consumed: a new confirmation of it is stale.
    const auto again = plan.confirm(plan.defaultSelectedIDs(), QDateTime::currentDateTimeUtc());
    // This confirmation is fresh and its digest matches, so the refusal can only come from the
    // plan having been used already.
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(h.transfer.execute(plan, again)).errorCase(),
              Case::staleConfirmation);
}

// Every refusal here reuses one plan and one confirmation and changes a single thing, so the
// accepted run at the end proves that refusing leaves the plan usable.
TEST(SomtodayTransfer, ConfirmationMustFitItsPlan)
{
    TransferHarness h;
    h.page.rows = {row("s1", "Anna"), row("s2", "Bram", "7,5")};
    const SomtodayPlan plan = h.prepare({source("Anna", "s1"), source("Bram", "s2")});
    // One fixed time serves the confirmation and, passed as the third argument, the execution, so
    // ages are exact and do not depend on how fast the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto confirmation = plan.confirm(plan.defaultSelectedIDs(), now);
    const auto stale = [&](const SomtodayPlan& p, const SomtodayPlan::Confirmation& c, const QDateTime& at) {
        return test::awaitFailure<SomtodayTransferError>(h.transfer.execute(p, c, at)).errorCase() == Case::staleConfirmation;
    };
    // One millisecond past the 60 seconds allowed; the next line tries an execution that lies
    // before its own confirmation.
    EXPECT_TRUE(stale(plan, confirmation, now.addMSecs(60001)));
    EXPECT_TRUE(stale(plan, confirmation, now.addMSecs(-1)));
    // The id stays the same and only one value differs, so it takes the digest to notice that this
    // is not the confirmed plan.
    SomtodayPlan changed = plan;
    changed.entries[0].expectedValue = QStringLiteral("1,0");
    EXPECT_TRUE(stale(changed, confirmation, now));
    // The digest does not depend on the selection, so ids added after confirming leave it
    // unchanged. Execute has to check the selected entries again itself: an equal entry and an
    // unknown id are both refused.
    SomtodayPlan::Confirmation withEqual = confirmation;
    withEqual.selectedIDs.insert(plan.entries[1].id);
    EXPECT_TRUE(stale(plan, withEqual, now));
    SomtodayPlan::Confirmation withUnknown = confirmation;
    withUnknown.selectedIDs.insert(QUuid::createUuid());
    EXPECT_TRUE(stale(plan, withUnknown, now));
    // The plan and its confirmation are untouched here. Execute compares the app's present
    // revision with the one stored in the plan.
    h.revision = QStringLiteral("rev-2");
    EXPECT_TRUE(stale(plan, confirmation, now));
    // Put back, or the accepted run at the end would be refused as well.
    h.revision = QStringLiteral("rev-1");
    EXPECT_TRUE(h.transfer.rowStates().isEmpty()) << "a refused run touches nothing";
    EXPECT_EQ(h.page.writes.size(), 0);

    // Exactly 60 seconds old is still accepted, and the plan was not consumed by the refusals.
    awaitFuture(h.transfer.execute(plan, confirmation, now.addSecs(60)));
    EXPECT_EQ(h.state(plan, 0), RowState::readBackConfirmed);
}

// In each case something goes wrong at the first of two rows, and the second must stay planned: a
// run does not continue past a result it cannot vouch for.
TEST(SomtodayTransfer, StopsAtTheFirstDoubt)
{
    // This local type hides the Case alias from the top of the file, which is why the error cases
    // are written out in full here.
    struct Case {
        const char* name;
        // Runs after prepare, which has already taken snapshot 1. A hook that waits for n == 2
        // therefore acts on the snapshot just before the first write.
        std::function<void(TransferHarness&)> arrange;
        RowState firstRow;
        std::optional<SomtodayTransferError::Case> reason;
    };
    // The expected state tells what may have happened on the page. failedBeforeWrite means a check
    // failed before anything was sent, confirmedNotSaved means the page itself reported the
    // failure, and unknownOutcome means a write was tried and its result could not be established.
    const QList<Case> cases{
        {"a read-back of another grade", [](TransferHarness& h) { h.page.readBacks["s1"] = ReadBack::otherGrade; },
         RowState::unknownOutcome, SomtodayTransferError::Case::contextChanged},
        {"an unknown read-back", [](TransferHarness& h) { h.page.readBacks["s1"] = ReadBack::unknown; },
         RowState::unknownOutcome, SomtodayTransferError::Case::contextChanged},
        {"a failing read-back", [](TransferHarness& h) { h.page.readBacks["s1"] = ReadBack::fails; },
         RowState::unknownOutcome, SomtodayTransferError::Case::contextChanged},
        {"a save the page reports failed", [](TransferHarness& h) { h.page.readBacks["s1"] = ReadBack::notSaved; },
         RowState::confirmedNotSaved, SomtodayTransferError::Case::contextChanged},
        {"a failing write", [](TransferHarness& h) { h.page.failWrites = true; }, RowState::unknownOutcome,
         SomtodayTransferError::Case::contextChanged},
        {"a value changed by someone else",
         [](TransferHarness& h) { h.page.beforeSnapshot = [&h](int n) { if (n == 2) h.page.rows[0].currentValue = "6,5"; }; },
         RowState::failedBeforeWrite, SomtodayTransferError::Case::contextChanged},
        {"another test on the page",
         [](TransferHarness& h) { h.page.beforeSnapshot = [&h](int n) { if (n == 2) h.page.context.testID = "t-12"; }; },
         RowState::failedBeforeWrite, SomtodayTransferError::Case::contextChanged},
        {"a row that became read-only",
         [](TransferHarness& h) { h.page.beforeSnapshot = [&h](int n) { if (n == 2) h.page.rows[0].writable = false; }; },
         RowState::failedBeforeWrite, SomtodayTransferError::Case::contextChanged},
        {"a failing snapshot", [](TransferHarness& h) { h.page.beforeSnapshot = [&h](int n) { h.page.failSnapshots = n >= 2; }; },
         RowState::failedBeforeWrite, SomtodayTransferError::Case::unknownPage},
        {"changed app grades", [](TransferHarness& h) { h.revision = "rev-1"; }, RowState::failedBeforeWrite,
         SomtodayTransferError::Case::contextChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for every case, because the arranged faults and a consumed plan would
        // carry over.
        TransferHarness h;
        h.page.rows = {row("s1", "Anna"), row("s2", "Bram")};
        const SomtodayPlan plan = h.prepare({source("Anna", "s1"), source("Bram", "s2")});
        c.arrange(h);
        const auto confirmation = plan.confirm(plan.defaultSelectedIDs(), QDateTime::currentDateTimeUtc());
        // This change cannot be arranged earlier: a different revision before execute is refused
        // as stale and no row would be tried. The case is recognised by its name, so the text here
        // and in the table must stay the same.
        if (QString(c.name) == "changed app grades") {
            // Changes once the run has passed its validation.
            QObject::connect(&h.transfer, &SomtodayTransfer::changed, [&h] { h.revision = "rev-2"; });
        }
        // A stop in the middle of a run finishes the future normally; the cause is found in
        // stopReason(), not in an exception.
        awaitFuture(h.transfer.execute(plan, confirmation));
        EXPECT_EQ(h.state(plan, 0), c.firstRow);
        EXPECT_EQ(h.state(plan, 1), RowState::planned);
        // The optional is dereferenced next, so a run without a reason has to end the case here.
        ASSERT_TRUE(h.transfer.stopReason());
        EXPECT_EQ(h.transfer.stopReason()->errorCase(), *c.reason);
        // A stop the teacher asks for can carry the same contextChanged case, so this flag is what
        // separates the two.
        EXPECT_FALSE(h.transfer.stoppedOnRequest());
        EXPECT_FALSE(h.transfer.isRunning());
        // No write when the row failed beforehand, and otherwise only the first row's; the second
        // row must not reach the page.
        EXPECT_LE(h.page.writes.size(), 1);
    }
}

TEST(SomtodayTransfer, StopOnRequestAndClose)
{
    TransferHarness h;
    h.page.rows = {row("s1", "Anna"), row("s2", "Bram"), row("s3", "Cas")};
    const SomtodayPlan plan = h.prepare({source("Anna", "s1"), source("Bram", "s2"), source("Cas", "s3")});
    // Asked to stop while the first row is written: that row is carried through its read-back.
    h.page.onWrite = [&](const SomtodayPlan::Entry&) { h.transfer.cancelAfterCurrentReadBack(); };
    // The request arrives from the write hook, after the first write has begun and before its
    // read-back, so the stop takes effect only when the second row is due.
    h.run(plan);
    EXPECT_EQ(h.state(plan, 0), RowState::readBackConfirmed);
    EXPECT_EQ(h.state(plan, 1), RowState::planned);
    EXPECT_EQ(h.state(plan, 2), RowState::planned);
    ASSERT_TRUE(h.transfer.stopReason());
    // The reason is the same as for a real doubt about the page, so a caller that shows it must
    // also look at stoppedOnRequest().
    EXPECT_EQ(h.transfer.stopReason()->errorCase(), Case::contextChanged);
    EXPECT_TRUE(h.transfer.stoppedOnRequest());

    // The review sheet shows a neutral text for a stop the teacher asked for.
    const QSet<QUuid> selected = plan.defaultSelectedIDs();
    const auto shown = SomtodayReviewPresentation::derive({plan, h.transfer.rowStates(), false, h.transfer.stopReason(),
                                                           h.transfer.stoppedOnRequest(), selected, true, std::nullopt});
    // Without the flag the sheet would show the description of contextChanged, as if something had
    // gone wrong.
    EXPECT_EQ(shown.stopText, SomtodayReviewPresentation::stoppedOnRequestText());

    // A stop asked for while the last selected row runs ends the run normally.
    TransferHarness last;
    last.page.rows = {row("s1", "Anna")};
    const SomtodayPlan single = last.prepare({source("Anna", "s1")});
    last.page.onWrite = [&](const SomtodayPlan::Entry&) { last.transfer.cancelAfterCurrentReadBack(); };
    last.run(single);
    EXPECT_EQ(last.state(single, 0), RowState::readBackConfirmed);
    // With no row left to hold back, the request changes nothing and the run counts as complete.
    EXPECT_FALSE(last.transfer.stopReason());

    // A stop asked for while the access check waits: the row fails before its write.
    auto pending = test::pendingAccess();
    // Built without the harness, whose access answers at once; here the moment of the answer must
    // be controlled.
    test::FakeGradePage page;
    page.rows = {row("s1", "Anna")};
    SomtodayTransfer waiting(&page, pending.access.get(), [] { return QStringLiteral("r"); });
    // Opened before preparing, because prepare passes the same access check and would otherwise
    // keep waiting.
    pending.release();
    const SomtodayPlan waitingPlan = awaitFuture(waiting.prepare({source("Anna", "s1")}, true));
    // The first gate is already open, so the run needs a new one that is still closed.
    auto secondGate = test::pendingAccess();
    // A second executor runs a plan the first one prepared. That works because both report the
    // revision "r" and the confirmation matches the plan.
    SomtodayTransfer slow(&page, secondGate.access.get(), [] { return QStringLiteral("r"); });
    // Not awaited on purpose: the run hangs at the closed gate while the next lines inspect and
    // stop it.
    QFuture<void> running = slow.execute(waitingPlan, waitingPlan.confirm(waitingPlan.defaultSelectedIDs(),
                                                                          QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(slow.isRunning());
    // An executor handles one task at a time, so preparing during a run is refused as busy.
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(slow.prepare({}, true)).errorCase(), Case::busy);
    // The request must come before the release; the other way round the row could be written
    // before the stop is seen.
    slow.cancelAfterCurrentReadBack();
    secondGate.release();
    awaitFuture(running);
    EXPECT_EQ(slow.rowStates().value(waitingPlan.entries[0].id), RowState::failedBeforeWrite);
    EXPECT_TRUE(slow.stoppedOnRequest());
    EXPECT_TRUE(page.writes.isEmpty());

    // A stop asked for before a run does not stop it; after close() the first row fails at the page.
    TransferHarness closed;
    closed.page.rows = {row("s1", "Anna")};
    const SomtodayPlan closing = closed.prepare({source("Anna", "s1")});
    closed.transfer.cancelAfterCurrentReadBack();
    awaitFuture(closed.transfer.close());
    closed.run(closing);
    // Execution is still accepted after close(), but the first row fails before its write with
    // unknownPage, the same result as a failing snapshot.
    EXPECT_EQ(closed.state(closing, 0), RowState::failedBeforeWrite);
    EXPECT_EQ(closed.transfer.stopReason()->errorCase(), Case::unknownPage);
    // The request made before the run left no trace, so each run begins without an earlier stop.
    EXPECT_FALSE(closed.transfer.stoppedOnRequest());
}

// The sheet's content is derived from plain values, so the later steps pass hand-made row states
// instead of performing a run.
TEST(SomtodayReviewPresentation, RowsMessagesAndButtons)
{
    TransferHarness h;
    h.page.rows = {row("s1", "Anna"), row("s2", "Bram", "6,0"), row("s3", "Cas", "7", false)};
    SomtodayGradeSource noGrade = source("Daan", "s4", nullptr);
    // The four entries are, in order, ready, existingDifferent, readOnly and invalidGrade. Later
    // checks refer to them by these positions.
    const SomtodayPlan plan = h.prepare({source("Anna", "s1", "10"), source("Bram", "s2"), source("Cas", "s3"), noGrade});
    QSet<QUuid> selected = plan.defaultSelectedIDs();
    // No row states at all, as before a run, so the status texts come from the readiness.
    const QHash<QUuid, RowState> none;
    SomtodayReviewPresentation p =
        SomtodayReviewPresentation::derive({plan, none, false, std::nullopt, false, selected, false, std::nullopt});
    EXPECT_EQ(p.context[3].value, QStringLiteral("4B \u00B7 Wiskunde B"));
    EXPECT_EQ(p.context[7].value, "Oorspronkelijke toets");
    // A dash stands in for an empty value, both for a blank field on the page and, in the last
    // row, for a missing grade in the app.
    EXPECT_EQ(p.rows[0].current, QStringLiteral("\u2013"));
    EXPECT_EQ(p.rows[0].next, "10,0");
    EXPECT_EQ(p.rows[3].next, QStringLiteral("\u2013"));
    EXPECT_TRUE(p.rows[0].checked);
    // Bram's row starts unchecked but can be ticked, which is how a teacher agrees to overwrite a
    // grade. The blocked row offers no such choice.
    EXPECT_FALSE(p.rows[1].checked);
    EXPECT_TRUE(p.rows[1].checkable);
    EXPECT_FALSE(p.rows[2].checkable);
    EXPECT_EQ(p.rows[1].status, "Bestaand cijfer wijkt af");
    EXPECT_EQ(p.rows[2].status, "Invoerveld is geblokkeerd");
    // The number follows the selection that was passed in, here only Anna, and not the four
    // entries of the plan.
    EXPECT_EQ(p.enterTitle, "1 cijfers invoeren");
    EXPECT_TRUE(p.enterEnabled);
    EXPECT_EQ(p.closeTitle, "Sluiten");
    EXPECT_FALSE(p.showsUncertainWarning);

    selected.clear();
    p = SomtodayReviewPresentation::derive({plan, none, false, std::nullopt, false, selected, false, std::nullopt});
    EXPECT_FALSE(p.enterEnabled);

    // Daan's entry gets no state on purpose: its row must then keep the text that belongs to its
    // readiness.
    QHash<QUuid, RowState> states{{plan.entries[0].id, RowState::readBackConfirmed},
                                  {plan.entries[1].id, RowState::unknownOutcome},
                                  {plan.entries[2].id, RowState::skipped}};
    // The third value says that the run is still going, which turns the close button into a stop
    // request and shows progress on the right.
    p = SomtodayReviewPresentation::derive({plan, states, true, std::nullopt, false, selected, true, std::nullopt});
    EXPECT_EQ(p.rows[0].status, "Opgeslagen en gecontroleerd");
    EXPECT_EQ(p.rows[0].tone, SomtodayReviewPresentation::Tone::green);
    EXPECT_EQ(p.rows[1].tone, SomtodayReviewPresentation::Tone::orange);
    EXPECT_EQ(p.rows[3].status, "Controleer het cijfer");
    // A single row with an unknown outcome is enough for the warning, even beside a confirmed one.
    EXPECT_TRUE(p.showsUncertainWarning);
    // Anna's entry could be ticked before; once the run has begun the selection is fixed.
    EXPECT_FALSE(p.rows[0].checkable);
    EXPECT_EQ(p.closeTitle, "Stop na het huidige cijfer");
    EXPECT_TRUE(p.closeStopsTransfer);
    EXPECT_EQ(p.rightSide, SomtodayReviewPresentation::RightSide::progress);
    // The same states after a stop that was not requested: the progress disappears and the error's
    // own description is shown.
    p = SomtodayReviewPresentation::derive({plan, states, false, SomtodayTransferError(Case::contextChanged), false,
                                            selected, true, std::nullopt});
    EXPECT_EQ(p.rightSide, SomtodayReviewPresentation::RightSide::nothing);
    EXPECT_EQ(p.stopText, SomtodayTransferError(Case::contextChanged).errorDescription());

    SomtodayPlan resit = plan;
    // Only the copy's context changes, so the different label must come from the attempt stored in
    // the plan.
    resit.context.attempt = SomtodayContext::Attempt::resit;
    p = SomtodayReviewPresentation::derive({resit, none, false, std::nullopt, false, selected, false, std::nullopt});
    EXPECT_EQ(p.context[7].value, "Herkansing");
}

} // namespace
} // namespace zv
