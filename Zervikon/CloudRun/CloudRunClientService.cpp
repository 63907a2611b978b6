/*
 * Adapts the blocking cloud client to the service that a cloud sheet talks to. A prepared request
 * and its reply carry the full payload and response behind untyped shared pointers, which the
 * later calls cast back to their real types. Control runs from prepare through submit to the
 * result methods, which hand the response and the project to CloudAssessmentResults. Calls that
 * reach the client's server functions run on the work pool and answer on the UI thread, while
 * preparing and storing results run on the caller's thread. One stop source covers all the work a
 * service has started.
 */
#include "Zervikon/CloudRun/CloudRunClientService.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/Cloud/CloudRequestPreparation.h"
#include "Zervikon/CloudReview/CloudAssessmentResults.h"
#include "Zervikon/CloudRun/CloudBatchPreparation.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zv::CloudRun {

namespace {

using Payload = CloudAssessmentPayload::Prepared;

// The sentence a failure shows; none for a cancellation.
std::optional<QString> failureText(const std::exception_ptr& error)
{
    // Rethrowing is the way to find the type behind an exception_ptr. An empty optional stands for
    // a cancellation and must stay distinct from an empty text, because offUiThread uses it to
    // decide whether to answer at all.
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const Failure& f) {
        return f.description();
    } catch (const CloudAssessmentError& e) {
        return e.description();
    } catch (const CloudAssessmentPayload::PreparationError& e) {
        return e.errorDescription();
    } catch (const OnlineMaintenanceNotice& n) {
        return n.errorDescription();
    } catch (...) {
        // An error of an unknown type shows the general "unavailable" sentence, so its own text
        // never reaches the user.
        return CloudAssessmentError(CloudAssessmentError::Case::unavailable).description();
    }
}

// Runs `work` on the work pool and hands its outcome to `done` on the UI thread; a cancelled
// exchange answers nothing.
template <class T>
void offUiThread(std::function<T()> work, std::function<void(Outcome<T>)> done)
{
    // The application object stands in for the UI thread as the receiver. The QPointer turns null
    // once that object is destroyed, which lets work that ends late notice it.
    QObject* home = QCoreApplication::instance();
    (void)QtConcurrent::run([work = std::move(work), done = std::move(done), home = QPointer<QObject>(home)] {
        Outcome<T> outcome;
        bool cancelled = false;
        // The future of this run is discarded, so an exception leaving the lambda would be lost;
        // it is turned into the outcome's error instead.
        try {
            outcome.value = work();
        } catch (...) {
            const std::optional<QString> text = failureText(std::current_exception());
            cancelled = !text;
            outcome.error = text.value_or(QString());
        }
        // After a cancellation `done` is never called, so a caller must not rely on it to release
        // something or to end a waiting state.
        if (cancelled || !home)
            return;
        // The queued call copies `done` and the outcome, as the worker's own variables are gone by
        // the time the UI thread runs it.
        QMetaObject::invokeMethod(home, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

Role imageRole(CloudAssessmentPayload::Role role)
{
    switch (role) {
    case CloudAssessmentPayload::Role::work: return Role::work;
    case CloudAssessmentPayload::Role::exam: return Role::exam;
    case CloudAssessmentPayload::Role::solution: return Role::solution;
    }
    // Reached just for a value outside the enum; the cases above have already returned.
    return Role::work;
}

CloudAssessmentPayload::Kind payloadKind(Kind kind)
{
    switch (kind) {
    case Kind::linkQuestions: return CloudAssessmentPayload::Kind::linkQuestions;
    case Kind::gradeQuestion: return CloudAssessmentPayload::Kind::gradeQuestion;
    case Kind::reviewQuestion: return CloudAssessmentPayload::Kind::reviewQuestion;
    }
    return CloudAssessmentPayload::Kind::linkQuestions;
}

Quota sheetQuota(const CloudAssessmentResponse::Quota& q) { return Quota{q.limit, q.remaining, q.unlimited}; }

// The regions of a linking reply on their pages, for the sheet's count and preview.
QList<LinkingRecognitionManifest::LocalProposal> localRegions(const CloudAssessmentResponse& response,
                                                              const Payload& payload)
{
    QList<LinkingRecognitionManifest::LocalProposal> regions;
    // The regions must be present; sheetReply checks this before calling.
    for (const CloudAssessmentResponse::Region& r : *response.regions) {
        const auto location = payload.localLocation(r.pageID);
        const auto bounds = location ? location->originalBounds(QRectF(r.bounds.x, r.bounds.y, r.bounds.width,
                                                                       r.bounds.height))
                                     : std::nullopt;
        // A region on a page the payload doesn't know, or whose bounds can't be mapped back to the
        // original page, is left out. The sheet's count can therefore be lower than the reply's: 5
        // regions with 1 unknown page show as 4.
        if (!location || !bounds)
            continue;
        LinkingRecognitionManifest::LocalProposal proposal;
        proposal.source = location->source;
        proposal.bounds = *bounds;
        proposal.questionNumber = payload.localQuestionNumber(r.questionNumber);
        regions.append(proposal);
    }
    return regions;
}

Reply sheetReply(std::shared_ptr<const CloudAssessmentResponse> response, const Payload& payload)
{
    Reply reply;
    reply.usage = Usage{response->usage.inputTokens, response->usage.outputTokens};
    reply.quota = sheetQuota(response->quota);
    if (response->regions)
        reply.regions = localRegions(*response, payload);
    // This shared pointer points at the assessment but owns the whole response, so the assessment
    // stays valid for as long as the pointer is held, without a copy.
    if (response->assessment)
        reply.assessment = std::shared_ptr<const void>(response, &*response->assessment);
    // A review status other than confirmed is shown as needing review; a reply without a review
    // leaves the field as it was.
    if (response->review)
        reply.review = response->review->status == CloudAssessmentResponse::Review::Status::confirmed
                           ? ReviewStatus::confirmed
                           : ReviewStatus::needsReview;
    // The response is moved last because the lines above still read it.
    reply.response = std::move(response);
    return reply;
}

// Gives back the payload that sheetRequest stored. The cast isn't checked at run time, so
// `request` must hold exactly that type. The reference lives as long as some owner keeps the
// request, so don't call this on a temporary Prepared and keep the result.
const Payload& payloadOf(const Prepared& prepared)
{
    if (!prepared.request)
        throw CloudAssessmentError::invalidResponse();
    return *std::static_pointer_cast<const Payload>(prepared.request);
}

// The counterpart of payloadOf for replies, with the same rules: the pointer must come from
// sheetReply, and the reference lasts as long as the response is owned.
const CloudAssessmentResponse& responseOf(const Reply& reply)
{
    if (!reply.response)
        throw CloudAssessmentError::invalidResponse();
    return *std::static_pointer_cast<const CloudAssessmentResponse>(reply.response);
}


// Work sent to the pool captures its own share of the client and a stop token, never `this`, so
// the service may be destroyed while a call is still running.
class ClientService final : public Service {
public:
    explicit ClientService(std::shared_ptr<const CloudAssessmentClient> client) : client_(std::move(client)) {}
    // Asks running calls to stop without waiting for them. Those that end as cancelled then answer
    // nothing.
    ~ClientService() override { stop_.request_stop(); }

    bool isLocalTest() const override { return client_->isLocalTest; }
    bool isSyntheticPilot() const override { return client_->isSyntheticPilot(); }

    Prepared prepare(const Project& project, const CloudAssessmentRun::Target& target, GradingMethod method) override
    {
        // Preparing runs on the caller's thread. A PreparationError becomes a Failure with the
        // same text; other exceptions, a cancellation among them, pass on unchanged.
        try {
            return sheetRequest(CloudAssessmentPayload::prepare(project, target.scope(method), stop_.get_token()));
        } catch (const CloudAssessmentPayload::PreparationError& e) {
            throw Failure(e.errorDescription());
        }
    }

    void permitsAssessment(Kind kind, bool isSyntheticFixture, std::function<void(Outcome<bool>)> done) override
    {
        // Fetching the capabilities may block, so both the fetch and the decision drawn from it
        // happen on the pool.
        offUiThread<bool>(
            [client = client_, kind, isSyntheticFixture, stop = stop_.get_token()] {
                return client->linkingCapabilities(stop).permitsAssessment(payloadKind(kind), isSyntheticFixture);
            },
            std::move(done));
    }

    void quota(std::function<void(Outcome<Quota>)> done) override
    {
        offUiThread<Quota>([client = client_, stop = stop_.get_token()] { return sheetQuota(client->quota(false, stop)); },
                           std::move(done));
    }

    void submit(const Prepared& prepared, bool privacyReviewConfirmed, std::function<void()> revalidate,
                std::function<void(Outcome<Reply>)> done) override
    {
        // Sharing the payload keeps it alive for the worker even when the caller drops its
        // Prepared before the reply arrives.
        const std::shared_ptr<const Payload> payload =
            prepared.request ? std::static_pointer_cast<const Payload>(prepared.request) : nullptr;
        if (!payload) {
            // Here `done` runs before submit returns, unlike the queued answers of offUiThread, so
            // a caller must be ready for it during the call.
            done({std::nullopt, CloudAssessmentError::invalidResponse().description()});
            return;
        }
        offUiThread<Reply>(
            [client = client_, payload, privacyReviewConfirmed, revalidate = std::move(revalidate),
             stop = stop_.get_token()] {
                auto response = std::make_shared<const CloudAssessmentResponse>(
                    client->submit(*payload, privacyReviewConfirmed, revalidate, stop));
                // The reply is converted on the pool as well, so the UI thread receives a finished
                // value.
                return sheetReply(std::move(response), *payload);
            },
            std::move(done));
    }

    // Every part of the project the request was prepared from is unchanged: the check of a
    // batch item of the same target and request.
    bool stillCurrent(const Prepared& prepared, const CloudAssessmentRun::Target& target, const Project& snapshot,
                      const Project& current) override
    {
        if (!prepared.request)
            return false;
        // A target counts as linking unless grading() finds an answer in it; then the student,
        // question and corrector role are carried over for the check.
        CloudBatchPreparedItem::Target item = CloudBatchPreparedItem::Linking{};
        if (const CloudAssessmentRun::GradingTarget* answer = grading(target))
            item = CloudBatchPreparedItem::Grading{answer->studentID, answer->question, answer->secondCorrector};
        return CloudBatchPreparation::stillCurrent(CloudBatchPreparedItem(item, target.name(), payloadOf(prepared)),
                                                   snapshot, current);
    }

    QMap<PageRef, QSizeF> pageSizes(const Prepared& prepared, const Project& project) override
    {
        return prepared.request ? CloudAssessmentResults::pageSizes(payloadOf(prepared), project) : QMap<PageRef, QSizeF>();
    }

    CloudGradingDraft gradingDraft(const Reply& reply, const Prepared& prepared, const QUuid& studentID,
                                   const Question& question) override
    {
        const CloudAssessmentResponse& response = responseOf(reply);
        // A reply to another kind of request has no assessment and is refused here; storeReview
        // and proposeLinks guard their own parts in the same way.
        if (!response.assessment)
            throw CloudAssessmentError::invalidResponse();
        return CloudAssessmentResults::gradingDraft(*response.assessment, payloadOf(prepared), studentID, question);
    }

    void storeReview(const Reply& reply, const Prepared& prepared, const QUuid& studentID, const Question& question,
                     const Project& snapshot, Project& current) override
    {
        const CloudAssessmentResponse& response = responseOf(reply);
        if (!response.review)
            throw CloudAssessmentError::invalidResponse();
        // The review is required, but the assessment is passed on as an optional and may be
        // absent.
        CloudAssessmentResults::storeReview(*response.review, response.assessment, payloadOf(prepared), studentID,
                                            question, snapshot, current);
    }

    int proposeLinks(const Reply& reply, const Prepared& prepared, const Project& snapshot, Project& current) override
    {
        const CloudAssessmentResponse& response = responseOf(reply);
        if (!response.regions)
            throw CloudAssessmentError::invalidResponse();
        return CloudAssessmentResults::proposeLinks(*response.regions, payloadOf(prepared), snapshot, current);
    }

    void apply(const CloudGradingDraft::Approval& approval, const CloudGradingDraft& draft, const Prepared& prepared,
               const Project& snapshot, GradingMethod defaultMethod, Project& current) override
    {
        CloudAssessmentResults::apply(approval, draft, payloadOf(prepared), snapshot, defaultMethod, current);
    }

    QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval, const Prepared& prepared,
                                const QMap<PageRef, QSizeF>& pageSizes) const override
    {
        // A missing request gives no marks here, whereas payloadOf would throw.
        if (!prepared.request)
            return {};
        return CloudAssessmentResults::paperMarks(approval, payloadOf(prepared), pageSizes);
    }

private:
    std::shared_ptr<const CloudAssessmentClient> client_;
    // Shared by all calls of this service. A stop can't be taken back, which is why it is
    // requested just in the destructor.
    std::stop_source stop_;
};

} // namespace

Prepared sheetRequest(CloudAssessmentPayload::Prepared payload)
{
    Prepared p;
    p.requestID = payload.payload.requestID;
    p.isSyntheticFixture = payload.isSyntheticFixture;
    for (const CloudAssessmentPayload::Image& image : payload.previewPages()) {
        Image shown;
        shown.id = image.id;
        shown.role = imageRole(image.role);
        shown.data = image.data;
        // An image without a known location is still shown, with its source and crop left unset.
        if (const std::optional<CloudAssessmentPayload::LocalImageLocation> location = payload.localLocation(image.id)) {
            shown.source = location->source;
            shown.crop = location->crop;
        }
        p.previewPages.append(shown);
    }
    // The move must follow the loop, which still reads the payload. Storing it as Payload is what
    // makes the cast in payloadOf valid.
    p.request = std::make_shared<const Payload>(std::move(payload));
    return p;
}

std::shared_ptr<Service> clientService(std::shared_ptr<const CloudAssessmentClient> client)
{
    // No client gives no service, so the caller has to test the result before using it.
    if (!client)
        return nullptr;
    return std::make_shared<ClientService>(std::move(client));
}

} // namespace zv::CloudRun
