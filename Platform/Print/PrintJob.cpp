#include "Platform/Print/PrintJob.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/socket.h>

// libcups's connection of the calling thread, the one its requests on CUPS_HTTP_DEFAULT use (and
// Qt's print panel with them): exported by libcups, not declared in its public headers.
extern "C" http_t* _cupsConnect(void);

namespace zv::print {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait on the service may see nothing before it is given up.
constexpr int uiThreadWaitMs = 1000;  // Qt's panel on the UI thread
constexpr int workerWaitMs = 20000;   // a job on a worker
constexpr int connectWaitMs = 5000;   // a worker's connection
constexpr double waitTickSeconds = 0.2; // how often a wait looks at its stop and its limit

// Bounds a connection's waits: libcups calls keepWaiting after every tick without data; it ends
// the wait on a stop, or once the wait has lasted `limitMs`. A `sticky` bound, once it has given a
// wait up, gives up every wait for a while at its first tick: one action of Qt's panel makes
// several requests.
struct WaitBound {
    std::stop_token stop;
    int limitMs = workerWaitMs;
    bool sticky = false;
    Clock::time_point lastTick{};
    int idleMs = 0;
    Clock::time_point givenUpUntil{};
};

int keepWaiting(http_t*, void* data)
{
    auto* bound = static_cast<WaitBound*>(data);
    if (bound->stop.stop_requested())
        return 0;
    const Clock::time_point now = Clock::now();
    if (bound->sticky && now < bound->givenUpUntil)
        return 0;
    constexpr auto tick = std::chrono::milliseconds(int(waitTickSeconds * 1000));
    if (bound->lastTick == Clock::time_point{} || now - bound->lastTick > 2 * tick)
        bound->idleMs = int(tick.count()); // a new wait
    else
        bound->idleMs += int(std::chrono::duration_cast<std::chrono::milliseconds>(now - bound->lastTick).count());
    bound->lastTick = now;
    if (bound->idleMs < bound->limitMs)
        return 1;
    if (bound->sticky)
        bound->givenUpUntil = now + std::chrono::seconds(10);
    return 0;
}

// A connection of its own to the service, its connect and waits bounded and ended by `stop`.
class Connection {
public:
    Connection(const std::stop_token& stop, int waitMs, int connectMs) : bound_{stop, waitMs}
    {
        cancelled_ = std::make_unique<std::stop_callback<std::function<void()>>>(
            stop, std::function<void()>([this] { std::atomic_ref<int>(cancel_).store(1); }));
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectMs, &cancel_);
        if (http_)
            httpSetTimeout(http_, waitTickSeconds, keepWaiting, &bound_);
    }
    ~Connection()
    {
        cancelled_.reset();
        if (http_)
            httpClose(http_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    http_t* http() const { return http_; }
    bool stopped() const { return bound_.stop.stop_requested(); }

private:
    WaitBound bound_;
    int cancel_ = 0;
    std::unique_ptr<std::stop_callback<std::function<void()>>> cancelled_;
    http_t* http_ = nullptr;
};

QByteArray queueName(const QString& printer) { return printer.section(QLatin1Char('/'), 0, 0).toUtf8(); }

QByteArray printerUri(const QByteArray& name)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.constData());
    return uri;
}

// What an IPP status, or a request that got no answer, means for the job.
JobFailure failureOf(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
        return JobFailure::notAccepting;
    case IPP_STATUS_ERROR_NOT_FOUND:
        return JobFailure::noPrinter;
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
        return JobFailure::tooLarge;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
        return JobFailure::unreachable;
    default:
        return JobFailure::other;
    }
}

JobOutcome outcomeOf(JobFailure failure, const Connection* connection = nullptr)
{
    JobOutcome outcome;
    outcome.failure = connection && connection->stopped() ? JobFailure::cancelled : failure;
    if (outcome.failure == JobFailure::other)
        if (const char* text = cupsLastErrorString())
            outcome.systemText = QString::fromUtf8(text);
    return outcome;
}

// The HTTP status of an answer the service sent and then closed the connection on, unread because
// the document's upload failed on the closed connection first (as its size limit does).
int statusLeftOnSocket(http_t* http)
{
    char line[32] = {};
    const ssize_t n = ::recv(httpGetFd(http), line, sizeof line - 1, MSG_PEEK | MSG_DONTWAIT);
    int major = 0, minor = 0, status = 0;
    return n > 0 && std::sscanf(line, "HTTP/%d.%d %d", &major, &minor, &status) == 3 ? status : 0;
}

// The failure of a request on `connection` that ended with `status` (HTTP) or got no response.
JobOutcome failedRequest(const Connection& connection)
{
    const http_status_t http = httpGetStatus(connection.http());
    if (http == HTTP_STATUS_REQUEST_TOO_LARGE ||
        (httpError(connection.http()) != 0 && statusLeftOnSocket(connection.http()) == HTTP_STATUS_REQUEST_TOO_LARGE))
        return outcomeOf(JobFailure::tooLarge, &connection);
    if (httpError(connection.http()) != 0 || http == HTTP_STATUS_ERROR)
        return outcomeOf(JobFailure::unreachable, &connection);
    return outcomeOf(failureOf(cupsLastError()), &connection);
}

// The queue's state on `connection`.
JobOutcome queueState(const Connection& connection, const QByteArray& name)
{
    const QByteArray uri = printerUri(name);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    if (!response)
        return failedRequest(connection);
    const ipp_status_t status = ippGetStatusCode(response);
    JobOutcome outcome;
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        outcome = outcomeOf(failureOf(status), &connection);
    } else if (ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
               state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
        outcome.failure = JobFailure::stopped;
    } else if (ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
               accepting && !ippGetBoolean(accepting, 0)) {
        outcome.failure = JobFailure::notAccepting;
    }
    ippDelete(response);
    return outcome;
}

// A request on one job; `holdUntil` (Set-Job-Attributes) the job's new job-hold-until.
bool jobRequest(http_t* http, ipp_op_t op, const QByteArray& name, int id, const QByteArray& holdUntil = {})
{
    const QByteArray uri = printerUri(name);
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!holdUntil.isEmpty())
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, holdUntil.constData());
    ipp_t* response = cupsDoRequest(http, request, "/");
    const bool done = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    return done;
}

// Cancels a held job that was given up: at once when the service answers, else from a thread of
// its own that asks again every few seconds for some minutes. The job stays held meanwhile, so it
// prints nothing either way.
void cancelGivenUpJob(const QByteArray& name, int id, const QByteArray& server)
{
    const auto attempt = [name, id](int waitMs) {
        Connection connection({}, waitMs, waitMs);
        // A job that no longer is (cancelled, or the queue deleted) needs nothing more.
        return connection.http() && (jobRequest(connection.http(), IPP_OP_CANCEL_JOB, name, id) ||
                                     httpGetStatus(connection.http()) == HTTP_STATUS_OK);
    };
    if (attempt(500))
        return;
    std::thread([attempt, server] {
        cupsSetServer(server.constData());
        for (int i = 0; i < 100 && !attempt(3000); ++i)
            std::this_thread::sleep_for(std::chrono::seconds(2));
    }).detach();
}

std::mutex hookMutex;
std::function<void(int)> jobMadeHook;

struct Options {
    int count = 0;
    cups_option_t* options = nullptr;
    ~Options() { cupsFreeOptions(count, options); }
};

// Bounds the waits of Qt's requests on the UI thread's connection; one for the thread.
WaitBound uiThreadBound{{}, uiThreadWaitMs, true};

} // namespace

namespace {

std::atomic<int> unreadableStepForTesting{-1};

// Whether the answer to the request just made on `connection` could not be read (a line that is no
// HTTP, a body cut short: seen from a service under heavy load), so that the service may have done
// what was asked.
bool answerUnreadable(const Connection& connection, JobRequest step)
{
    if (int step_ = int(step); unreadableStepForTesting.compare_exchange_strong(step_, -1))
        return true;
    return !connection.stopped() && httpError(connection.http()) == EINVAL;
}

} // namespace

void rereadServerAddress() { cupsSetServer(nullptr); }

bool serviceAnswers(int waitMs)
{
    rereadServerAddress();
    Connection connection({}, waitMs, waitMs);
    if (!connection.http())
        return false;
    ipp_t* response = cupsDoRequest(connection.http(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    ippDelete(response);
    return response != nullptr;
}

void useServiceOnThisThread(bool answering)
{
    rereadServerAddress();
    if (!answering) {
        // A socket path that cannot exist: every request fails at once.
        cupsSetServer("/dev/null/no-print-service");
        return;
    }
    uiThreadBound.givenUpUntil = {}; // it answered just now
    if (http_t* http = _cupsConnect())
        httpSetTimeout(http, waitTickSeconds, keepWaiting, &uiThreadBound);
}

namespace {

// A connection of its own on `connection`, and the queue's state asked on it; asked once more, on a
// new connection, when the answer could not be read. Failure none leaves `connection` open.
JobOutcome connectAndAskQueue(std::optional<Connection>& connection, const std::stop_token& stop,
                              const QByteArray& name)
{
    JobOutcome state;
    for (int tries = 0; tries < 2; ++tries) {
        connection.emplace(stop, workerWaitMs, connectWaitMs);
        if (!connection->http())
            return outcomeOf(JobFailure::unreachable, &*connection);
        state = queueState(*connection, name);
        if (!answerUnreadable(*connection, JobRequest::queue))
            break;
    }
    return state;
}

} // namespace

JobOutcome checkQueue(const QString& printer, const std::stop_token& stop)
{
    rereadServerAddress(); // a worker thread runs many jobs
    if (stop.stop_requested())
        return outcomeOf(JobFailure::cancelled);
    std::optional<Connection> connection;
    return connectAndAskQueue(connection, stop, queueName(printer));
}

void setJobMadeHookForTesting(std::function<void(int)> hook)
{
    std::lock_guard lock(hookMutex);
    jobMadeHook = std::move(hook);
}

namespace {

// The state of job `id` (IPP job-state), or 0 when the service does not say.
int jobStateOf(const Connection& connection, const QByteArray& name, int id)
{
    const QByteArray uri = printerUri(name);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    ipp_attribute_t* state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
    const int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return value;
}

// Cancels this user's jobs on the queue that a Create-Job whose answer could not be read may have
// made: held without end, named `title`, made since `since` (a minute's leeway for the service's
// clock). Such a job would never print; this leaves nothing of it in the queue.
void cancelUnansweredJobs(const std::stop_token& stop, const QByteArray& name, const QByteArray& title, time_t since)
{
    Connection connection(stop, workerWaitMs, connectWaitMs);
    if (!connection.http())
        return;
    const QByteArray uri = printerUri(name);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    static const char* const wanted[] = {"job-id", "job-name", "job-state", "job-hold-until", "time-at-creation"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    struct Listed {
        int id = 0, state = 0;
        time_t made = 0;
        QByteArray name, hold;
    };
    QList<Listed> jobs;
    Listed job;
    const auto done = [&] {
        if (job.id > 0)
            jobs.append(job);
        job = Listed{};
    };
    for (ipp_attribute_t* a = response ? ippFirstAttribute(response) : nullptr; a; a = ippNextAttribute(response)) {
        const char* attribute = ippGetName(a);
        if (!attribute) {
            done(); // the separator between two jobs
            continue;
        }
        const QByteArray key(attribute);
        if (key == "job-id")
            job.id = ippGetInteger(a, 0);
        else if (key == "job-state")
            job.state = ippGetInteger(a, 0);
        else if (key == "time-at-creation")
            job.made = ippGetInteger(a, 0);
        else if (key == "job-name")
            job.name = ippGetString(a, 0, nullptr);
        else if (key == "job-hold-until")
            job.hold = ippGetString(a, 0, nullptr);
    }
    done();
    ippDelete(response);
    for (const Listed& listed : std::as_const(jobs))
        if (listed.state == IPP_JSTATE_HELD && listed.name == title && listed.hold == "indefinite" &&
            listed.made >= since - 60)
            cancelGivenUpJob(name, listed.id, cupsServer());
}

// One try of the job on `connection`: made held, its document sent, then let go. `unreadable` is set
// when an answer could not be read and nothing of the try is left to print, so that it may be tried
// once more.
JobOutcome sendJob(const Connection& connection, const QByteArray& name, const QByteArray& jobTitle, const Options& job,
                   const QByteArray& teachersHold, const QByteArray& pdf, const std::stop_token& stop, bool& unreadable)
{
    http_t* http = connection.http();
    const time_t madeFrom = std::time(nullptr);
    const int id = cupsCreateJob(http, name.constData(), jobTitle.constData(), job.count, job.options);
    if (answerUnreadable(connection, JobRequest::create)) {
        cancelUnansweredJobs(stop, name, jobTitle, madeFrom);
        unreadable = true;
        return outcomeOf(JobFailure::unreachable, &connection);
    }
    if (id <= 0)
        return failedRequest(connection);

    // Before the job is let go, nothing of it prints: it is cancelled, and tried once more when the
    // answer could not be read.
    bool answerLost = false; // the document's
    const auto abandon = [&](JobOutcome outcome, bool mayTryAgain = true) {
        unreadable = mayTryAgain && (answerLost || answerUnreadable(connection, JobRequest::document));
        cancelGivenUpJob(name, id, cupsServer());
        return outcome;
    };
    {
        std::function<void(int)> hook;
        {
            std::lock_guard lock(hookMutex);
            hook = jobMadeHook;
        }
        if (hook)
            hook(id);
    }
    if (cupsStartDocument(http, name.constData(), id, jobTitle.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        return abandon(failedRequest(connection));
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < pdf.size(); at += chunk) {
        const size_t n = size_t(std::min(chunk, pdf.size() - at));
        if (cupsWriteRequestData(http, pdf.constData() + at, n) != HTTP_STATUS_CONTINUE || connection.stopped())
            return abandon(failedRequest(connection));
    }
    const ipp_status_t status = cupsFinishDocument(http, name.constData());
    answerLost = answerUnreadable(connection, JobRequest::document);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || connection.stopped() || answerLost)
        return abandon(status == IPP_STATUS_ERROR_REQUEST_ENTITY ? outcomeOf(JobFailure::tooLarge, &connection)
                                                                 : failedRequest(connection));
    // The whole document is there: the job may print, or wait as the panel asked.
    const auto letGo = [&](http_t* on) {
        return teachersHold.isEmpty() ? jobRequest(on, IPP_OP_RELEASE_JOB, name, id)
                                      : teachersHold == "indefinite" ||
                                            jobRequest(on, IPP_OP_SET_JOB_ATTRIBUTES, name, id, teachersHold);
    };
    bool letGone = letGo(http);
    if (answerUnreadable(connection, JobRequest::release)) {
        // Asked again on a connection of its own; a job no longer held was let go the first time.
        Connection again(stop, workerWaitMs, connectWaitMs);
        const auto released = [&] {
            const int state = jobStateOf(again, name, id);
            return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED ||
                   state == IPP_JSTATE_COMPLETED;
        };
        letGone = again.http() && (letGo(again.http()) || (teachersHold.isEmpty() && released()));
        if (!letGone)
            return abandon(again.http() ? failedRequest(again) : outcomeOf(JobFailure::unreachable), false);
    }
    if (!letGone)
        return abandon(failedRequest(connection), false);
    return JobOutcome{JobFailure::none, id, {}};
}

} // namespace

void setUnreadableAnswerForTesting(std::optional<JobRequest> step)
{
    unreadableStepForTesting.store(step ? int(*step) : -1);
}

JobOutcome submitPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                     const QList<JobOption>& options, const std::stop_token& stop)
{
    rereadServerAddress();
    const QByteArray name = queueName(printer);
    const QByteArray jobTitle = title.toUtf8();
    if (stop.stop_requested())
        return outcomeOf(JobFailure::cancelled);
    std::optional<Connection> first;
    if (JobOutcome state = connectAndAskQueue(first, stop, name); state.failure != JobFailure::none)
        return state;
    const Connection& connection = *first;

    Options job;
    QByteArray teachersHold; // a hold chosen in the panel, which the job keeps once whole
    for (const JobOption& option : options) {
        job.count = cupsAddOption(option.name.constData(), option.value.constData(), job.count, &job.options);
        if (option.name == "job-hold-until" && option.value != "no-hold")
            teachersHold = option.value;
    }
    job.count = cupsAddOption("job-hold-until", "indefinite", job.count, &job.options);
    bool unreadable = false;
    JobOutcome outcome = sendJob(connection, name, jobTitle, job, teachersHold, pdf, stop, unreadable);
    if (!unreadable || stop.stop_requested())
        return outcome;
    // An answer that could not be read left nothing to print: once more, on a connection of its own.
    Connection again(stop, workerWaitMs, connectWaitMs);
    if (!again.http())
        return outcomeOf(JobFailure::unreachable, &again);
    unreadable = false;
    return sendJob(again, name, jobTitle, job, teachersHold, pdf, stop, unreadable);
}

} // namespace zv::print
