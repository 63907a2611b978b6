#include "Zervikon/App/RunningPrintQuestion.h"

#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/Session/WindowAlerts.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>

namespace zv {

struct RunningPrintQuestion::Pending {
    Leave leave = Leave::quit;
    bool everyJob = true;
    QPointer<QWidget> window;
    std::function<void()> goOn;
    // The question shows over `over`, and which showing it is (an answer to an earlier one is old).
    bool asking = false;
    QPointer<QWidget> over;
    int showing = 0;
    // Waiting for the jobs to end.
    bool waiting = false;
    bool done = false;

    // The window whose jobs count; none for every job.
    const QWidget* jobsOf() const { return everyJob ? nullptr : window.data(); }
};

namespace {

WindowAlert questionFor(RunningPrintQuestion::Leave leave, const QList<NativePDFPrinter::RunningJob>& jobs)
{
    QList<NativePDFPrinter::RunningJob> printing;
    std::copy_if(jobs.cbegin(), jobs.cend(), std::back_inserter(printing),
                 [](const NativePDFPrinter::RunningJob& job) { return !job.stopping; });
    WindowAlert alert;
    alert.title = printing.size() == 1 && !printing.first().title.isEmpty()
                      ? QStringLiteral("“%1” wordt nog afgedrukt.").arg(printing.first().title)
                      : QStringLiteral("Er wordt nog afgedrukt.");
    alert.message = leave == RunningPrintQuestion::Leave::quit
                        ? QStringLiteral("Als je wacht, stopt Zervikon zodra het afdrukken klaar is. Als je het "
                                         "afdrukken stopt, wordt er niets afgedrukt.")
                        : QStringLiteral("Als je wacht, sluit het venster zodra het afdrukken klaar is. Als je het "
                                         "afdrukken stopt, wordt er niets afgedrukt.");
    alert.buttons = {
        WindowAlertButton{RunningPrintQuestion::waitTitle, WindowAlertButton::Role::normal, true, {}, true},
        WindowAlertButton{RunningPrintQuestion::stopTitle, WindowAlertButton::Role::destructive, true, {}, false},
        WindowAlertButton{QStringLiteral("Annuleer"), WindowAlertButton::Role::cancel, true, {}, false},
    };
    return alert;
}

// The progress panel to ask over: the first of a job still printing.
QWidget* panelOf(const QList<NativePDFPrinter::RunningJob>& jobs)
{
    for (const NativePDFPrinter::RunningJob& job : jobs)
        if (job.panel && !job.stopping)
            return job.panel;
    for (const NativePDFPrinter::RunningJob& job : jobs)
        if (job.panel)
            return job.panel;
    return nullptr;
}

} // namespace

RunningPrintQuestion::RunningPrintQuestion(WindowAlerts& alerts) : alerts_(alerts), context_(std::make_unique<QObject>()) {}

RunningPrintQuestion::~RunningPrintQuestion()
{
    for (const std::shared_ptr<Pending>& p : std::as_const(pending_))
        p->done = true;
}

bool RunningPrintQuestion::mayLeave(Leave leave, QWidget* window, std::function<void()> goOn)
{
    const auto found = std::find_if(pending_.cbegin(), pending_.cend(), [&](const std::shared_ptr<Pending>& p) {
        return p->leave == leave && p->everyJob == (window == nullptr) && (!window || p->window == window);
    });
    std::shared_ptr<Pending> pending = found == pending_.cend() ? nullptr : *found;
    const QList<NativePDFPrinter::RunningJob> jobs = NativePDFPrinter::runningJobsOf(window);
    if (jobs.isEmpty()) {
        if (pending)
            finish(pending, false);
        return true;
    }
    if (!pending) {
        pending = std::make_shared<Pending>();
        pending->leave = leave;
        pending->everyJob = window == nullptr;
        pending->window = window;
        pending_.append(pending);
    }
    pending->goOn = std::move(goOn);
    const bool stillPrinting = std::any_of(jobs.cbegin(), jobs.cend(), [](const NativePDFPrinter::RunningJob& job) {
        return !job.stopping;
    });
    if (!stillPrinting) {
        waitForJobs(pending);
        return false;
    }
    if (pending->asking) {
        if (pending->over) {
            pending->over->window()->raise();
            pending->over->window()->activateWindow();
        }
        return false;
    }
    ask(pending);
    return false;
}

void RunningPrintQuestion::ask(const std::shared_ptr<Pending>& pending)
{
    const QList<NativePDFPrinter::RunningJob> jobs = NativePDFPrinter::runningJobsOf(pending->jobsOf());
    QWidget* over = panelOf(jobs);
    // The question comes over the print's panel, its window brought to the front first.
    if (over) {
        if (QWidget* parent = over->parentWidget())
            parent->window()->raise();
        over->raise();
        over->activateWindow();
    }
    pending->asking = true;
    pending->over = over;
    const int showing = ++pending->showing;
    // Jobs that end while the question shows take it away: the leave goes on as after a wait.
    waitForJobs(pending);
    if (pending->done)
        return;
    const std::weak_ptr<Pending> weak = pending;
    alerts_.present(over, questionFor(pending->leave, jobs), [this, weak, showing](std::optional<int> choice) {
        const std::shared_ptr<Pending> p = weak.lock();
        if (!p || p->done || !p->asking || p->showing != showing)
            return;
        p->asking = false;
        if (choice == 0)
            return; // the jobs are waited for already
        if (choice == 1) {
            NativePDFPrinter::cancelJobsOf(p->jobsOf());
            return;
        }
        finish(p, false);
    });
}

void RunningPrintQuestion::waitForJobs(const std::shared_ptr<Pending>& pending)
{
    if (pending->waiting)
        return;
    pending->waiting = true;
    const std::weak_ptr<Pending> weak = pending;
    NativePDFPrinter::whenJobsOfEnded(pending->jobsOf(), [this, weak](bool failed) {
        const std::shared_ptr<Pending> p = weak.lock();
        if (!p || p->done)
            return;
        if (p->asking) {
            p->asking = false;
            alerts_.dismiss(p->over);
        }
        // A failure is told by its job; the quit (the close) is not gone on with over it.
        finish(p, !failed);
    });
}

void RunningPrintQuestion::finish(const std::shared_ptr<Pending>& pending, bool goOn)
{
    if (pending->done)
        return;
    pending->done = true;
    pending_.removeOne(pending);
    if (!goOn || !pending->goOn)
        return;
    // On a later turn: the answer or the job report that led here has ended first.
    QTimer::singleShot(0, context_.get(), std::move(pending->goOn));
}

} // namespace zv
