/*
 * Keeps the set-up of one cloud batch and a local preparation that matches it. Each change to the
 * tab, style or selection goes through invalidate, which drops the old preparation, draws a new
 * revision and restarts a short pause. When the pause ends, a run makes two trips to the worker
 * pool: first the service's capabilities, which set the packing limit, then the packing and the
 * quota. Members are touched on the UI thread only; the workers get copies, and their results come
 * back as queued calls that are dropped when the state or the run is out of date. Starting needs
 * the finished preparation, the quota, the service's permission and the privacy check together.
 */
#include "Zervikon/CloudSheets/CloudBatchDialogState.h"

#include "Platform/Pdf/PdfInfo.h"
#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Cloud/CloudRequestPreparation.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace zv {

namespace {

using Tab = CloudBatchDialogState::Tab;

// Runs `call` on the UI thread unless the state has gone by then.
template <class F> void onUiThread(std::weak_ptr<int> alive, F call)
{
    // Queued, so the call runs from the event loop and not inside the worker. The check and the
    // call both happen on the UI thread, where the state is also destroyed, so it can't disappear
    // between the two. The lambda is mutable because `call` may move its own captures onward.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::move(alive), call = std::move(call)]() mutable {
            if (!alive.expired())
                call();
        },
        Qt::QueuedConnection);
}

QString pageWord() { return QStringLiteral("Pagina"); }

} // namespace

// One preparation run, tied to the revision it was started for.
struct CloudBatchDialogState::Run {
    // Copied from revision_ when the pause ends; runFinished compares it again before it stores a
    // result.
    QUuid revision;
    // Shared by both threads: the UI thread requests the stop, and the workers see it through
    // tokens taken from here.
    std::stop_source stop;
    bool cancelled() const { return stop.stop_requested(); }
};

// These texts are the keys tabFromRaw searches for, so a changed text also changes what it
// accepts.
QString CloudBatchDialogState::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::questions: return QStringLiteral("questions");
    case Tab::students: return QStringLiteral("students");
    case Tab::sources: return QStringLiteral("sources");
    }
    return {};
}

// Goes through allTabs and compares with rawValue, so there is no second table to keep in step.
// The match is exact and case-sensitive: "students" is found, "Students" is not.
std::optional<CloudBatchDialogState::Tab> CloudBatchDialogState::tabFromRaw(const QString& raw)
{
    for (Tab tab : allTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QString CloudBatchDialogState::title(Tab tab)
{
    switch (tab) {
    case Tab::questions: return QStringLiteral("Opgaven");
    case Tab::students: return QStringLiteral("Leerlingen");
    case Tab::sources: return QStringLiteral("Bronnen en pagina’s");
    }
    return {};
}

CloudBatchDialogState::Services CloudBatchDialogState::Services::of(const CloudAssessmentClient& client)
{
    // The client is captured by value, so these functions don't depend on the life of the dialog
    // state and can be copied into a worker's job.
    Services s;
    s.linkingCapabilities = [client](std::stop_token stop) { return client.linkingCapabilities(stop); };
    s.quota = [client](std::stop_token stop) { return client.quota(false, stop); };
    s.prepare = [](const Project& project, const CloudAssessmentPayload::Scope& scope, std::stop_token stop) {
        return CloudAssessmentPayload::prepare(project, scope, stop);
    };
    s.combine = &CloudAssessmentPayload::combineRecognition;
    s.start = [](const StartRequest& r) {
        return CloudBatchRunner::shared().start(r.mode, r.snapshot, r.preparation, r.approvedDigest, r.client,
                                                r.linkingCapabilities, r.callbacks);
    };
    return s;
}

// services_ is built from client_, not from the parameter, which has been moved from by then. This
// relies on client_ being declared before services_ in the class, because members are initialized
// in declaration order.
CloudBatchDialogState::CloudBatchDialogState(CloudAssessmentRun::Mode mode, Project project,
                                             CloudAssessmentClient client, CloudBatchRunner::Callbacks callbacks,
                                             GradingMethod defaultGradingMethod, std::function<void()> onEnqueued,
                                             std::optional<Services> services, Scheduler& scheduler, QObject* parent)
    : QObject(parent), mode_(mode), project_(std::move(project)), client_(std::move(client)),
      callbacks_(std::move(callbacks)), defaultGradingMethod_(defaultGradingMethod), onEnqueued_(std::move(onEnqueued)),
      services_(services ? std::move(*services) : Services::of(client_)), scheduler_(scheduler)
{
    // A student without pages, or one who needs no question linking, is left out here and so
    // appears in no row, selection or answer.
    for (const Student& student : project_.students)
        if (student.requiresQuestionLinking() && !student.pages.isEmpty())
            pupils_.append(student);

    // The id holds the zero-based page index and the title a one-based page number: index 0 gives
    // an id ending in "/0" and a title ending in "Pagina 1". The scan id is put in upper case,
    // unlike the pupil ids in rowIdentifiers.
    QList<SourceItem> items;
    for (const Student& pupil : std::as_const(pupils_))
        for (const PageRef& page : pupil.pages)
            items.append({QStringLiteral("work/%1/%2")
                              .arg(page.scanID.toString(QUuid::WithoutBraces).toUpper())
                              .arg(page.pageIndex),
                          pupil.name + CloudBatchPacking::nameSeparator + pageWord() + QLatin1Char(' ') +
                              QString::number(page.pageIndex + 1),
                          CloudAssessmentPayload::Source::student(page)});
    // Appends one item for each page of a reference PDF; an absent PDF adds nothing. A two-page
    // exercise gives "exam/0" and "exam/1", titled as pages 1 and 2.
    const auto reference = [&items](const std::optional<QByteArray>& pdf, const QString& prefix, const QString& word,
                                    auto makeSource) {
        if (!pdf)
            return;
        const int pages = pdf::pageCount(*pdf);
        for (int i = 0; i < pages; ++i)
            items.append({prefix + QString::number(i),
                          word + CloudBatchPacking::nameSeparator + pageWord() + QLatin1Char(' ') + QString::number(i + 1),
                          makeSource(i)});
    };
    reference(project_.exercise, QStringLiteral("exam/"), QStringLiteral("Toets"),
              [](int i) { return CloudAssessmentPayload::Source::exam(i); });
    reference(project_.solution, QStringLiteral("solution/"), QStringLiteral("Correctiemodel"),
              [](int i) { return CloudAssessmentPayload::Source::solution(i); });
    // The ids are the keys of selectedSources_, so one id must stand for one row. When a page
    // occurs twice, the first item wins, and with it the name of the first pupil in the title.
    QSet<QString> seen;
    for (SourceItem& item : items)
        if (!seen.contains(item.id)) {
            // Must come before the move below, which takes the id out of `item`.
            seen.insert(item.id);
            sourceItems_.append(std::move(item));
        }
}

// Stops the pause and the run. Calls that are already queued are dropped because alive_ goes with
// the object, which leaves their weak pointers expired.
CloudBatchDialogState::~CloudBatchDialogState() { cancel(); }

// Grading and second corrector share the second pair, since both work on answers and not on loose
// pages.
QList<Tab> CloudBatchDialogState::offeredTabs() const
{
    if (mode_ == CloudAssessmentRun::Mode::linking)
        return {Tab::students, Tab::sources};
    return {Tab::questions, Tab::students};
}

// Rows come in the order of the underlying lists. Pupil ids are written without braces and in
// lower case, as QUuid does.
QStringList CloudBatchDialogState::rowIdentifiers(Tab tab) const
{
    QStringList ids;
    switch (tab) {
    case Tab::questions:
        for (const Question& q : project_.questions)
            ids.append(q.number);
        break;
    case Tab::students:
        for (const Student& s : pupils_)
            ids.append(s.id.toString(QUuid::WithoutBraces));
        break;
    case Tab::sources:
        for (const SourceItem& i : sourceItems_)
            ids.append(i.id);
        break;
    }
    return ids;
}

// --- The selection ---------------------------------------------------------------------------

void CloudBatchDialogState::appear()
{
    if (initialized_)
        return;
    // Must be set before invalidate below, since schedulePreparation returns early while this is
    // false and the first preparation would never start.
    initialized_ = true;
    // All three sets are filled, also for a tab the mode doesn't offer. coveredSources, for one,
    // reads the pupil selection whenever the sources tab is not current.
    setSelectionOf(Tab::questions, true);
    setSelectionOf(Tab::students, true);
    setSelectionOf(Tab::sources, true);
    style_ = defaultGradingMethod_;
    if (mode_ == CloudAssessmentRun::Mode::linking)
        tab_ = Tab::sources;
    invalidate();
}

// Changes the set only. Callers must call invalidate afterwards, or the old preparation would stay
// on show for a different selection.
void CloudBatchDialogState::setSelectionOf(Tab tab, bool all)
{
    switch (tab) {
    case Tab::questions:
        selectedQuestions_.clear();
        if (all)
            for (const Question& q : project_.questions)
                selectedQuestions_.insert(q.number);
        break;
    case Tab::students:
        selectedStudents_.clear();
        if (all)
            for (const Student& s : pupils_)
                selectedStudents_.insert(s.id);
        break;
    case Tab::sources:
        selectedSources_.clear();
        if (all)
            for (const SourceItem& i : sourceItems_)
                selectedSources_.insert(i.id);
        break;
    }
}

void CloudBatchDialogState::setTab(Tab tab)
{
    // The tab decides which selection counts, so switching it changes what the batch covers even
    // though no set changes. The sets of the other tabs are kept for when the user returns.
    tab_ = tab;
    invalidate();
}

// The style is passed on to the packing of answers. Linking doesn't use it there, yet a change
// still starts a new revision.
void CloudBatchDialogState::setStyle(GradingMethod style)
{
    style_ = style;
    invalidate();
}

// Doesn't go through invalidate, which would clear the very flag set here and throw away the
// preparation being confirmed.
void CloudBatchDialogState::setPrivacyChecked(bool checked)
{
    if (privacyChecked_ == checked)
        return;
    privacyChecked_ = checked;
    Q_EMIT changed();
}

// Compares sets, not counts, so a question number that occurs twice in the project counts once.
bool CloudBatchDialogState::allSelected() const
{
    switch (tab_) {
    case Tab::questions: {
        QSet<QString> all;
        for (const Question& q : project_.questions)
            all.insert(q.number);
        return selectedQuestions_ == all;
    }
    case Tab::students: {
        QSet<QUuid> all;
        for (const Student& s : pupils_)
            all.insert(s.id);
        return selectedStudents_ == all;
    }
    case Tab::sources: {
        QSet<QString> all;
        for (const SourceItem& i : sourceItems_)
            all.insert(i.id);
        return selectedSources_ == all;
    }
    }
    return false;
}

// With 2 of 3 rows selected the first call selects all 3, and the next one clears them.
void CloudBatchDialogState::toggleSelectAll()
{
    setSelectionOf(tab_, !allSelected());
    invalidate();
}

// The number should be one of the project's: an unknown one would stay in the set and keep
// allSelected false.
void CloudBatchDialogState::setQuestionSelected(const QString& number, bool selected)
{
    if (selected)
        selectedQuestions_.insert(number);
    else
        selectedQuestions_.remove(number);
    invalidate();
}

void CloudBatchDialogState::setStudentSelected(const QUuid& id, bool selected)
{
    if (selected)
        selectedStudents_.insert(id);
    else
        selectedStudents_.remove(id);
    invalidate();
}

void CloudBatchDialogState::setSourceSelected(const QString& id, bool selected)
{
    if (selected)
        selectedSources_.insert(id);
    else
        selectedSources_.remove(id);
    invalidate();
}

// Clearing the preparation at once keeps canStart false during the pause, so an outdated batch
// can't be started. The quota and the capabilities stay, as they come from the service and not
// from the selection. The new revision must exist before the scheduling, and the signal comes last
// so that listeners see the complete new state.
void CloudBatchDialogState::invalidate()
{
    privacyChecked_ = false;
    preparation_.reset();
    error_.reset();
    revision_ = QUuid::createUuid();
    schedulePreparation();
    Q_EMIT changed();
}

// --- What a batch covers ---------------------------------------------------------------------

QList<Student> CloudBatchDialogState::selectedPupils() const
{
    QList<Student> selected;
    for (const Student& s : pupils_)
        if (selectedStudents_.contains(s.id))
            selected.append(s);
    return selected;
}

// Off the sources tab the pages follow from the selected pupils: their own scan pages, plus every
// exercise and solution page as soon as one pupil is selected. One pupil with 3 pages and a 2-page
// exercise give 5 sources; no pupil gives none, not the 2 exercise pages.
QList<CloudBatchDialogState::SourceItem> CloudBatchDialogState::coveredSources() const
{
    QList<SourceItem> covered;
    if (tab_ == Tab::sources) {
        for (const SourceItem& item : sourceItems_)
            if (selectedSources_.contains(item.id))
                covered.append(item);
        return covered;
    }
    const QList<Student> pupils = selectedPupils();
    QSet<PageRef> pages;
    for (const Student& s : pupils)
        pages.unite(QSet<PageRef>(s.pages.cbegin(), s.pages.cend()));
    for (const SourceItem& item : sourceItems_) {
        const bool student = item.source.kind == CloudAssessmentPayload::Source::Kind::student;
        if (student ? pages.contains(item.source.page) : !pupils.isEmpty())
            covered.append(item);
    }
    return covered;
}

// Linking has no answers. Otherwise the list runs pupil by pupil, with the questions in project
// order inside each. On the students tab 2 selected pupils and 3 questions give 6 answers,
// whatever the question selection; on the questions tab 3 pupils and 1 selected question give 3,
// whatever the pupil selection.
QList<CloudBatchPacking::Answer> CloudBatchDialogState::coveredAnswers() const
{
    QList<CloudBatchPacking::Answer> answers;
    if (mode_ == CloudAssessmentRun::Mode::linking)
        return answers;
    if (tab_ == Tab::students) {
        for (const Student& s : selectedPupils())
            for (const Question& q : project_.questions)
                answers.append({s, q});
        return answers;
    }
    for (const Student& s : pupils_)
        for (const Question& q : project_.questions)
            if (selectedQuestions_.contains(q.number))
                answers.append({s, q});
    return answers;
}

// --- The preparation -------------------------------------------------------------------------

void CloudBatchDialogState::cancel()
{
    // Covers both stages: a pause that hasn't ended yet, and a run that has begun. Dropping run_
    // also makes late results fail the comparison with it, while the worker's own shared pointer
    // keeps the Run alive until its job ends.
    pause_.cancel();
    if (run_)
        run_->stop.request_stop();
    run_.reset();
}

void CloudBatchDialogState::schedulePreparation()
{
    // Each change restarts the pause, so a burst gives one run: changes at 0, 100 and 200 ms lead
    // to a start at 360 ms.
    cancel();
    if (!initialized_)
        return;
    std::weak_ptr<int> alive = alive_;
    // The revision is read when the pause ends. Since each new revision cancels the earlier pause,
    // this is the revision of the latest change.
    pause_ = scheduler_.after(debounce, [this, alive] {
        if (alive.expired())
            return;
        auto run = std::make_shared<Run>();
        run->revision = revision_;
        run_ = run;
        beginRun(run);
    });
}

void CloudBatchDialogState::beginRun(const std::shared_ptr<Run>& run)
{
    preparing_ = true;
    Q_EMIT changed();
    std::weak_ptr<int> alive = alive_;
    // Copied so that the worker reads no member; `this` is captured just to be used again on the
    // UI thread.
    auto capabilities = services_.linkingCapabilities;
    WorkPool::shared().start([this, alive, run, capabilities] {
        std::optional<CloudLinkingBatchCapabilities> fetched;
        try {
            if (capabilities)
                fetched = capabilities(run->stop.get_token());
        } catch (...) {
            // A failed request is no error for the run: it goes on without capabilities, so the
            // preparation is still made. serverPermits then answers no, except for a local test
            // client.
            fetched.reset();
        }
        onUiThread(alive, [this, run, fetched] { capabilitiesArrived(run, fetched); });
    });
}

void CloudBatchDialogState::capabilitiesArrived(const std::shared_ptr<Run>& run,
                                                std::optional<CloudLinkingBatchCapabilities> capabilities)
{
    // Leaves quietly when the run was stopped or replaced while the request was under way;
    // otherwise old capabilities would overwrite newer ones.
    if (run->cancelled() || run != run_)
        return;
    linkingCapabilities_ = std::move(capabilities);
    Q_EMIT changed();

    // Everything the job needs, by value.
    const CloudAssessmentRun::Mode mode = mode_;
    // The reason for the two trips: the limit depends on the capabilities, so the packing can't
    // begin before they are in.
    const int limit = CloudBatchPacking::itemLimit(linkingCapabilities_);
    QList<CloudBatchPacking::LinkingSource> sources;
    for (const SourceItem& item : coveredSources())
        sources.append({item.title, item.source});
    const QList<CloudBatchPacking::Answer> answers = coveredAnswers();
    const GradingMethod style = style_;
    // A copy, as the worker must not read project_ while the UI thread owns it.
    const Project project = project_;
    const Services services = services_;
    std::weak_ptr<int> alive = alive_;
    WorkPool::shared().start([this, alive, run, mode, limit, sources, answers, style, project, services] {
        const std::stop_token stop = run->stop.get_token();
        std::optional<CloudBatchPreparation> preparation;
        std::optional<CloudAssessmentResponse::Quota> quota;
        std::exception_ptr failure;
        // Whatever is thrown is carried to the UI thread as an exception pointer, where
        // runFinished sorts cancellations from real failures.
        try {
            const CloudBatchPacking::Packed packed =
                mode == CloudAssessmentRun::Mode::linking
                    ? CloudBatchPacking::packLinking(project, sources, limit, services.prepare, services.combine, stop)
                    : CloudBatchPacking::prepareAnswers(project, mode, answers, style, services.prepare, stop);
            QList<CloudBatchPreparedItem> items;
            for (const CloudBatchPacking::Item& item : packed.items) {
                // Linking is the default target; an item that carries grading data is turned into
                // a grading target with its student, question and second-corrector data.
                CloudBatchPreparedItem::Target target = CloudBatchPreparedItem::Linking{};
                if (item.grading)
                    target = CloudBatchPreparedItem::Grading{item.grading->studentID, item.grading->question,
                                                             item.grading->secondCorrector};
                items.append(CloudBatchPreparedItem(std::move(target), item.title, item.prepared));
            }
            QList<CloudBatchExclusion> exclusions;
            for (const CloudBatchPacking::Exclusion& e : packed.exclusions)
                exclusions.append(CloudBatchExclusion(e.title, e.reason));
            preparation.emplace(std::move(items), std::move(exclusions));
            // Checked between the packing and the quota, so that a superseded run makes no further
            // request.
            throwIfCancelled(stop);
            // When this throws, the preparation above is already filled, but runFinished sees the
            // failure first and doesn't store it.
            quota = services.quota(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        onUiThread(alive, [this, run, preparation = std::move(preparation), quota, failure]() mutable {
            runFinished(run, std::move(preparation), quota, failure);
        });
    });
}

void CloudBatchDialogState::runFinished(const std::shared_ptr<Run>& run, std::optional<CloudBatchPreparation> preparation,
                                        std::optional<CloudAssessmentResponse::Quota> quota, std::exception_ptr failure)
{
    if (run->cancelled() || run != run_)
        return;
    // `run` refers to the pointer held by the queued call, not to run_, so it remains valid after
    // this reset.
    run_.reset();
    if (run->revision != revision_)
        return;
    if (failure) {
        // The type behind an exception pointer shows only by throwing it again. Cancellation has
        // its own branch so that it never appears as an error text.
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            return;
        } catch (...) {
            error_ = CloudBatchPacking::describe(failure);
            preparing_ = false;
        }
        Q_EMIT changed();
        return;
    }
    // Preparation, quota and flag are all set before the one signal, so a listener never sees a
    // preparation without its quota.
    preparation_ = std::move(preparation);
    quota_ = quota;
    preparing_ = false;
    Q_EMIT changed();
}

// --- Quota, capabilities and start -----------------------------------------------------------

bool CloudBatchDialogState::serverPermits() const
{
    // A project that doesn't say it is a trial fixture counts as an ordinary one. For a local test
    // client this flag alone decides, without any capabilities.
    const bool fixture = project_.cloudTrialFixture.value_or(false);
    if (client_.isLocalTest)
        return fixture;
    // Holds until the first fetch has succeeded, and again after a later one has failed.
    if (!linkingCapabilities_)
        return false;
    switch (mode_) {
    case CloudAssessmentRun::Mode::linking: return linkingCapabilities_->permitsLinking(fixture);
    case CloudAssessmentRun::Mode::grading:
        return linkingCapabilities_->permitsAssessment(CloudAssessmentPayload::Kind::gradeQuestion, fixture);
    case CloudAssessmentRun::Mode::secondCorrector:
        return linkingCapabilities_->permitsAssessment(CloudAssessmentPayload::Kind::reviewQuestion, fixture);
    }
    return false;
}

// Linear in the images: 0 images cost the base of the mode, 3 images the base plus three times the
// amount per image.
qint64 CloudBatchDialogState::reservation(qint64 images) const
{
    const qint64 base = mode_ == CloudAssessmentRun::Mode::linking ? CloudLinkingBatchCapabilities::linkingReservationBase
                                                                    : CloudLinkingBatchCapabilities::assessmentReservationBase;
    return base + CloudLinkingBatchCapabilities::reservationPerImage * images;
}

bool CloudBatchDialogState::canStart() const
{
    if (!serverPermits() || !privacyChecked_ || preparing_)
        return false;
    if (!preparation_ || preparation_->items().isEmpty() || !quota_)
        return false;
    // Linking asks for more: the service must support it, and there must be a callback to receive
    // the proposals.
    if (mode_ == CloudAssessmentRun::Mode::linking &&
        (!linkingCapabilities_ || !linkingCapabilities_->supportsLinking() || !callbacks_.linkingProposal))
        return false;
    // The quota is asked about the largest single request, not the sum: with items of 2, 5 and 3
    // images it must permit the reservation for 5.
    qint64 largest = 0;
    for (const CloudBatchPreparedItem& item : preparation_->items())
        largest = std::max(largest, reservation(item.prepared.previewPages().size()));
    return quota_->permits(largest);
}

std::optional<CloudBatchDialogState::Usage> CloudBatchDialogState::usage() const
{
    if (!preparation_ || !quota_)
        return std::nullopt;
    // A quota without a remaining figure is counted as 0 in the estimate.
    return Usage{preparation_->items().size(), preparation_->imageCount(),
                 preparation_->estimate(mode_, quota_->remaining.value_or(0))};
}

void CloudBatchDialogState::enqueue()
{
    // Checked again here, since the state may have changed after the button was last drawn.
    if (!canStart() || !preparation_ || !services_.start)
        return;
    try {
        // The request refers to the project, preparation, client and callbacks of this object and
        // exists for this call alone. The digest is taken from the same preparation that is handed
        // over.
        services_.start(StartRequest{mode_, project_, *preparation_, preparation_->digest(), client_,
                                     linkingCapabilities_, callbacks_});
    } catch (...) {
        // The preparation is kept, so after a refusal the user only has to tick the confirmation
        // again to retry.
        error_ = CloudBatchPacking::describe(std::current_exception());
        privacyChecked_ = false;
        Q_EMIT changed();
        return;
    }
    if (onEnqueued_)
        onEnqueued_();
    Q_EMIT dismissRequested();
}

} // namespace zv
