#pragma once
// Print jobs through the system's print service (CUPS): a finished PDF sent to a queue, and what
// the service answered. Blocking: for a worker thread, never the UI thread.
#include <QByteArray>
#include <QList>
#include <QString>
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
    cancelled,    // stopped before the job was created
    other,        // the service refused or failed the job otherwise
};

struct JobOutcome {
    JobFailure failure = JobFailure::none;
    int jobID = 0;      // the service's number of the accepted job
    QString systemText; // the service's own words about a failure
};

// Makes the calling thread read the print service's address again (CUPS_SERVER, the client
// configuration) at its next request; each thread keeps the address it read first.
void rereadServerAddress();

// Sends `pdf` as one document to the queue `printer` ("name" or "name/instance") with the job's
// options, to the service's address as it is now. The job counts as accepted only when the
// service took the whole document.
JobOutcome submitPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                     const QList<JobOption>& options, const std::stop_token& stop = {});

} // namespace zv::print
