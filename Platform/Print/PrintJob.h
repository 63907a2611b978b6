#pragma once
// Print jobs through the system's print service (CUPS): a finished PDF sent to a queue, and what
// the service answered. Every wait on the service is bounded and ended by a stop. Blocking: for a
// worker thread, never the UI thread (see useServiceOnThisThread).
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

namespace zv::print {

struct JobOption {
    QByteArray name;
    QByteArray value;
};

enum class JobFailure {
    none,
    noPrinter,    // the service knows no such queue
    notAccepting, // the queue refuses jobs (rejecting, or full)
    stopped,      // the queue is stopped: a job would wait there and print nothing
    unreachable,  // the service itself did not answer
    tooLarge,     // the job is larger than the service takes (its MaxRequestSize)
    cancelled,    // stopped by the caller; nothing of the job is left to print
    other,        // the service refused or failed the job otherwise
};

struct JobOutcome {
    JobFailure failure = JobFailure::none;
    int jobID = 0;      // the service's number of the accepted job
    QString systemText; // the service's own words about a failure of kind `other`
};

// Makes the calling thread read the print service's address again (CUPS_SERVER, the client
// configuration) at its next request; each thread keeps the address it read first.
void rereadServerAddress();

// Whether the print service at the address as it is now answers a request within about `waitMs`
// milliseconds.
bool serviceAnswers(int waitMs);

// For the UI thread, whose requests are Qt's print panel's own: rereads the address and, when the
// service `answering`, bounds every wait of the thread's connection to about a second; else points
// the thread at no service at all, so that the panel offers only a file and nothing waits.
void useServiceOnThisThread(bool answering);

// Whether the queue `printer` ("name" or "name/instance") takes jobs now: failure none, or
// noPrinter, notAccepting, stopped, unreachable or cancelled (on a stop). An answer that cannot be
// read is asked for once more.
JobOutcome checkQueue(const QString& printer, const std::stop_token& stop = {});

// Sends `pdf` as one document to the queue with the job's options. The job is made held and let go
// only once the service has the whole document, so that a stop, a failure or a service that stalls
// leaves nothing of it to print; a stop cancels a job already made (also later, once the service
// answers again). An answer that cannot be read (a service under heavy load) is recovered from: the
// job, which cannot have printed, is cancelled and sent once more; a job that was let go is
// asked after. The job counts as accepted only when the service took the whole document.
JobOutcome submitPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                     const QList<JobOption>& options, const std::stop_token& stop = {});

// Called on the submitting thread once the service has made the job, before its document is sent.
void setJobMadeHookForTesting(std::function<void(int jobID)> hook);

// The requests whose answer, when it cannot be read, checkQueue and submitPdf recover from: the job
// made held, its document, its letting go, and the queue's state asked first.
enum class JobRequest { create, document, release, queue };
// The next answer to `step` counts as one that could not be read, whatever the service answered.
void setUnreadableAnswerForTesting(std::optional<JobRequest> step);

} // namespace zv::print
