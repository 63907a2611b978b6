/*
 * Sends an approved batch one sub-request at a time and records an outcome per answer or, for
 * linking, per source page. The start step validates everything, stores a job and queues the first
 * step; each step checks the item against the current project and hands the network part to the
 * work pool. The reply returns through the application's event loop, is passed to the document
 * callbacks, and moves the run to its next item. Job list, run index and callbacks belong to the
 * UI thread, while the pool works on captured copies. A cancellation or a stopping error ends the
 * run early.
 */
#include "Zervikon/CloudRun/CloudBatchRunner.h"

#include "Platform/Json/JsonReader.h"
#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudReview/CloudAssessmentResults.h"
#include "Zervikon/CloudRun/CloudBatchPreparation.h"
#include "Zervikon/CloudReview/CloudBatchProposalCommands.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/CloudRun/LinkingRecognitionManifest.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <array>
#include <stop_token>
#include <variant>

namespace zv {

namespace {

// Indexed by the numeric value of Status, in both directions. Adding or reordering an enumerator
// means changing this list in the same way, or stored names turn into other statuses.
constexpr std::array<const char*, 6> statusNames{"running", "completed", "reviewRequired", "partial", "failed",
                                                 "cancelled"};

QString cloudbatchName() { return QCoreApplication::translate("CloudBatchRunner", "Cloudbatch"); }

// The sentence an outcome shows for an error.
QString describe(const std::exception_ptr& error)
{
    // The error must not be null, since rethrowing a null pointer is undefined. The specific
    // handlers stand before std::exception, which would otherwise catch first any of these types
    // derived from it.
    try {
        std::rethrow_exception(error);
    } catch (const CloudAssessmentError& e) {
        return e.description();
    } catch (const OnlineMaintenanceNotice& e) {
        return e.errorDescription();
    } catch (const CloudAssessmentPayload::PreparationError& e) {
        return e.errorDescription();
    } catch (const LinkingRecognitionContract::Invalid&) {
        // A reply that breaks the linking contract or cannot be decoded is shown as an invalid
        // response, without the technical detail of the parser.
        return CloudAssessmentError::invalidResponse().description();
    } catch (const json::DecodeError&) {
        return CloudAssessmentError::invalidResponse().description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return CloudAssessmentError::invalidResponse().description();
    }
}

// Errors after which no further sub-request of the job is sent.
bool stopsTheJob(const std::exception_ptr& error)
{
    using Case = CloudAssessmentError::Case;
    try {
        std::rethrow_exception(error);
    } catch (const OnlineMaintenanceNotice&) {
        return true;
    } catch (const CloudAssessmentError& e) {
        const Case c = e.errorCase();
        // Any other case costs just the current item, and the run goes on with the next one.
        return c == Case::insufficientQuota || c == Case::unauthorized || c == Case::unavailable || c == Case::busy;
    } catch (...) {
        return false;
    }
}

// Kept apart from the other errors because a cancellation writes no failed outcome: failItem ends
// the job at once.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The status of one source of a linking reply.
CloudBatchRunner::Status linkingStatus(LinkingRecognitionContract::Status status)
{
    using Reply = LinkingRecognitionContract::Status;
    switch (status) {
    case Reply::completed:
    // A completed source still ends as reviewRequired, because its result is staged as a proposal.
    case Reply::needsReview: return CloudBatchRunner::Status::reviewRequired;
    case Reply::excluded:
    case Reply::cancelled: return CloudBatchRunner::Status::cancelled;
    case Reply::failed: return CloudBatchRunner::Status::failed;
    }
    // Reached for a value outside the enumerators; such a source counts as failed.
    return CloudBatchRunner::Status::failed;
}

} // namespace

// One running job: its own copies of everything it was started with, the approved linking
// bodies, and the stop of its background work.
struct CloudBatchRunner::Run {
    // The manifest and the approved body stay together, because validation before the post and
    // decoding of the reply both need the manifest that produced the body.
    struct ApprovedRequest {
        LinkingRecognitionManifest manifest;
        LinkingRecognitionManifest::Approved approved;
    };
    QUuid jobID;
    CloudAssessmentRun::Mode mode = CloudAssessmentRun::Mode::grading;
    // The project the items were prepared from. It stays fixed during the run and is the side
    // against which each current project is compared.
    Project snapshot;
    QList<CloudBatchPreparedItem> items;
    CloudAssessmentClient client;
    Callbacks callbacks;
    // Keyed by item id and filled completely in start; empty for the grading modes. The shared
    // pointers let a pool task keep its request alive.
    QHash<QUuid, std::shared_ptr<const ApprovedRequest>> linking;
    std::stop_source stop;
    // Index of the item being handled. It moves on in receive or failItem, after the item's
    // outcome is recorded, so both can still find the item through it.
    qsizetype next = 0;
};

// What the network part of one sub-request brings back.
struct CloudBatchRunner::Reply {
    // The empty alternative remains when sending threw. In receive the error is then handled
    // first, and an empty value without an error is rejected as an invalid response.
    std::variant<std::monostate, CloudAssessmentResponse, CloudLinkingBatchReply> value;
};

QString CloudBatchRunner::rawValue(Status status) { return QString::fromLatin1(statusNames[size_t(status)]); }

std::optional<CloudBatchRunner::Status> CloudBatchRunner::statusFromRaw(const QString& raw)
{
    // The match is exact and case-sensitive; an unknown name gives no value, not a default status.
    for (size_t i = 0; i < statusNames.size(); ++i)
        if (raw == QLatin1String(statusNames[i]))
            return Status(i);
    return std::nullopt;
}

QString CloudBatchRunner::title(Status status)
{
    switch (status) {
    case Status::running: return QStringLiteral("Bezig");
    case Status::completed: return QStringLiteral("Voltooid");
    case Status::reviewRequired: return QStringLiteral("Controle vereist");
    case Status::partial: return QStringLiteral("Gedeeltelijk verwerkt");
    case Status::failed: return QStringLiteral("Mislukt");
    case Status::cancelled: return QStringLiteral("Gestopt");
    }
    return {};
}

QString CloudBatchRunner::symbol(Status status)
{
    switch (status) {
    case Status::running: return QStringLiteral("clock");
    case Status::completed: return QStringLiteral("checkmark.circle");
    case Status::reviewRequired: return QStringLiteral("eye");
    case Status::partial:
    case Status::failed: return QStringLiteral("exclamationmark.circle");
    case Status::cancelled: return QStringLiteral("stop.circle");
    }
    return {};
}

CloudBatchRunner::CloudBatchRunner(QObject* parent) : QObject(parent) {}
CloudBatchRunner::~CloudBatchRunner() = default;

CloudBatchRunner& CloudBatchRunner::shared()
{
    // Created on first use and never deleted, so no destructor runs during static teardown, when
    // the Qt application may already be gone.
    static CloudBatchRunner* runner = new CloudBatchRunner();
    return *runner;
}

const CloudBatchRunner::Job* CloudBatchRunner::job(const QUuid& id) const
{
    for (const Job& j : jobs_)
        if (j.id == id)
            return &j;
    return nullptr;
}

CloudBatchRunner::Callbacks CloudBatchRunner::documentCallbacks(Project snapshot, std::function<Project()> read,
                                                                 std::function<void(const Project&)> write)
{
    using Prepared = CloudAssessmentPayload::Prepared;
    // One immutable snapshot is shared by the callbacks below, so they do not each hold a project
    // of their own.
    const auto shared = std::make_shared<const Project>(std::move(snapshot));
    Callbacks cb;
    cb.currentProject = read;
    cb.link = [shared, read, write](const QList<CloudAssessmentResponse::Region>& regions, const Prepared& prepared) {
        // Each callback reads the project as it is now, changes that copy and writes it back
        // within one call. Writing back the snapshot instead would undo edits made while the
        // request was under way.
        Project copy = read();
        const int count = CloudAssessmentResults::proposeLinks(regions, prepared, *shared, copy);
        // Without any proposed link the document is not written, so nothing changes there.
        if (count > 0)
            write(copy);
        return count;
    };
    cb.proposal = [shared, read, write](const CloudGradingDraft& draft, const Prepared& prepared) {
        Project copy = read();
        CloudBatchProposalCommands::store(draft, prepared, *shared, copy);
        write(copy);
    };
    cb.review = [shared, read, write](const CloudAssessmentResponse::Review& review,
                                      const std::optional<CloudAssessmentResponse::Assessment>& assessment,
                                      const Prepared& prepared, const QUuid& studentID, const Question& question) {
        Project copy = read();
        CloudAssessmentResults::storeReview(review, assessment, prepared, studentID, question, *shared, copy);
        write(copy);
    };
    cb.linkingProposal = [shared, read, write](const QList<LinkingRecognitionManifest::LocalProposal>& proposals) {
        Project copy = read();
        if (CloudLinkingProposalCommands::stage(proposals, *shared, copy) > 0)
            write(copy);
    };
    return cb;
}

// The pointer leads into jobs_ and holds until that list changes; callers look it up again by id
// and do not keep it.
CloudBatchRunner::Job* CloudBatchRunner::findJob(const QUuid& id)
{
    for (Job& j : jobs_)
        if (j.id == id)
            return &j;
    return nullptr;
}

QUuid CloudBatchRunner::start(CloudAssessmentRun::Mode mode, const Project& snapshot,
                              const CloudBatchPreparation& preparation, const QString& approvedDigest,
                              const CloudAssessmentClient& client,
                              const std::optional<CloudLinkingBatchCapabilities>& linkingCapabilities,
                              Callbacks callbacks)
{
    const auto changed = [] { return CloudAssessmentError::projectChanged(); };
    // The approval is bound to the digest, so a batch that differs from the approved one in a
    // single item or in item order is refused before anything is stored.
    if (preparation.items().isEmpty() || preparation.digest() != approvedDigest || !callbacks.currentProject)
        throw changed();
    // All items are tested before the job exists. A throw from here or from the linking checks
    // leaves jobs_ and tasks_ as they were.
    for (const CloudBatchPreparedItem& item : preparation.items())
        if (!CloudBatchPreparation::stillCurrent(item, snapshot, callbacks.currentProject()))
            throw changed();

    auto run = std::make_shared<Run>();
    const bool linking = mode == CloudAssessmentRun::Mode::linking;
    qint64 images = 0;
    if (linking) {
        if (!linkingCapabilities || !linkingCapabilities->supportsLinking() || !callbacks.linkingProposal)
            throw changed();
        const auto& limits = linkingCapabilities->linkingRecognitionBatch;
        for (const CloudBatchPreparedItem& item : preparation.items()) {
            // Each item gets a manifest of its own, as a batch of one without exclusions, because
            // each is posted as a separate sub-request.
            LinkingRecognitionManifest manifest(CloudBatchPreparation({item}, {}), snapshot);
            LinkingRecognitionManifest::Approved approved = manifest.approve(true, callbacks.currentProject());
            // Checked on the finished body, whose size is known only after approval. One item over
            // either limit refuses the whole batch; a value equal to the limit passes.
            if (manifest.imageCount() > limits.maxImages || approved.data.size() > limits.maxBodyBytes)
                throw CloudAssessmentPayload::PreparationError(CloudAssessmentPayload::PreparationError::Case::limitExceeded);
            run->linking.insert(item.id, std::make_shared<const Run::ApprovedRequest>(
                                             Run::ApprovedRequest{std::move(manifest), std::move(approved)}));
        }
        for (const auto& request : std::as_const(run->linking))
            images += request->manifest.imageCount();
    }

    run->jobID = QUuid::createUuid();
    run->mode = mode;
    run->snapshot = snapshot;
    run->items = preparation.items();
    run->client = client;
    run->callbacks = std::move(callbacks);

    Job job;
    job.id = run->jobID;
    job.mode = mode;
    job.approvalDigest = approvedDigest;
    job.approvedAt = QDateTime::currentDateTimeUtc();
    // Linking counts source images, the other modes count items: two linking sub-requests of 20
    // and 5 images give a total of 25 with a requestCount of 2. The total must match the unit of
    // the outcomes, or finalStatus and the progress go wrong.
    job.total = linking ? images : preparation.items().size();
    job.requestCount = preparation.items().size();
    job.excludedCount = preparation.exclusions().size();
    appendJob(std::move(job));
    updateActivity(run->jobID, cloudbatchName());
    // Stored before the first step is queued, so a cancel that arrives in between finds the run
    // and advance sees the stop.
    tasks_.insert(run->jobID, run);

    // The first sub-request leaves after `start` has returned.
    QMetaObject::invokeMethod(this, [this, run] { advance(run); }, Qt::QueuedConnection);
    return run->jobID;
}

void CloudBatchRunner::cancel(const QUuid& id)
{
    // This just raises the stop. The job gets its cancelled status later, when advance, the
    // pending request or receive notices it. An unknown or finished id has no entry and does
    // nothing.
    if (const auto it = tasks_.constFind(id); it != tasks_.constEnd())
        (*it)->stop.request_stop();
}

void CloudBatchRunner::appendJob(Job job)
{
    jobs_.append(std::move(job));
    Q_EMIT jobsChanged();
}

void CloudBatchRunner::appendOutcome(const Outcome& outcome, const QUuid& jobID)
{
    Job* job = findJob(jobID);
    if (!job)
        return;
    // The first outcome for an id wins. A repeated one would raise the count and push progress
    // beyond the total.
    for (const Outcome& o : job->outcomes)
        if (o.id == outcome.id)
            return;
    job->outcomes.append(outcome);
    Q_EMIT jobsChanged();
    updateActivity(jobID, cloudbatchName());
}

void CloudBatchRunner::updateActivity(const QUuid& jobID, const QString& projectName)
{
    const Job* j = job(jobID);
    if (!j || !taskCentre_)
        return;
    // With 3 outcomes out of 12 the fraction is 0.25. The lower bound of 1 prevents a division by
    // zero for an empty total.
    const double fraction = double(j->outcomes.size()) / double(std::max<qint64>(j->total, 1));
    // The task centre keeps the cancel action, which may outlive the runner; the guarded pointer
    // then turns it into a no-op.
    QPointer<CloudBatchRunner> runner(this);
    taskCentre_->update(jobID, projectName, modeProgress(*j), fraction, [runner, jobID] {
        if (runner)
            runner->cancel(jobID);
    });
}

void CloudBatchRunner::setActiveRequest(const QUuid& jobID, qint64 number)
{
    if (Job* job = findJob(jobID)) {
        job->activeRequest = number;
        Q_EMIT jobsChanged();
    }
}

// Steps through the items on the UI thread; the network part of each runs on the work pool.
void CloudBatchRunner::advance(const std::shared_ptr<Run>& run)
{
    // Tested before the stop, so a run with no items left counts as run through, even if a stop is
    // requested at that moment.
    if (run->next >= run->items.size()) {
        finish(run, End::ranThrough);
        return;
    }
    if (run->stop.stop_requested()) {
        finish(run, End::cancelled);
        return;
    }
    const CloudBatchPreparedItem& item = run->items[run->next];
    // Shown to the user from 1, while the index starts at 0.
    setActiveRequest(run->jobID, run->next + 1);
    updateActivity(run->jobID, cloudbatchName());

    std::function<Reply()> send;
    try {
        // First of two checks per item. It avoids queuing work for an item that the project has
        // already moved away from.
        if (!CloudBatchPreparation::stillCurrent(item, run->snapshot, run->callbacks.currentProject()))
            throw CloudAssessmentError::projectChanged();
        const qint64 reservation = CloudBatchRunner::reservation(run->mode, item.prepared.previewPages().size());
        // The token shares its state with the run's stop source, so a cancel on the UI thread
        // reaches the request on the pool thread.
        const std::stop_token stop = run->stop.get_token();
        const CloudAssessmentClient client = run->client;
        // The checks right before the post; the client runs them on the UI thread.
        const Project snapshot = run->snapshot;
        const std::function<Project()> currentProject = run->callbacks.currentProject;
        // A copy for the closures, which run later on other threads and should not reach into the
        // run's list.
        const CloudBatchPreparedItem sent = item;
        if (item.isLinking()) {
            const std::shared_ptr<const Run::ApprovedRequest> request = run->linking.value(item.id);
            if (!request || !run->callbacks.linkingProposal)
                throw CloudAssessmentError::invalidResponse();
            request->manifest.validate(request->approved, currentProject());
            send = [=]() -> Reply {
                // The quota is asked anew for each sub-request, since earlier ones may have used
                // it up. A shortage is thrown here, reaches failItem through receive and stops the
                // job.
                if (!client.quota(false, stop).permits(reservation))
                    throw CloudAssessmentError(CloudAssessmentError::Case::insufficientQuota);
                return Reply{client.submitLinkingBatch(
                    request->approved.data, request->manifest.jobRef(), request->manifest.isSyntheticFixture(),
                    [=] {
                        // The project can change while the task waits for a pool thread or for the
                        // quota, so item and approved body are both checked again at the last
                        // moment.
                        if (!CloudBatchPreparation::stillCurrent(sent, snapshot, currentProject()))
                            throw CloudAssessmentError::projectChanged();
                        request->manifest.validate(request->approved, currentProject());
                    },
                    stop)};
            };
        } else {
            send = [=]() -> Reply {
                if (!client.quota(false, stop).permits(reservation))
                    throw CloudAssessmentError(CloudAssessmentError::Case::insufficientQuota);
                return Reply{client.submit(
                    sent.prepared, true,
                    [=] {
                        if (!CloudBatchPreparation::stillCurrent(sent, snapshot, currentProject()))
                            throw CloudAssessmentError::projectChanged();
                    },
                    stop)};
            };
        }
    } catch (...) {
        // Nothing was sent for this item. Its failure is recorded directly, and failItem decides
        // whether the run continues.
        failItem(run, std::current_exception());
        return;
    }

    QPointer<CloudBatchRunner> runner(this);
    WorkPool::shared().start([runner, run, send = std::move(send)] {
        Reply reply;
        std::exception_ptr error;
        try {
            reply = send();
        } catch (...) {
            // An exception must not leave the pool task, so it travels to the UI thread as a value
            // and is handled there.
            error = std::current_exception();
        }
        // Posted to the application object, which lives on the main thread, not to the runner,
        // which may be gone. The pointer is tested on arrival, where the runner cannot be
        // destroyed at the same time.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [runner, run, reply = std::move(reply), error] {
                if (runner)
                    runner->receive(run, reply, error);
            },
            Qt::QueuedConnection);
    });
}

void CloudBatchRunner::receive(const std::shared_ptr<Run>& run, const Reply& reply, std::exception_ptr error)
{
    // A reply that arrives after a cancel is dropped even if it succeeded, so nothing is written
    // to the project after the user stopped the job.
    if (!error && run->stop.stop_requested())
        error = std::make_exception_ptr(CancellationError());
    if (error) {
        failItem(run, error);
        return;
    }
    const CloudBatchPreparedItem& item = run->items[run->next];
    try {
        if (const auto* response = std::get_if<CloudAssessmentResponse>(&reply.value)) {
            const CloudBatchPreparedItem::Grading* target = item.grading();
            if (!target)
                throw CloudAssessmentError::invalidResponse();
            // A second-corrector item needs a review in the reply and passes the assessment along
            // if there is one; a grading item needs the assessment itself.
            if (target->secondCorrector) {
                if (!response->review || !run->callbacks.review)
                    throw CloudAssessmentError::invalidResponse();
                run->callbacks.review(*response->review, response->assessment, item.prepared, target->studentID,
                                      target->question);
            } else {
                if (!response->assessment || !run->callbacks.proposal)
                    throw CloudAssessmentError::invalidResponse();
                const CloudGradingDraft draft = CloudAssessmentResults::gradingDraft(
                    *response->assessment, item.prepared, target->studentID, target->question);
                run->callbacks.proposal(draft, item.prepared);
            }
        } else if (const auto* linking = std::get_if<CloudLinkingBatchReply>(&reply.value)) {
            const std::shared_ptr<const Run::ApprovedRequest> request = run->linking.value(item.id);
            if (!request)
                throw CloudAssessmentError::invalidResponse();
            // Outcomes and proposals are both decoded before the callback runs, so a malformed
            // reply fails the item while the project is still untouched.
            const QList<LinkingRecognitionManifest::LocalOutcome> outcomes =
                request->manifest.outcomes(linking->proposalData);
            const QList<LinkingRecognitionManifest::LocalProposal> proposals =
                request->manifest.proposals(linking->proposalData);
            // Staged before the outcomes are added: if staging throws, no source has been reported
            // as ready and failItem can mark them all as failed.
            run->callbacks.linkingProposal(proposals);
            for (const LinkingRecognitionManifest::LocalOutcome& outcome : outcomes)
                appendOutcome(Outcome{outcome.id, sourceTitle(outcome.source, run->snapshot), linkingStatus(outcome.status),
                                      outcome.errorCode},
                              run->jobID);
        } else {
            throw CloudAssessmentError::invalidResponse();
        }
        // Linking has already added one outcome per source above; an extra one for the item would
        // break the count against the total.
        if (run->mode != CloudAssessmentRun::Mode::linking)
            appendOutcome(Outcome{item.id, item.localTitle, Status::reviewRequired, std::nullopt}, run->jobID);
    } catch (...) {
        failItem(run, std::current_exception());
        return;
    }
    ++run->next;
    advance(run);
}

void CloudBatchRunner::failItem(const std::shared_ptr<Run>& run, const std::exception_ptr& error)
{
    if (isCancellation(error)) {
        finish(run, End::cancelled);
        return;
    }
    const CloudBatchPreparedItem& item = run->items[run->next];
    const QString message = describe(error);
    if (run->mode == CloudAssessmentRun::Mode::linking) {
        // A failed linking request fails for each of its images, to stay in the unit of the job's
        // total: a request of 20 pages adds 20 failed outcomes.
        for (const CloudAssessmentPayload::Image& image : item.prepared.previewPages()) {
            const auto location = item.prepared.localLocation(image.id);
            appendOutcome(Outcome{image.id, location ? sourceTitle(location->source, run->snapshot) : item.localTitle,
                                  Status::failed, message},
                          run->jobID);
        }
    } else {
        appendOutcome(Outcome{item.id, item.localTitle, Status::failed, message}, run->jobID);
    }
    if (stopsTheJob(error)) {
        // Items not yet sent get no outcome, so the job ends with fewer outcomes than its total.
        finish(run, End::interrupted);
        return;
    }
    ++run->next;
    advance(run);
}

CloudBatchRunner::Status CloudBatchRunner::finalStatus(const Job& job, End end)
{
    if (end == End::cancelled)
        return Status::cancelled;
    const qint64 successes = std::count_if(job.outcomes.cbegin(), job.outcomes.cend(), [](const Outcome& o) {
        return o.status == Status::completed || o.status == Status::reviewRequired || o.status == Status::partial;
    });
    // With a total of 5, five successes give reviewRequired, or partial when the batch had
    // exclusions. Three successes give partial and none gives failed.
    if (end == End::ranThrough && successes == job.total)
        return job.excludedCount >= 1 ? Status::partial : Status::reviewRequired;
    // Also when a stopping error came before anything succeeded: nothing done is no partial result.
    return successes == 0 ? Status::failed : Status::partial;
}

void CloudBatchRunner::finish(const std::shared_ptr<Run>& run, End end)
{
    Job* job = findJob(run->jobID);
    // The run is released even when its job is no longer listed, so tasks_ keeps no leftover
    // entry.
    if (!job) {
        tasks_.remove(run->jobID);
        return;
    }
    job->status = finalStatus(*job, end);
    // Copied before the signal, because a connected slot may change jobs_ and leave the pointer
    // invalid.
    const Status status = job->status;
    Q_EMIT jobsChanged();
    tasks_.remove(run->jobID);
    if (taskCentre_)
        taskCentre_->complete(run->jobID, status);
    trimHistory();
}

void CloudBatchRunner::trimHistory()
{
    qsizetype finished = std::count_if(jobs_.cbegin(), jobs_.cend(), [](const Job& j) { return j.isFinished(); });
    if (finished <= keptFinishedJobs)
        return;
    // New jobs are appended, so walking from the front removes the oldest finished ones first.
    // Running jobs are passed over and do not count towards the limit.
    for (auto it = jobs_.begin(); it != jobs_.end() && finished > keptFinishedJobs;) {
        if (it->isFinished()) {
            it = jobs_.erase(it);
            --finished;
        } else {
            ++it;
        }
    }
    Q_EMIT jobsChanged();
}

QString CloudBatchRunner::sourceTitle(const CloudAssessmentPayload::Source& source, const Project& project)
{
    using Kind = CloudAssessmentPayload::Source::Kind;
    QString title;
    qint64 number = source.pageIndex + 1;
    switch (source.kind) {
    case Kind::student:
        title = QStringLiteral("Leerlingwerk");
        // The first student in list order that owns the page gives the name; a page without an
        // owner keeps the general title.
        for (const Student& s : project.students) {
            if (s.pages.contains(source.page)) {
                title = s.name;
                break;
            }
        }
        // Student work takes its number from the page reference, the other kinds from the source
        // itself. Both indices start at 0, so index 0 of the exam reads "Toets · Pagina 1".
        number = source.page.pageIndex + 1;
        break;
    case Kind::exam: title = QStringLiteral("Toets"); break;
    case Kind::solution: title = QStringLiteral("Correctiemodel"); break;
    }
    return title + QStringLiteral(" · ") + QStringLiteral("Pagina") + QLatin1Char(' ') + QString::number(number);
}

QString CloudBatchRunner::modeProgress(const Job& job)
{
    // Failed outcomes count as processed too, so the text shows how far the job is, not how much
    // succeeded.
    const qint64 done = job.outcomes.size();
    if (job.mode == CloudAssessmentRun::Mode::linking)
        return QStringLiteral("%1 van %2 bronpagina’s verwerkt").arg(done).arg(job.total) + QStringLiteral(" · ") +
               QStringLiteral("Deelverzoek %1 van %2").arg(job.activeRequest).arg(job.requestCount);
    return QStringLiteral("%1 van %2 verwerkt").arg(done).arg(job.total);
}

qint64 CloudBatchRunner::reservation(CloudAssessmentRun::Mode mode, qint64 images)
{
    const qint64 base = mode == CloudAssessmentRun::Mode::linking ? CloudLinkingBatchCapabilities::linkingReservationBase
                                                                   : CloudLinkingBatchCapabilities::assessmentReservationBase;
    // Grows linearly with the images on top of a base per sub-request, so splitting the same pages
    // over two requests reserves the base twice.
    return base + CloudLinkingBatchCapabilities::reservationPerImage * images;
}

} // namespace zv
