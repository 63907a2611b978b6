/*
 * Turns grade sources and a page snapshot into a plan, and later writes the confirmed part of that
 * plan to the page. A run is an asynchronous loop: runNext() picks the next selected entry and
 * checks access and source revision, checkPage() compares a new snapshot with the plan, and
 * write() stores the grade, reads it back and returns to runNext(). Each step passes on a shared
 * Run, and all endings go through stop(), which resolves the run's promise. Row states and flags
 * live in the object and are announced with changed(), so one run at a time is allowed.
 */
#include "Zervikon/SchoolService/SomtodayTransfer.h"

#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/SchoolService/SomtodayDOMAdapter.h"
#include "Zervikon/SchoolService/SomtodayFutures_p.h"

namespace zv {

namespace {

using namespace somtoday;
using Case = SomtodayTransferError::Case;
using Readiness = SomtodayPlan::Entry::Readiness;
using SomtodayText::characterCount;
using SomtodayText::comparisonForm;

// Both limits are inclusive: 500 rows or sources pass, 501 make prepare() fail with unknownPage.
constexpr qsizetype maxRows = 500;
constexpr qsizetype maxSources = 500;

SomtodayTransferError error(Case c) { return SomtodayTransferError(c); }

// One bad row rejects the whole page, so no plan is made from part of a list. The pupil identifier
// must hold 1 to 200 characters; a name or value may be empty but is limited to 200 and 20. A page
// without rows passes, and its mapped pupils then come out as missing.
bool pageIsUsable(const SomtodaySnapshot& snapshot)
{
    if (!snapshot.complete || !snapshot.context.isComplete() || snapshot.rows.size() > maxRows)
        return false;
    for (const SomtodayTargetRow& row : snapshot.rows)
        if (row.studentID.isEmpty() || characterCount(row.studentID) > 200 || characterCount(row.name) > 200
            || characterCount(row.currentValue) > 20)
            return false;
    return true;
}

// The error itself when it is the feature's own, else accessUnavailable.
SomtodayTransferError asTransferError(std::exception_ptr e)
{
    try {
        // A null pointer may not be rethrown, so it skips the throw and ends in the fallback
        // below, like a foreign exception.
        if (e)
            std::rethrow_exception(e);
    } catch (const SomtodayTransferError& own) {
        return own;
    } catch (...) {
    }
    return error(Case::accessUnavailable);
}

} // namespace

// State of one run, kept alive by the callbacks that hold it. It owns a copy of the plan, so the
// caller's plan may change or disappear meanwhile. The index next points into plan.entries and
// moves past a selected entry only after its read-back matched.
struct SomtodayTransfer::Run {
    SomtodayPlan plan;
    QSet<QUuid> selected;
    qsizetype next = 0;
    std::shared_ptr<QPromise<void>> promise;
};

SomtodayTransfer::SomtodayTransfer(SomtodayDOMAdapter* adapter, SomtodayFeatureAccess* access,
                                   std::function<QString()> currentSourceRevision, QObject* parent)
    : QObject(parent), adapter_(adapter), access_(access), currentSourceRevision_(std::move(currentSourceRevision))
{
}

// The checks run from the source to the page and the first failure decides. The matched row is
// returned once exactly one was found, even when the verdict is negative, so the plan can still
// show the page's name and value.
SomtodayTransfer::Match SomtodayTransfer::decideReadiness(const SomtodayGradeSource& source,
                                                          const QHash<QString, QList<SomtodayTargetRow>>& rows,
                                                          const QHash<QString, int>& targetCounts)
{
    if (!source.grade)
        return {Readiness::invalidGrade, std::nullopt};
    if (!source.mappingConfirmed || !source.targetStudentID)
        return {Readiness::requiresMapping, std::nullopt};
    // Two sources aimed at the same pupil are both ambiguous; neither wins by coming first,
    // because the second write would overwrite the first.
    if (targetCounts.value(*source.targetStudentID) != 1)
        return {Readiness::ambiguous, std::nullopt};
    const auto found = rows.constFind(*source.targetStudentID);
    if (found == rows.cend() || found->isEmpty())
        return {Readiness::missing, std::nullopt};
    if (found->size() > 1)
        return {Readiness::ambiguous, std::nullopt};
    const SomtodayTargetRow& row = found->first();
    // A name check on top of the identifier. The name verified when the mapping was made takes
    // precedence over the source's own name, so a pupil who is called something else in the app
    // can still match.
    if (comparisonForm(source.verifiedTargetName.value_or(source.name)) != comparisonForm(row.name))
        return {Readiness::requiresMapping, row};
    if (!row.writable)
        return {Readiness::readOnly, row};
    if (row.currentValue.trimmed().isEmpty())
        return {Readiness::ready, row};
    const auto pageGrade = SomtodayGrade::parse(row.currentValue);
    if (!pageGrade)
        return {Readiness::invalidGrade, row};
    // Compares numbers, not text: a page value of "7.5" and a new grade shown as "7,5" are both 75
    // tenths and count as equal.
    if (pageGrade->tenths() == source.grade->tenths())
        return {Readiness::equal, row};
    return {Readiness::existingDifferent, row};
}

// Checks access, takes a snapshot, then judges each source. Being busy or having unfinalized
// grades fails at once; later problems reject the promise. No page value is written here.
QFuture<SomtodayPlan> SomtodayTransfer::prepare(const QList<SomtodayGradeSource>& sources, bool gradesFinalized,
                                                const QDateTime& now)
{
    if (isRunning_)
        return failed<SomtodayPlan>(error(Case::busy));
    if (!gradesFinalized)
        return failed<SomtodayPlan>(error(Case::notFinalized));
    auto promise = startedPromise<SomtodayPlan>();
    QFuture<SomtodayPlan> result = promise->future();
    whenFinished(access_->requireFresh(now), this,
                 [this, promise, sources, now](std::optional<SomtodayAccessGrant> grant, std::exception_ptr e) {
        if (!grant) {
            reject(*promise, e);
            return;
        }
        whenFinished(adapter_->snapshot(), this,
                     [this, promise, sources, now](std::optional<SomtodaySnapshot> snapshot, std::exception_ptr e) {
            if (!snapshot) {
                reject(*promise, e);
                return;
            }
            if (!pageIsUsable(*snapshot) || sources.size() > maxSources) {
                reject(*promise, std::make_exception_ptr(error(Case::unknownPage)));
                return;
            }
            // A set drops duplicates, so a smaller size than the list reveals a repeated source
            // identifier. Identifiers must be unique because selection and row states are keyed by
            // them.
            QSet<QUuid> ids;
            for (const SomtodayGradeSource& s : sources)
                ids.insert(s.id);
            if (ids.size() != sources.size()) {
                reject(*promise, std::make_exception_ptr(error(Case::unknownPage)));
                return;
            }
            // Rows are collected in lists so that a pupil who appears twice on the page stays
            // visible as two rows. A plain map would silently keep the last one.
            QHash<QString, QList<SomtodayTargetRow>> rows;
            for (const SomtodayTargetRow& row : snapshot->rows)
                rows[row.studentID].append(row);
            QHash<QString, int> targetCounts;
            for (const SomtodayGradeSource& s : sources)
                if (s.targetStudentID)
                    ++targetCounts[*s.targetStudentID];
            SomtodayPlan plan;
            for (const SomtodayGradeSource& s : sources) {
                const Match match = decideReadiness(s, rows, targetCounts);
                SomtodayPlan::Entry entry;
                entry.id = s.id;
                entry.name = s.name;
                entry.targetStudentID = s.targetStudentID;
                entry.newGrade = s.grade;
                entry.readiness = match.readiness;
                if (match.row) {
                    entry.targetName = match.row->name;
                    entry.expectedValue = match.row->currentValue;
                }
                plan.entries.append(std::move(entry));
            }
            // Read only after the snapshot has arrived, and stored in the plan so that execute()
            // and each row can detect a later change in the grades. Without a revision there is
            // nothing to compare, so an empty one is refused.
            const QString revision = currentSourceRevision_ ? currentSourceRevision_() : QString();
            if (revision.isEmpty() || characterCount(revision) > 128) {
                reject(*promise, std::make_exception_ptr(error(Case::contextChanged)));
                return;
            }
            plan.id = QUuid::createUuid();
            plan.context = snapshot->context;
            plan.sourceRevision = revision;
            plan.createdAt = now;
            fulfil(*promise, std::move(plan));
        });
    });
    return result;
}

// Validates the confirmation, resets the run state and starts the first row. The returned future
// fails only for the refusals below.
QFuture<void> SomtodayTransfer::execute(const SomtodayPlan& plan, const SomtodayPlan::Confirmation& confirmation,
                                        const QDateTime& now)
{
    if (isRunning_)
        return failed<void>(error(Case::busy));
    if (consumedPlans_.contains(plan.id))
        return failed<void>(error(Case::staleConfirmation));
    const QByteArray digest = plan.digest();
    // The confirmation must belong to this exact plan content, by identifier and digest, and be at
    // most a minute old. Confirmed at 12:00:00.000, it is accepted up to 12:01:00.000 and refused
    // a millisecond later or when dated in the future. The selection must still be allowed and the
    // source revision unchanged.
    const bool fits = confirmation.planID == plan.id && confirmation.digest == digest && confirmation.confirmedAt <= now
                      && confirmation.confirmedAt.msecsTo(now) <= 60000 && plan.isSelectable(confirmation.selectedIDs)
                      && currentSourceRevision_ && currentSourceRevision_() == plan.sourceRevision;
    if (!fits)
        return failed<void>(error(Case::staleConfirmation));

    // All run state is replaced before changed() is emitted, so listeners do not see the previous
    // run's reason or rows. Clearing the cancel flag keeps an earlier stop request from ending
    // this run.
    isRunning_ = true;
    stopReason_.reset();
    stoppedOnRequest_ = false;
    cancellationRequested_ = false;
    // A plan is used up when its run starts, not when it succeeds. After a stop a new plan is
    // needed, because values on the page may no longer be those recorded in the old one.
    consumedPlans_.insert(plan.id);
    QHash<QUuid, RowState> states;
    for (const SomtodayPlan::Entry& e : plan.entries)
        states.insert(e.id, confirmation.selectedIDs.contains(e.id) ? RowState::planned : RowState::skipped);
    rowStates_ = std::move(states);
    Q_EMIT changed();

    auto run = std::make_shared<Run>(Run{plan, confirmation.selectedIDs, 0, startedPromise<void>()});
    QFuture<void> result = run->promise->future();
    runNext(run);
    return result;
}

// Unknown identifiers and unchanged states return early, so changed() is emitted only for a real
// change.
void SomtodayTransfer::setRow(const QUuid& id, RowState state)
{
    const auto it = rowStates_.find(id);
    if (it == rowStates_.end() || *it == state)
        return;
    *it = state;
    Q_EMIT changed();
}

// The single end of a run. Reason and flags are set before the signal, so listeners already see a
// finished run, and the promise is resolved last. It is fulfilled even after a problem; the
// details are in stopReason_ and the row states. Rows not reached stay planned.
void SomtodayTransfer::stop(std::shared_ptr<Run> run, std::optional<SomtodayTransferError> reason, bool onRequest)
{
    stopReason_ = reason;
    stoppedOnRequest_ = onRequest;
    isRunning_ = false;
    Q_EMIT changed();
    fulfil(*run->promise);
}

void SomtodayTransfer::runNext(std::shared_ptr<Run> run)
{
    // Skips unselected entries. With entries A, B, C and only C selected, next moves from 0 to 2.
    while (run->next < run->plan.entries.size() && !run->selected.contains(run->plan.entries[run->next].id))
        ++run->next;
    // Tested before the cancel flag, so a stop request made during the last row ends as a normal
    // completion without a reason.
    if (run->next >= run->plan.entries.size()) {
        stop(run, std::nullopt);
        return;
    }
    const SomtodayPlan::Entry entry = run->plan.entries[run->next];
    // A request seen here leaves the next row planned, since nothing has been tried for it yet.
    // The same request seen after the access check below marks the row failedBeforeWrite.
    if (cancellationRequested_) {
        stop(run, error(Case::contextChanged), true);
        return;
    }
    // Access is requested again for each row, so a permission that ends during a long run stops it
    // before the next write.
    whenFinished(access_->requireFresh(), this, [this, run, entry](std::optional<SomtodayAccessGrant> grant, std::exception_ptr e) {
        if (!grant) {
            setRow(entry.id, RowState::failedBeforeWrite);
            stop(run, asTransferError(e));
            return;
        }
        if (cancellationRequested_) {
            setRow(entry.id, RowState::failedBeforeWrite);
            stop(run, error(Case::contextChanged), true);
            return;
        }
        if (!currentSourceRevision_ || currentSourceRevision_() != run->plan.sourceRevision) {
            setRow(entry.id, RowState::failedBeforeWrite);
            stop(run, error(Case::contextChanged));
            return;
        }
        checkPage(run, entry);
    });
}

// Compares the page as it is now with what the plan recorded, just before writing. Any difference
// ends the run with the row marked failedBeforeWrite.
void SomtodayTransfer::checkPage(std::shared_ptr<Run> run, const SomtodayPlan::Entry& entry)
{
    whenFinished(adapter_->snapshot(), this, [this, run, entry](std::optional<SomtodaySnapshot> snapshot, std::exception_ptr e) {
        if (!snapshot) {
            setRow(entry.id, RowState::failedBeforeWrite);
            stop(run, asTransferError(e));
            return;
        }
        const auto pagePasses = [&] {
            if (!snapshot->complete || snapshot->context != run->plan.context || !entry.targetStudentID)
                return false;
            const SomtodayTargetRow* row = nullptr;
            for (const SomtodayTargetRow& r : snapshot->rows) {
                if (r.studentID != *entry.targetStudentID)
                    continue;
                // A second row with the same identifier fails the check, because there would be no
                // telling which one to write.
                if (row)
                    return false;
                row = &r;
            }
            // The value must match the recorded text exactly, not just as a grade: planned "7,5"
            // and found "7.5" stops the run.
            return row && entry.targetName && row->writable
                   && comparisonForm(row->name) == comparisonForm(*entry.targetName) && entry.expectedValue
                   && row->currentValue == *entry.expectedValue;
        };
        if (!pagePasses()) {
            setRow(entry.id, RowState::failedBeforeWrite);
            stop(run, error(Case::contextChanged));
            return;
        }
        write(run, entry);
    });
}

void SomtodayTransfer::write(std::shared_ptr<Run> run, const SomtodayPlan::Entry& entry)
{
    // Set before the adapter is called. From here on a failure can no longer be reported as
    // failedBeforeWrite, because the page may already have changed.
    setRow(entry.id, RowState::writeStarted);
    whenFinishedVoid(adapter_->writeConfirmed(entry, run->plan.context), this, [this, run, entry](std::exception_ptr e) {
        if (e) {
            setRow(entry.id, RowState::unknownOutcome);
            stop(run, error(Case::contextChanged));
            return;
        }
        whenFinished(adapter_->awaitSaveAndReadBack(entry, run->plan.context), this,
                     [this, run, entry](std::optional<SomtodayReadBack> readBack, std::exception_ptr) {
            // Success needs a confirmed read-back that carries a grade equal in tenths to the new
            // one. A confirmed read-back with another grade falls through to unknownOutcome.
            if (readBack && readBack->kind == SomtodayReadBack::Case::confirmed && entry.newGrade && readBack->grade
                && readBack->grade->tenths() == entry.newGrade->tenths()) {
                setRow(entry.id, RowState::saveAcknowledged);
                setRow(entry.id, RowState::readBackConfirmed);
                // The index advances only here, so the next row starts after this one has been
                // proven.
                ++run->next;
                runNext(run);
                return;
            }
            // Only an explicit answer that nothing was saved gives confirmedNotSaved; a failed
            // read-back leaves the outcome unknown.
            const bool notSaved = readBack && readBack->kind == SomtodayReadBack::Case::confirmedNotSaved;
            setRow(entry.id, notSaved ? RowState::confirmedNotSaved : RowState::unknownOutcome);
            stop(run, error(Case::contextChanged));
        });
    });
}

// Only sets a flag, which is tested between rows and after the access check. A row already past
// that point is still written and read back, so it does not end in doubt because of the request.
void SomtodayTransfer::cancelAfterCurrentReadBack() { cancellationRequested_ = true; }

// Requests the same stop and closes the adapter at once, without waiting for the current row. The
// returned future is the adapter's, not the run's.
QFuture<void> SomtodayTransfer::close()
{
    cancellationRequested_ = true;
    return adapter_->close();
}

} // namespace zv
