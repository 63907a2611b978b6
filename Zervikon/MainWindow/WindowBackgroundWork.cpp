/*
 * Starts the scan recognition and the student feedback of one project window and puts their
 * results into the project. recognizeScans checks its conditions, asks the teacher where needed
 * and hands a request to the run; page texts and reference headings are then written as they
 * arrive, names or question starts at the end. Feedback goes through a queue that fetches current
 * evidence and saves through callbacks. The callbacks of both reach the window through a weak
 * handle, so one that arrives after the window is gone does nothing.
 */
#include "Zervikon/MainWindow/WindowBackgroundWork.h"

#include "Platform/Timing/Scheduler.h"
#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/MainWindow/WorkflowStepActions.h"
#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/RecognitionControls.h"
#include "Zervikon/ProjectWindow/RecognitionScope.h"
#include "Zervikon/ProjectWindow/StepEntryPoints.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Session/ProjectChange.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/WindowAlerts.h"

#include <algorithm>
#include <variant>

namespace zv {

namespace {

// The local model's offer before a recognition the teacher starts: the download or the wait for it,
// recognising without the model, or nothing.
WindowAlert qwenChoiceAlert(bool waitingForDownload)
{
    const QwenModelAlert choice = QwenModelPrompts::recognitionChoiceAlert(waitingForDownload);
    WindowAlert alert{choice.title, choice.message, {}};
    // The buttons keep their order, because withQwenDownloadOffer reads the answer by index: 0
    // downloads, 1 goes on without the model.
    for (const QwenModelAlert::Button& b : choice.buttons) {
        WindowAlertButton button{b.title, b.role == QwenModelAlert::Button::Role::cancel ? WindowAlertButton::Role::cancel
                                          : b.role == QwenModelAlert::Button::Role::destructive
                                              ? WindowAlertButton::Role::destructive
                                              : WindowAlertButton::Role::normal};
        button.isDefault = b.isDefault;
        alert.buttons << button;
    }
    return alert;
}

RecognitionControls::ModelState modelStateOf(QwenModelStore::State::Kind kind)
{
    using K = QwenModelStore::State::Kind;
    using M = RecognitionControls::ModelState;
    switch (kind) {
    case K::downloading: return M::downloading;
    case K::failed: return M::failed;
    case K::unavailable: return M::unavailable;
    case K::notInstalled: return M::notInstalled;
    case K::installed: return M::installed;
    }
    // Reached just for a value outside the enumeration; such a state counts as unavailable.
    return M::unavailable;
}

// Calls `done` on the UI thread once the model store no longer downloads (true: the model is in),
// looking every half second.
void awaitQwenDownload(Scheduler& clock, std::function<void(bool)> done)
{
    // Each look that still finds a download plans the next one and passes the callback on, so done
    // runs once. A download that ends 1.2 seconds after the call is noticed at the third look,
    // after about 1.5 seconds. A failed or missing model also ends the wait, with false.
    clock.after(std::chrono::milliseconds(500), [&clock, done = std::move(done)]() mutable {
        const QwenModelStore::State::Kind kind = QwenModelStore::shared().state().kind;
        if (kind == QwenModelStore::State::Kind::downloading)
            awaitQwenDownload(clock, std::move(done));
        else
            done(kind == QwenModelStore::State::Kind::installed);
    });
}

// The parts of the project a run's pass read: its names or question starts no longer fit a
// project that changed in them since (the reference headings are checked on their own).
ProjectChange::Aspects passInputs(ScanRecognitionScope scope)
{
    using A = ProjectChange::Aspect;
    // A names run depends on the scans and the roster. A questions run depends on the questions as
    // well, so editing a question during a names run does not discard its names.
    const ProjectChange::Aspects names = A::scans | A::roster;
    return scope == ScanRecognitionScope::names ? names : names | A::questions;
}

// What the task centre says of a run whose pass no longer fitted the project.
QString passNotApplied(ProjectChange::Aspects changed, ScanRecognitionScope scope)
{
    using A = ProjectChange::Aspect;
    // One cause is named even when several changed, the roster before the questions and the
    // questions before the scans. If roster and questions both changed, the message speaks of the
    // class list.
    const QString what = changed.testFlag(A::roster)      ? QStringLiteral("De klassenlijst is")
                         : changed.testFlag(A::questions) ? QStringLiteral("De opgaven zijn")
                                                          : QStringLiteral("Het leerlingwerk is");
    return what + QStringLiteral(" tijdens de herkenning gewijzigd. De gelezen tekst van de scanpagina’s is bewaard; ") +
           (scope == ScanRecognitionScope::names ? QStringLiteral("de herkende namen zijn niet toegepast.")
                                                 : QStringLiteral("de herkende opgaven zijn niet toegepast."));
}

// Joins several lambdas into one callable, so that std::visit picks the one matching the type of a
// recognition step.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

WindowBackgroundWork::WindowBackgroundWork(ProjectWindowController& controller) : controller_(controller)
{
    feedback_.setService(service_);
    feedback_.setTasks(&controller_.context().tasks);
    // The feedback queue signals its changes here; the empty update gives the window a pass in
    // which to redraw without changing the state.
    feedback_.setChanged([weak = std::weak_ptr<ProjectWindowController*>(controller_.handle())] {
        if (const auto held = weak.lock())
            (*held)->update({});
    });
}

WindowBackgroundWork::~WindowBackgroundWork() = default;

void WindowBackgroundWork::setLocalWorkService(std::shared_ptr<LocalWorkService> service)
{
    // The queue gets the same service as the scan recognition, so the two do not work with
    // different ones. A run that has already started was handed its own shared pointer.
    service_ = std::move(service);
    feedback_.setService(service_);
}

WindowLookups::RecognitionRun WindowBackgroundWork::recognitionRun() const
{
    WindowLookups::RecognitionRun run;
    run.scope = recognition_.scope();
    run.progress = recognition_.progress();
    run.completedUnitCount = recognition_.completedUnitCount();
    run.totalUnitCount = recognition_.totalUnitCount();
    run.isStopping = recognition_.isStopping();
    return run;
}

void WindowBackgroundWork::publishRecognition()
{
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    // The stop action looks the run up through the controller when it is used, so the task centre
    // can keep it for longer than the window lives.
    controller_.context().tasks.update(WindowLookups::recognitionActivity(recognitionRun()),
                                      controller_.state().recognitionActivityID,
                                      WindowLookups::footerReferenceName(controller_.state()), [weak] {
                                          if (const auto held = weak.lock())
                                              (*held)->work().recognition_.stop();
                                      });
}

void WindowBackgroundWork::startAutomaticWork(const std::optional<AutomaticLocalWork>& key)
{
    if (!key || controller_.isClosed())
        return;
    // The key was worked out earlier, and the project or state may have moved on since. Work
    // starts only if the controller would ask for exactly the same work now; otherwise this call
    // does nothing.
    const std::optional<AutomaticLocalWork> now = controller_.automaticLocalWork();
    if (!now || *now != *key)
        return;
    // Both kinds of automatic work pass automatic as true, which keeps failure messages and
    // confirmations away from the teacher. Feedback also passes allowPartial as false.
    if (const auto* feedback = std::get_if<AutomaticFeedbackWork>(&*now))
        enqueueStudentFeedback(feedback->students, false, true);
    else if (const auto* scans = std::get_if<AutomaticScanWork>(&*now))
        recognizeScans(scans->pages, scans->scope, false, true);
}

void WindowBackgroundWork::withQwenDownloadOffer(std::function<void()> action)
{
    if (controller_.isClosed() || !action)
        return;
    using RecognitionControls::ModelChoice;
    // The offer can outlast this call, as it may wait for an answer or a download. Its services
    // and window callbacks therefore hold no reference to this object, just the weak handle and
    // the clock.
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    Scheduler* clock = &controller_.context().clock;
    RecognitionControls::DownloadOffer::Services services;
    services.installed = [] { return QwenModelStore::shared().state().kind == QwenModelStore::State::Kind::installed; };
    services.state = [] { return modelStateOf(QwenModelStore::shared().state().kind); };
    services.failureMessage = [] { return std::optional(QwenModelStore::shared().state().message); };
    services.ask = [weak](bool waiting, std::function<void(ModelChoice)> answered) {
        const auto held = weak.lock();
        // For a window that is gone or closed the question is not asked and answered is not
        // called, so the offer goes no further.
        if (!held || (*held)->isClosed())
            return;
        (*held)->context().alerts.present((*held)->windowObject(), qwenChoiceAlert(waiting),
                                         [answered](std::optional<int> button) {
                                             // The alert gives no index when it is dismissed
                                             // without a button. That equals neither 0 nor 1, so
                                             // it counts as cancel, like the other buttons.
                                             answered(button == 0   ? ModelChoice::download
                                                      : button == 1 ? ModelChoice::continueWithoutModel
                                                                    : ModelChoice::cancel);
                                         });
    };
    services.startDownload = [] { QwenModelStore::shared().startDownload(); };
    services.waitForDownload = [clock](std::function<void(bool)> done) { awaitQwenDownload(*clock, std::move(done)); };
    RecognitionControls::DownloadOffer::Window window;
    window.queued = [weak]() -> std::optional<QUuid> {
        const auto held = weak.lock();
        return held ? (*held)->state().queuedQwenRecognition : std::nullopt;
    };
    window.setQueued = [weak](std::optional<QUuid> token) {
        if (const auto held = weak.lock(); held && !(*held)->isClosed())
            (*held)->update([&](WindowState& s) { s.queuedQwenRecognition = token; });
    };
    window.recognitionRuns = [weak] {
        const auto held = weak.lock();
        // A window that is gone counts as one with a run in progress.
        return !held || (*held)->work().recognition_.isRunning();
    };
    window.reportFailure = [weak](QString message) {
        if (const auto held = weak.lock(); held && !(*held)->isClosed())
            (*held)->sheets().reportFailure(message);
    };
    RecognitionControls::DownloadOffer(std::move(services), std::move(window)).run(std::move(action));
}

// Returns true once a run has started, false when a condition fails, the teacher declines or the
// job refuses the request. The silent checks come first, so the teacher is not asked about a run
// that could not start. A null selection leaves the choice of pages to
// LocalWorkInputs::pendingPages. With automatic set, the missing-input question and the failure
// messages are left out; the question about repeating depends on confirmRepeat alone.
bool WindowBackgroundWork::recognizeScans(const std::optional<QList<PageRef>>& selection, ScanRecognitionScope scope,
                                          bool confirmRepeat, bool automatic)
{
    // Names need the assessment to be set up, questions need scans whose questions can be
    // recognised. It takes the project as an argument because it is asked twice, before the
    // confirmations and after them.
    const auto setUp = [scope](const Project& p) {
        return scope == ScanRecognitionScope::names ? p.hasAssessmentSetup() : canRecognizeScanQuestions(p);
    };
    if (controller_.isClosed() || recognition_.isRunning())
        return false;
    if (controller_.project().allPages().isEmpty())
        return false;
    // Automatic work waits for the model; a run the teacher starts may go on without it.
    if (automatic && !QwenModelStore::shared().isReady())
        return false;
    if (!setUp(controller_.project()))
        return false;
    // A missing service gives an empty reason, which refuses the run without a message. A service
    // that names a reason has it shown to the teacher, unless the work is automatic.
    if (const auto reason = service_ ? service_->unavailableReason() : std::optional(QString())) {
        if (!automatic && !reason->isEmpty())
            controller_.sheets().reportFailure(*reason);
        return false;
    }
    if (!automatic) {
        // A run the teacher starts goes on with missing input files only when confirmed.
        if (const auto ask = StepEntryPoints::missingInputConfirmation(controller_.project()))
            if (!controller_.context().alerts.confirm(controller_.windowObject(), ask->message, ask->informativeText,
                                                     ask->proceed))
                return false;
        // The window can close while the confirmation is open, so this is checked before the
        // project is used again.
        if (controller_.isClosed())
            return false;
    }
    if (confirmRepeat) {
        const LocalRecognitionModel model = RecognitionScope::preferredModel(scope);
        // The question about repeating looks at the pages that would be read now, not at the whole
        // project, so new pages beside older, already recognised ones do not trigger it by
        // themselves.
        const QList<PageRef> pending = LocalWorkInputs::pendingPages(controller_.project(), scope, selection);
        if (RecognitionScope::hasRun(scope, model, controller_.project(), pending)) {
            const Recognition::RepeatConfirmation ask = Recognition::repeatConfirmation(
                model, scope == ScanRecognitionScope::names ? Recognition::repeatDetailForNames()
                                                            : Recognition::repeatDetailForQuestions());
            if (!controller_.context().alerts.confirm(controller_.windowObject(), ask.message, ask.informativeText, ask.proceed))
                return false;
        }
    }
    // Either confirmation may have let other events through, so a run may have started or the
    // window closed in the meantime. The project and the pending pages are read again below for
    // the same reason.
    if (controller_.isClosed() || recognition_.isRunning())
        return false;
    const Project& p = controller_.project();
    RecognitionRequest request;
    request.scope = scope;
    request.selection = selection;
    request.pages = LocalWorkInputs::pendingPages(p, scope, selection);
    request.automatic = automatic;
    request.confirmRepeat = confirmRepeat;
    // Reference headings belong to a questions run. They are left out when the teacher chose pages
    // and none of those is pending: pages and references are then both empty and the check below
    // ends the call, instead of the choice of scan pages starting a run over the reference
    // documents.
    if (scope == ScanRecognitionScope::questions && !(selection && !automatic && request.pages.isEmpty()))
        request.references = LocalWorkInputs::referenceRecognitionTargets(p, controller_.state(), automatic);
    if (request.pages.isEmpty() && request.references.isEmpty())
        return false;
    if (!setUp(p))
        return false;
    request.project = p;
    request.modelDirectory = QwenModelStore::shared().installedDirectory();
    request.systemModelReady = !automatic && Recognition::localModelReady();
    LocalWorkInputs::rememberRecognitionAttempt(controller_.stateRecord(), p, scope, request.pages, request.references);
    // The project as the run last saw it (at its start, then after each of its own writes), and what
    // of its pass's inputs others changed since it started.
    struct Seen {
        Project project;
        ProjectChange::Aspects changed;
    };
    // Shared by the delivered and finished callbacks, which compare against the same last seen
    // project and add to the same set of changes.
    const auto seen = std::make_shared<Seen>(Seen{p, {}});
    const ProjectChange::Aspects inputs = passInputs(scope);
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    RecognitionJob::Callbacks callbacks;
    callbacks.changed = [weak] {
        if (const auto held = weak.lock())
            (*held)->update({});
    };
    callbacks.delivered = [weak, seen, inputs](const QList<RecognitionStep>& steps) {
        const auto held = weak.lock();
        if (!held || (*held)->isClosed())
            return;
        ProjectWindowController& self = **held;
        // Compared before the steps are written and taken as the new baseline afterwards, so the
        // run's own writes do not count as changes by others. The flags are added up: a roster
        // edit between the first and second delivery stays marked, though the baseline then
        // already contains it.
        seen->changed |= ProjectChange::between(seen->project, self.project()).aspects & inputs;
        self.work().takeRecognitionSteps(steps);
        seen->project = self.project();
    };
    callbacks.finished = [weak, seen, inputs, scope, automatic](const RecognitionEdit& edit, bool stopped) {
        const auto held = weak.lock();
        if (!held)
            return;
        ProjectWindowController& self = **held;
        if (self.isClosed())
            return;
        // Covers the time between the last delivery and the end of the run.
        seen->changed |= ProjectChange::between(seen->project, self.project()).aspects & inputs;
        // Without an edit there is nothing left to apply, so the task is closed with no write.
        if (!edit) {
            WindowLookups::finishRecognition(self.context().tasks, self.state(),
                                             stopped ? BackgroundTaskOutcome::cancelled : BackgroundTaskOutcome::success);
            return;
        }
        // The pages' text is in already; names or starts read from a roster, questions or scans
        // that changed since no longer fit and are left out.
        if (seen->changed) {
            // A stopped run is reported as cancelled without an explanation; the text about the
            // outdated pass is kept for one that ran to its end.
            WindowLookups::finishRecognition(self.context().tasks, self.state(),
                                             stopped ? BackgroundTaskOutcome::cancelled : BackgroundTaskOutcome::partial,
                                             stopped ? std::nullopt : std::optional(passNotApplied(seen->changed, scope)));
            return;
        }
        RecognitionWindow window;
        window.assigning = WindowLookups::assigning(self.state());
        const QSet<PageRef>& selected = self.state().selectedScanPages;
        // Going through the project's pages instead of the set gives the hint its pages in project
        // order and drops selected pages that the project no longer has.
        for (const PageRef& page : self.project().allPages())
            if (selected.contains(page))
                window.pagesForModelHint << page;
        window.showModelHint = [&self](const QStringList& names, const QList<PageRef>& pages) {
            return self.work().showModelHint(names, pages);
        };
        window.assign = [](Project& project, const QList<PageRef>& pages, const QUuid& student) {
            return WorkflowActions::assignPages(project, pages, student);
        };
        Project copy = self.project();
        // The edit works on a copy, so the project changes in one write, and not at all when the
        // edit reports no change.
        const RecognitionEnd end = edit(copy, window);
        if (end.changed)
            self.write(copy, QStringLiteral("Herkenning"));
        // Stopping takes precedence: a run that was stopped and also has a failure is shown as
        // cancelled, not as partial.
        const BackgroundTaskOutcome outcome = stopped       ? BackgroundTaskOutcome::cancelled
                                              : end.failure ? BackgroundTaskOutcome::partial
                                                            : BackgroundTaskOutcome::success;
        WindowLookups::finishRecognition(self.context().tasks, self.state(), outcome);
        if (end.failure && !automatic && !stopped)
            self.sheets().reportFailure(*end.failure);
    };
    callbacks.failed = [weak, automatic](const QString& message) {
        const auto held = weak.lock();
        if (!held || (*held)->isClosed())
            return;
        WindowLookups::finishRecognition((*held)->context().tasks, (*held)->state(), BackgroundTaskOutcome::failed);
        // The task centre shows the failure in either case; the message to the teacher is for runs
        // the teacher started.
        if (!automatic)
            (*held)->sheets().reportFailure(message);
    };
    // A refused start returns before the task centre hears of the run, so no task is left there
    // without an end.
    if (!recognition_.start(service_, std::move(request), std::move(callbacks)))
        return false;
    WindowLookups::trackRecognitionStart(
        controller_.context().tasks, controller_.state(), recognitionRun(),
        [weak] {
            if (const auto held = weak.lock())
                (*held)->work().recognition_.stop();
        },
        automatic);
    // The launch animation is for runs the teacher started; automatic work begins without it.
    if (!automatic)
        animateLaunch();
    controller_.update({});
    return true;
}

void WindowBackgroundWork::takeRecognitionSteps(const QList<RecognitionStep>& steps)
{
    // The steps of a delivery are collected in this copy and lead to at most one write and one
    // state update, however many pages they hold. Later steps see what earlier ones added, so
    // headings from two documents are merged one after the other.
    Project changed = controller_.project();
    bool wrote = false;
    QMap<InputKind, std::pair<ReferenceRequest, QMap<QString, QList<ReferenceLocation>>>> headings;
    bool referencesDone = false;
    // Built at the first page text and reused for the rest of the delivery. That holds because no
    // step here adds or removes scans or pages.
    std::optional<QSet<PageRef>> present;
    for (const RecognitionStep& step : steps)
        std::visit(Overloaded{
                       // Headings of a document that was replaced, or of questions that changed, are dropped.
                       [&](const OrderedQuestionRecognition::ReferenceHeadings& found) {
                           const ReferenceRequest request{found.data, found.questionNumbers()};
                           // Rebuilds the request from what was found and compares it with what
                           // the project would ask now. If the document has other bytes or a
                           // question number was added since, the two differ and these headings
                           // are skipped, while the other steps still count.
                           if (!(WindowLookups::referenceRequest(changed, found.kind) == request))
                               return;
                           headings.insert(found.kind, {request, found.sections});
                           QList<Question> merged = found.merged(changed.questions);
                           if (merged != changed.questions) {
                               changed.questions = std::move(merged);
                               wrote = true;
                           }
                       },
                       [&](const ReferenceHeadingsDone&) { referencesDone = true; },
                       // A page's text goes in while the page is still part of the same scan.
                       [&](const RecognizedPageText& read) {
                           if (!present) {
                               const QList<PageRef> pages = changed.allPages();
                               present = QSet<PageRef>(pages.cbegin(), pages.cend());
                           }
                           const auto scan = std::find_if(changed.scans.cbegin(), changed.scans.cend(),
                                                          [&](const ScanFile& f) { return f.id == read.page.scanID; });
                           // The id alone is not enough: a scan can keep its id and get other
                           // contents. Text read from the old bytes is then dropped, as is text
                           // for a page that has since been removed.
                           if (scan == changed.scans.cend() || !sameBytes(scan->data(), read.scan) ||
                               !present->contains(read.page))
                               return;
                           const auto it = changed.ocr.constFind(read.page);
                           const PageAnalysis stored = LocalRecognitionRun::storedResult(
                               it == changed.ocr.cend() ? std::nullopt : std::optional(*it), read.result);
                           // A result equal to the stored one is not a change, so reading a page
                           // again with the same outcome causes no write.
                           if (it == changed.ocr.cend() || *it != stored) {
                               changed.ocr.insert(read.page, stored);
                               wrote = true;
                           }
                       }},
                   step);
    if (wrote)
        controller_.write(changed, QStringLiteral("Herkenning"));
    if (headings.isEmpty() && !referencesDone)
        return;
    // Comes after the write, so restoreReferencePage reads a project that already contains the
    // merged questions. Page texts alone need no state update and have returned above.
    controller_.update([&](WindowState& s) {
        for (auto it = headings.cbegin(); it != headings.cend(); ++it) {
            s.completedReferenceRequests.insert(it.key(), it->first);
            (it.key() == InputKind::solution ? s.solutionSections : s.exerciseSections) = it->second;
        }
        // Runs after the sections are stored, because the loop above may just have replaced them
        // in the same state.
        if (referencesDone)
            WorkspacePosition::restoreReferencePage(s, controller_.project(), std::nullopt);
    });
}

bool WindowBackgroundWork::showModelHint(const QStringList& names, const QList<PageRef>& pages)
{
    WindowState& state = controller_.stateRecord();
    // The hint applies to the pages it was worked out for. If the teacher has selected other pages
    // or left the assigning view, nothing changes and the result is false.
    if (!WindowLookups::assigning(state) || state.selectedScanPages != QSet<PageRef>(pages.cbegin(), pages.cend()))
        return false;
    const QList<Student>& students = controller_.project().students;
    // Only the first name is looked up, by exact comparison. With the names A and B and just B on
    // the roster, no student is found; all the names still go into the hint.
    const auto student = names.isEmpty() ? students.cend()
                                         : std::find_if(students.cbegin(), students.cend(),
                                                        [&](const Student& s) { return s.name == names.first(); });
    const bool found = student != students.cend();
    const std::optional<QUuid> id = found ? std::optional(student->id) : std::nullopt;
    controller_.update([&](WindowState& s) {
        s.scanNameHint = ScanNameHint{QSet<PageRef>(pages.cbegin(), pages.cend()), names, found};
        // The hint is stored whether or not a student matched, but the student is selected only on
        // a match and only on the assign step.
        if (id && s.workStep == WorkStep::assignment)
            s.studentID = id;
    });
    return found;
}

// Returns true once the students have been handed to the queue, not when their feedback is ready.
// The text arrives later through save, one student at a time, each as a project write of its own.
bool WindowBackgroundWork::enqueueStudentFeedback(const QList<QUuid>& students, bool allowPartial, bool automatic)
{
    if (controller_.isClosed() || students.isEmpty())
        return false;
    if (automatic && QwenModelStore::shared().state().kind != QwenModelStore::State::Kind::installed)
        return false;
    if (const auto reason = service_ ? service_->unavailableReason() : std::optional(QString())) {
        if (!automatic && !reason->isEmpty())
            controller_.sheets().reportFailure(*reason);
        return false;
    }
    const Project& p = controller_.project();
    // Students already waiting keep the proposal recorded when they were first queued; replacing
    // it now would change what their result is compared with.
    QSet<QUuid> waiting;
    for (const FeedbackQueue::Request& r : feedback_.pending())
        waiting.insert(r.studentID);
    const QMap<QUuid, QString> proposals = FeedbackQueue::proposalsAtQueue(p, students);
    for (const QUuid& id : students) {
        if (waiting.contains(id))
            continue;
        // Removed first, so a student who has no proposal now is not left with one from an earlier
        // round.
        feedbackProposals_.remove(id);
        if (const auto it = proposals.constFind(id); it != proposals.cend())
            feedbackProposals_.insert(id, *it);
    }
    FeedbackQueue::rememberAttempts(controller_.stateRecord(), p, students);
    const StudentFeedbackReferences references{p.questions, p.exercise, p.solution};
    // Read before enqueue, which may start the queue. The animation below plays when this call
    // took it from idle to running, not when students join a queue already at work.
    const bool wasRunning = feedback_.isRunning();
    std::weak_ptr<ProjectWindowController*> weak = controller_.handle();
    // Asked by the queue for a request, so the evidence comes from the project at that moment and
    // not from the time of queueing. No value is given once the window is closed.
    const auto currentEvidence =
        [weak](const FeedbackQueue::Request& request) -> std::optional<StudentFeedbackEvidence> {
        const auto held = weak.lock();
        if (!held || (*held)->isClosed())
            return std::nullopt;
        return FeedbackQueue::currentEvidence((*held)->project(), request);
    };
    const auto save = [weak](const FeedbackQueue::Request& request, const StudentFeedbackEvidence& evidence,
                             const QString& text, const QSet<LocalRecognitionModel>& models) {
        const auto held = weak.lock();
        if (!held || (*held)->isClosed())
            return;
        ProjectWindowController& self = **held;
        Project copy = self.project();
        // FeedbackQueue::save decides with the recorded proposals whether the text goes into the
        // copy; when it returns false, the copy is dropped and the project stays as it was.
        if (FeedbackQueue::save(copy, request, self.work().feedbackProposals_, evidence, text, models))
            self.write(copy, QStringLiteral("Opmerking voorstellen"));
    };
    feedback_.enqueue(students, allowPartial, automatic, WindowLookups::footerReferenceName(controller_.state()),
                      references, currentEvidence, save);
    if (!automatic && !wasRunning && feedback_.isRunning())
        animateLaunch();
    controller_.update({});
    return true;
}

void WindowBackgroundWork::generatePendingFeedback()
{
    if (controller_.isClosed() || feedback_.isRunning())
        return;
    const QList<QUuid> due = FeedbackQueue::studentsNeedingFeedback(controller_.project());
    if (due.isEmpty())
        return;
    const bool modelReady = QwenModelStore::shared().state().kind == QwenModelStore::State::Kind::installed;
    const LocalRecognitionModel model = FeedbackQueue::preferredModel(modelReady, Recognition::appleFeedbackAvailable());
    // The question appears when the model that would be used now has already been used for these
    // students, so a change of model goes ahead without asking.
    if (FeedbackQueue::repeatedWith(controller_.project(), due, model)) {
        const FeedbackQueue::RepeatConfirmation ask = FeedbackQueue::repeatConfirmation(model);
        if (!controller_.context().alerts.confirm(controller_.windowObject(), ask.title, ask.message, ask.proceed))
            return;
    }
    if (controller_.isClosed() || feedback_.isRunning())
        return;
    // The list is checked against the project again, since that may have changed while the
    // confirmation was open. If nobody is left, enqueueStudentFeedback returns at its check for an
    // empty list.
    enqueueStudentFeedback(FeedbackQueue::stillDue(controller_.project(), due), true, false);
}

std::optional<QUuid> WindowBackgroundWork::activeFeedbackStudent() const
{
    const Project& p = controller_.project();
    const QList<Student> workflow = p.workflowStudents();
    // The chosen student counts only while still among the workflow students. After that the first
    // student of the analysis list is used, and with an empty list there is none.
    if (const std::optional<QUuid> chosen = controller_.state().feedbackStudentID)
        if (std::any_of(workflow.cbegin(), workflow.cend(), [&](const Student& s) { return s.id == *chosen; }))
            return chosen;
    const QList<Student> listed = WorkflowStepActions::analysisStudents(p, controller_.state());
    return listed.isEmpty() ? std::nullopt : std::optional(listed.first().id);
}

bool WindowBackgroundWork::canFilterFeedbackIssues() const
{
    // False for a project without workflow students, since any_of finds nothing in an empty list.
    const QList<Student> workflow = controller_.project().workflowStudents();
    return std::any_of(workflow.cbegin(), workflow.cend(),
                       [](const Student& s) { return AnalysisFeedbackSidebar::needsReview(s); });
}

} // namespace zv
