/*
 * Takes a run through its targets one at a time: prepare the images, ask for permission and quota,
 * submit, handle the reply, advance. Results are kept in optional fields, from which the query
 * methods derive titles, visibility and blocking reasons, and changed tells the listener to read
 * them again. Two counters guard the asynchronous work: a callback remembers the value it started
 * with and returns without effect if the counter has moved on. Starting new work or cancelling
 * raises the counter.
 */
#include "Zervikon/CloudSheets/CloudAssessmentRunState.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

// The pointer must hold an exception, as rethrowing an empty one is undefined. Unknown exception
// types get the general "unavailable" text, so their own messages do not reach the user.
QString cloudRunErrorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudRun::Failure& f) {
        return f.description();
    } catch (const CloudAssessmentError& e) {
        return e.description();
    } catch (...) {
        return CloudAssessmentError(CloudAssessmentError::Case::unavailable).description();
    }
}

CloudAssessmentRunState::CloudAssessmentRunState(CloudAssessmentRun run, std::shared_ptr<CloudRun::Service> service,
                                                 CloudAssessmentRunCallbacks callbacks, QObject* parent)
    : QObject(parent), run_(std::move(run)), service_(std::move(service)), callbacks_(std::move(callbacks)),
      alive_(std::make_shared<bool>(true))
{
}

CloudAssessmentRunState::~CloudAssessmentRunState() { *alive_ = false; }

CloudRun::Kind CloudAssessmentRunState::requestKind() const
{
    const CloudAssessmentRun::GradingTarget* g = CloudRun::grading(target());
    if (!g)
        return CloudRun::Kind::linkQuestions;
    return g->secondCorrector ? CloudRun::Kind::reviewQuestion : CloudRun::Kind::gradeQuestion;
}

void CloudAssessmentRunState::start() { runPreflight(); }

// Runs a chain in which each step starts the next: prepare on a pool thread, ask for permission,
// ask for quota. Each callback checks the key again, because the run may have advanced or been
// cancelled while it waited.
void CloudAssessmentRunState::runPreflight()
{
    const quint64 key = ++preflightKey_;
    auto* watcher = new QFutureWatcher<std::optional<CloudRun::Prepared>>(this);
    // Carries an exception from the worker to the finished handler. It needs no lock, as the
    // handler runs only after the worker function has returned.
    auto failure = std::make_shared<std::exception_ptr>();
    QPointer<CloudAssessmentRunState> self(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, key, failure] {
        watcher->deleteLater();
        if (!self || key != self->preflightKey_)
            return;
        if (*failure) {
            self->fail(*failure);
            return;
        }
        self->prepared_ = watcher->result();
        // The listener still shows the preparing state after this signal, because it needs the
        // quota as well before it counts as ready.
        Q_EMIT self->changed();
        const auto askQuota = [self, key] {
            if (!self || key != self->preflightKey_)
                return;
            self->service_->quota([self, key](CloudRun::Outcome<CloudRun::Quota> outcome) {
                if (!self || key != self->preflightKey_)
                    return;
                if (!outcome.value)
                    self->error_ = outcome.error;
                else
                    self->quota_ = outcome.value;
                Q_EMIT self->changed();
            });
        };
        // A local test asks no server for permission; it permits only prepared work that is marked
        // as a synthetic fixture.
        if (self->service_->isLocalTest()) {
            self->serverPermits_ = self->prepared_->isSyntheticFixture;
            askQuota();
            return;
        }
        self->service_->permitsAssessment(
            self->requestKind(), self->prepared_->isSyntheticFixture,
            [self, key, askQuota](CloudRun::Outcome<bool> outcome) {
                if (!self || key != self->preflightKey_)
                    return;
                if (!outcome.value) {
                    self->error_ = outcome.error;
                    Q_EMIT self->changed();
                    return;
                }
                // Set before the quota is requested, so the answer is known when the ready state
                // appears. A refusal is not an error: the chain goes on, and the send button is
                // shown disabled with a reason.
                self->serverPermits_ = *outcome.value;
                askQuota();
            });
    });
    // The worker gets copies and a shared pointer instead of this, so it can finish even if the
    // state is destroyed meanwhile.
    std::shared_ptr<CloudRun::Service> service = service_;
    watcher->setFuture(QtConcurrent::run([service, project = run_.project, target = target(),
                                          method = run_.defaultGradingMethod, failure]() -> std::optional<CloudRun::Prepared> {
        try {
            return service->prepare(project, target, method);
        } catch (...) {
            *failure = std::current_exception();
            return std::nullopt;
        }
    }));
}

void CloudAssessmentRunState::fail(const std::exception_ptr& error)
{
    error_ = cloudRunErrorDescription(error);
    Q_EMIT changed();
}

// Splits the images into work and references. Three work images, one of them with a source and a
// crop height of 0.4, plus two others give 3 scan pages, 1 cropped and 2 references. A height of
// exactly 0.5 counts as cropped. Linking counts all questions in the project, the other modes one.
CloudRecognitionEstimate CloudAssessmentRunState::estimate(const CloudRun::Prepared& prepared, qint64 availableQuota) const
{
    qint64 work = 0, cropped = 0;
    for (const CloudRun::Image& image : prepared.previewPages) {
        if (image.role != CloudRun::Role::work)
            continue;
        ++work;
        if (image.source && image.crop.height() <= 0.5)
            ++cropped;
    }
    const qint64 references = prepared.previewPages.size() - work;
    CloudRecognitionEstimate e;
    e.scanPages = work;
    e.croppedScanPages = cropped;
    e.referencePages = references;
    e.availableQuota = availableQuota;
    if (run_.mode == CloudAssessmentRun::Mode::linking) {
        e.questions = run_.project.questions.size();
    } else {
        e.questions = 1;
        e.grading = CloudGradingVolume{1, work, references};
    }
    return e;
}

// Five images need 4000 * 5 + 12000 + 3500 = 35500 when linking, and 36000 in the other modes.
qint64 CloudAssessmentRunState::requiredReservation(const CloudRun::Prepared& prepared) const
{
    return 4000 * prepared.previewPages.size() + 12000 + (run_.mode == CloudAssessmentRun::Mode::linking ? 3500 : 4000);
}

bool CloudAssessmentRunState::showsReview() const
{
    return draft_ && prepared_ && CloudRun::grading(target());
}

bool CloudAssessmentRunState::showsSendButton() const
{
    return prepared_ && quota_ && !linkCount_ && !reviewStatus_ && !error_;
}

// False while the images or the quota are missing, so no shortage is reported before it is known.
bool CloudAssessmentRunState::quotaShort() const
{
    return prepared_ && quota_ && !quota_->permits(requiredReservation(*prepared_));
}

// The first reason that applies is given, so a running task hides the others.
std::optional<QString> CloudAssessmentRunState::sendDisabledReason() const
{
    if (sending_)
        return QStringLiteral("De cloudtaak is bezig.");
    if (!serverPermits_)
        return QStringLiteral("Cloudverwerking is nog niet vrijgegeven.");
    if (quotaShort())
        return QStringLiteral("Er is onvoldoende beschikbaar quotum om deze taak te starten.");
    return std::nullopt;
}

QString CloudAssessmentRunState::nextTitle() const
{
    return !linkCount_ && !reviewStatus_ ? QStringLiteral("Sla taak over") : QStringLiteral("Volgende taak");
}

QString CloudAssessmentRunState::sendTitle() const
{
    if (sending_)
        return QStringLiteral("Bezig…");
    return service_->isLocalTest() ? QStringLiteral("Start lokale proef") : QStringLiteral("Verstuur uitsneden");
}

QString CloudAssessmentRunState::closeTitle() const { return sending_ ? QStringLiteral("Stop") : QStringLiteral("Sluit"); }

// Numbers the page by its place among the drafted student's pages, counting from 1. A page that is
// not theirs gives an empty label.
QString CloudAssessmentRunState::pageLabel(const PageRef& page) const
{
    if (!draft_)
        return {};
    for (const Student& s : run_.project.students)
        if (s.id == draft_->studentID) {
            const qsizetype at = s.pages.indexOf(page);
            return at < 0 ? QString() : QStringLiteral("Pagina %1").arg(at + 1);
        }
    return {};
}

void CloudAssessmentRunState::submit()
{
    // Repeats the conditions behind the button, so a second call during a submission does nothing.
    if (sending_ || !prepared_ || !showsSendButton() || sendDisabledReason())
        return;
    checked_ = true;
    sending_ = true;
    const quint64 key = ++submissionKey_;
    const int batch = batch_;
    Q_EMIT changed();
    QPointer<CloudAssessmentRunState> self(this);
    // Given to the service to check that the images still match the project. It throws when the
    // state is gone, the target has changed or the project no longer fits; a missing
    // currentProject callback also counts as changed.
    const auto revalidate = [self, batch] {
        if (!self || !self->checked_ || batch != self->batch_ || !self->prepared_ || !self->callbacks_.currentProject ||
            !self->service_->stillCurrent(*self->prepared_, self->target(), self->run_.project,
                                          self->callbacks_.currentProject()))
            throw CloudRun::Failure(CloudAssessmentError::projectChanged().description());
    };
    service_->submit(*prepared_, checked_, revalidate, [self, key](CloudRun::Outcome<CloudRun::Reply> outcome) {
        if (!self || key != self->submissionKey_)
            return;
        if (outcome.value) {
            // handleReply() and the callbacks it runs may throw. Catching here turns that into an
            // error text, and sending_ is still cleared below.
            try {
                self->handleReply(*outcome.value);
            } catch (...) {
                self->error_ = cloudRunErrorDescription(std::current_exception());
            }
        } else {
            self->error_ = outcome.error;
        }
        self->sending_ = false;
        Q_EMIT self->changed();
    });
}

void CloudAssessmentRunState::handleReply(const CloudRun::Reply& reply)
{
    // Stored before the reply is checked, so the tokens used stay visible even when the reply
    // turns out to be invalid.
    usage_ = reply.usage;
    quota_ = reply.quota;
    const CloudAssessmentRun::GradingTarget* t = CloudRun::grading(target());
    if (!t) {
        if (!reply.regions)
            throw CloudAssessmentError::invalidResponse();
        // A count of 0 still sets the optional and so counts as a finished result.
        linkCount_ = callbacks_.onLink ? callbacks_.onLink(reply, *prepared_) : 0;
    } else if (!t->secondCorrector) {
        if (!reply.assessment)
            throw CloudAssessmentError::invalidResponse();
        gradingPageSizes_ = service_->pageSizes(*prepared_, run_.project);
        draft_ = service_->gradingDraft(reply, *prepared_, t->studentID, t->question);
    } else {
        if (!reply.review)
            throw CloudAssessmentError::invalidResponse();
        // Called before the status is set: if it throws, the task shows an error and not a
        // finished review.
        if (callbacks_.onReview)
            callbacks_.onReview(reply, *prepared_, t->studentID, t->question);
        reviewStatus_ = reply.review;
    }
}

// If onGrade throws, the draft is kept and false is returned, so the user can try again. Success
// moves straight on to the next target.
bool CloudAssessmentRunState::approve(const CloudGradingDraft::Approval& approval)
{
    if (!draft_ || !prepared_)
        return false;
    try {
        if (callbacks_.onGrade)
            callbacks_.onGrade(approval, *draft_, *prepared_);
    } catch (...) {
        return false;
    }
    advance();
    return true;
}

void CloudAssessmentRunState::advance()
{
    // With three targets and batch_ at 2, 3 >= 3 holds and the run is dismissed.
    if (batch_ + 1 >= run_.targets.size()) {
        if (callbacks_.dismiss)
            callbacks_.dismiss();
        return;
    }
    // Everything tied to the old target is cleared before the signal, so the listener does not see
    // old results next to the new target. Clearing the draft also ends the review.
    prepared_.reset();
    checked_ = false;
    serverPermits_ = false;
    linkCount_.reset();
    reviewStatus_.reset();
    usage_.reset();
    draft_.reset();
    gradingPageSizes_.clear();
    error_.reset();
    quota_.reset();
    ++batch_;
    Q_EMIT changed();
    runPreflight();
}

// Interrupts nothing that is already running; it only makes the pending callbacks stale, so their
// results are dropped.
void CloudAssessmentRunState::cancel()
{
    ++submissionKey_;
    ++preflightKey_;
}

} // namespace zv
