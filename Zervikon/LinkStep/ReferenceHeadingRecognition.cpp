/*
 * Searches a reference document for question headings on a worker and stores the result through
 * the host. A start copies its inputs into a task and files a run per document kind; the result
 * returns as a queued call on the application's thread, where it must still match that run, its
 * document and its questions. The worker and the run share only the cancel flag, and the run table
 * is touched outside the worker.
 */
#include "Zervikon/LinkStep/ReferenceHeadingRecognition.h"

#include "Zervikon/ProjectWindow/WindowLookups.h"

#include "Platform/Tasks/WorkPool.h"
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace zv {

ReferenceHeadingRecognition::ReferenceHeadingRecognition(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host))
{
}

ReferenceHeadingRecognition::~ReferenceHeadingRecognition()
{
    cancel();
}

bool ReferenceHeadingRecognition::start(InputKind kind, bool preservingConfirmed)
{
    const Project& project = host_.project();
    const ReferenceRequest request = WindowLookups::referenceRequest(project, kind);
    if (!request.data || request.data->isEmpty())
        return false;
    // Raised before insert replaces the entry; the old worker holds its own reference to the flag,
    // so it still sees it.
    if (const auto running = runs_.constFind(kind); running != runs_.constEnd())
        running->cancelled->store(true);
    // The counter is shared by both kinds: solution, exercise, solution again get 1, 2, 3 on a
    // fresh object, and a late result of run 1 no longer matches.
    Run run{std::make_shared<std::atomic_bool>(false), ++generation_, request};
    runs_.insert(kind, run);
    QPointer<ReferenceHeadingRecognition> self(this);
    WorkPool::shared().start([self, recognize = recognizer, cancelled = run.cancelled,
                                          generation = run.generation, kind, request,
                                          questions = project.questions, preservingConfirmed] {
        const ReferenceHeadings::Found found = recognize(*request.data, questions, *cancelled);
        if (cancelled->load())
            return;
        // The application object is the receiver because this object may be gone by then; self is
        // tested only once the call runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (self && !cancelled->load())
                    self->deliver(kind, generation, request, questions, preservingConfirmed, found);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ReferenceHeadingRecognition::cancel()
{
    for (const Run& run : std::as_const(runs_))
        run.cancelled->store(true);
    runs_.clear();
}

void ReferenceHeadingRecognition::projectChanged()
{
    const Project& project = host_.project();
    for (auto run = runs_.begin(); run != runs_.end();) {
        if (WindowLookups::referenceRequest(project, run.key()) == run->request) {
            ++run;
            continue;
        }
        run->cancelled->store(true);
        // erase returns the next entry, so only the kept branch advances the iterator. Runs
        // stopped here end without a call to finished.
        run = runs_.erase(run);
    }
}

void ReferenceHeadingRecognition::deliver(InputKind kind, quint64 generation, const ReferenceRequest& request,
                                          const QList<Question>& startedWith, bool preserving,
                                          const ReferenceHeadings::Found& found)
{
    const auto run = runs_.constFind(kind);
    if (run == runs_.constEnd() || run->generation != generation)
        return;
    // Taken out before the host is called, so isRunning no longer counts this run during the
    // update, the write and finished.
    runs_.remove(kind);
    const Project& project = host_.project();
    // The document was replaced or the questions changed while the search ran.
    if (!(WindowLookups::referenceRequest(project, kind) == request)) {
        if (finished)
            finished(kind, false);
        return;
    }
    // The request is recorded as completed even when no heading was found.
    host_.update([&](WindowState& state) {
        state.completedReferenceRequests.insert(kind, request);
        (kind == InputKind::solution ? state.solutionSections : state.exerciseSections) = found.sections;
    });
    const Project& current = host_.project();
    const qint64 pages = host_.state().referencePageCounts->pageCount(request.data);
    const QList<Question> merged = merger(current.questions, startedWith, kind, pages, found, preserving);
    // An unchanged list causes no write and so no undo step.
    if (merged != current.questions) {
        Project changed = current;
        changed.questions = merged;
        host_.write(changed, QCoreApplication::translate("LinkStep", "Opgaven herkennen"));
    }
    if (finished)
        finished(kind, true);
}

} // namespace zv
