#include "Platform/Print/PrintJob.h"

#include <cups/cups.h>

#include <algorithm>

namespace zv::print {

namespace {

JobFailure failureOf(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
        return JobFailure::notAccepting;
    case IPP_STATUS_ERROR_NOT_FOUND:
        return JobFailure::noPrinter;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return JobFailure::unreachable;
    default:
        return JobFailure::other;
    }
}

JobOutcome failed(JobFailure failure)
{
    JobOutcome outcome;
    outcome.failure = failure;
    if (const char* text = cupsLastErrorString())
        outcome.systemText = QString::fromUtf8(text);
    return outcome;
}

struct Destination {
    cups_dest_t* dest = nullptr;
    ~Destination() { cupsFreeDests(dest ? 1 : 0, dest); }
};

struct Options {
    int count = 0;
    cups_option_t* options = nullptr;
    ~Options() { cupsFreeOptions(count, options); }
};

} // namespace

void rereadServerAddress() { cupsSetServer(nullptr); }

JobOutcome submitPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                     const QList<JobOption>& options, const std::stop_token& stop)
{
    rereadServerAddress(); // a worker thread runs many jobs
    const QByteArray name = printer.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray instance = printer.section(QLatin1Char('/'), 1).toUtf8();
    const QByteArray jobTitle = title.toUtf8();

    Destination destination;
    destination.dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!destination.dest) {
        const ipp_status_t status = cupsLastError();
        return failed(status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL
                          ? JobFailure::unreachable
                          : JobFailure::noPrinter);
    }
    const cups_dest_t* dest = destination.dest;
    if (const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        state && qstrcmp(state, "5") == 0)
        return JobOutcome{JobFailure::stopped, 0, {}};
    if (const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        accepting && qstrcmp(accepting, "false") == 0)
        return JobOutcome{JobFailure::notAccepting, 0, {}};
    if (stop.stop_requested())
        return JobOutcome{JobFailure::cancelled, 0, {}};

    Options job;
    for (const JobOption& option : options)
        job.count = cupsAddOption(option.name.constData(), option.value.constData(), job.count, &job.options);
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), job.count, job.options);
    if (id <= 0)
        return failed(failureOf(cupsLastError()));

    const auto abandon = [&](JobOutcome outcome) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0);
        return outcome;
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), id, jobTitle.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        return abandon(failed(failureOf(cupsLastError())));
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < pdf.size(); at += chunk) {
        const size_t n = size_t(std::min(chunk, pdf.size() - at));
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData() + at, n) != HTTP_STATUS_CONTINUE) {
            JobOutcome outcome = failed(JobFailure::other);
            cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
            return abandon(outcome);
        }
    }
    const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return abandon(failed(failureOf(status)));
    return JobOutcome{JobFailure::none, id, {}};
}

} // namespace zv::print
