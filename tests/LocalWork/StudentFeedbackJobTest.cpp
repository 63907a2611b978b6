// The window's comment queue over a scripted model: comments from the model or the rules, the
// outcome it reports, progress, stopping during a model call, pupils whose scores change while
// the model writes, and the excerpts computed once per reference set.
#include "Zervikon/LocalWork/WindowJobs.h"

#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Recognition/LocalQwenRun.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"
#include "tests/support/QwenModelFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace zv;
using namespace zv::test;

namespace feedback_job_test {

// A service whose comment readers follow a script; recognition is not used here.
class ScriptedComments final : public LocalWorkService {
public:
    // The local model's answer to a prompt; empty: no local model.
    std::function<QString(const QString& prompt)> local;
    // While set, a model call waits until release() or a stop.
    std::atomic<bool> gated{false};
    // Raised before the gate is reached, so a test that sees calls > 0 knows a model call has
    // begun and, while gated, is being held. Atomic because the calls run on another thread than
    // the one that checks the count.
    std::atomic<int> calls{0};
    std::atomic<int> excerptRuns{0};
    QList<bool> readerChoices; // the `automatic` of each run's choice

    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    RecognitionEdit recognize(const RecognitionRequest&, std::stop_token, const RecognitionReport&) override { return {}; }
    CommentReaders commentReaders(bool automatic) override
    {
        readerChoices << automatic;
        CommentReaders readers;
        // Without a script the reader stays empty, which is how the job learns that there is no
        // local model.
        if (local)
            readers.local = [this](const QString&, const QString& prompt, const QList<QImage>&, int, std::stop_token stop) {
                ++calls;
                while (gated && !stop.stop_requested())
                    QThread::msleep(1);
                // The wait ends on a release or on a stop. After a stop the call leaves by
                // exception and gives no answer; after a mere release it goes on to the script.
                throwIfCancelled(stop);
                return local(prompt);
            };
        return readers;
    }
    FeedbackExcerpts commentExcerpts(const StudentFeedbackReferences& references, std::stop_token) override
    {
        ++excerptRuns;
        // Keyed to the first question's number. For the fixture's questions that is "1", the same
        // excerpt that Queue::rules expects, so the two must be changed together.
        return {{references.questions.value(0).number, {QStringLiteral("Los de vergelijking op.")}}};
    }
    void release() { gated = false; }
};

// A service whose local model is the fake helper on a model folder of its own.
class HelperComments final : public LocalWorkService {
public:
    explicit HelperComments(const QString& mode)
    {
        test::writeFakeModelFolder(model, mode);
        QwenModelStore::Configuration configuration;
        configuration.helperProgram = test::fakeQwenProgram();
        configuration.storageDirectory = dir.filePath("storage");
        store = std::make_unique<QwenModelStore>(configuration);
    }
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    RecognitionEdit recognize(const RecognitionRequest&, std::stop_token, const RecognitionReport&) override { return {}; }
    // Ignores the automatic flag and leaves the second reader empty, so a comment can come only
    // from this helper or from the rules. Each call opens the model anew.
    CommentReaders commentReaders(bool) override { return {LocalQwenRun::open(model, *store)->reader(), {}}; }
    // Counts the start lines in the fake helper's log. A log that can't be opened counts as zero
    // starts.
    int helperStarts() const
    {
        QFile log(model + "/fake-log");
        return log.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(log.readAll()).count("start pid=")) : 0;
    }

    // The order of these members matters: the model path is built from dir, and the store is
    // destroyed before dir removes the folder under it.
    QTemporaryDir dir;
    QString model = dir.filePath("model");
    std::unique_ptr<QwenModelStore> store;
};

// The system's on-device model, writing Dutch.
class DutchSystemModel final : public SystemLanguageModel {
public:
    std::atomic<int> calls{0};
    bool isAvailable() const override { return true; }
    bool supportsLocale(const QString&) const override { return true; }
    bool acceptsImages() const override { return false; }
    std::optional<QString> respond(const QString&, const QString& prompt, const QList<QImage>&, int, std::stop_token) override
    {
        // The reply takes the first name from the prompt's JSON, so the text shows which pupil the
        // model was asked about.
        ++calls;
        return QJsonDocument::fromJson(prompt.toUtf8()).object().value("firstName").toString() +
               QStringLiteral(" rekende zorgvuldig.");
    }
    QString transcribeName(const QString&, const QString&, const QList<QImage>&, int, std::stop_token) override { return {}; }
};

// The answer of a model that writes about the pupil named in the prompt.
QString praise(const QString& prompt)
{
    // A prompt that isn't a JSON object with a firstName would give a sentence without a name,
    // which the expected texts don't match. The name also exposes a comment saved for the wrong
    // pupil.
    return QJsonDocument::fromJson(prompt.toUtf8()).object().value("firstName").toString() +
           QStringLiteral(" werkte heel nauwkeurig.");
}

// Alternates between handling this thread's events and a short wait for the pool, so work on both
// sides can move on. It gives up silently after 3000 turns; callers have to check afterwards that
// the condition was met.
void settleUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 3000 && !done(); ++i) {
        QCoreApplication::processEvents();
        WorkPool::shared().waitForDone(1);
    }
}

// One saved comment, kept in the order of saving. The models are those credited with it, which
// need not mean that they wrote the text.
struct Saved {
    QUuid student;
    QString text;
    QSet<LocalRecognitionModel> models;
};

// A class of graded pupils and a job over it that saves into a list.
class Queue : public ::testing::Test {
protected:
    Queue()
    {
        // Two questions of 4 points each; every pupil gets 4 for the first and 1 for the second,
        // so each has evidence until a test takes the scores away. The first names differ, so the
        // comments can be told apart.
        project.questions = {question("1", 4), question("2", 4)};
        for (const char* name : {"Anna Smit", "Bram de Wit", "Cas Bos", "Dewi Kok"}) {
            Student s = student(QString::fromUtf8(name), {PageRef{QUuid::createUuid(), 0}});
            s.scores = {{"1", 4}, {"2", 1}};
            project.students.append(s);
        }
        job.setService(service);
        job.setTasks(&tasks);
        // The signal can come more than once with the same text. Only a detail that differs from
        // the last one is kept, so the list reads as the sequence of progress steps.
        QObject::connect(&tasks, &BackgroundTasks::entriesChanged, [this] {
            for (const BackgroundTasks::Entry& e : tasks.entries())
                if (e.activity.detail && (details.isEmpty() || details.last() != *e.activity.detail))
                    details << *e.activity.detail;
        });
    }
    ~Queue() override
    {
        // Stopping and releasing both let a held model call end; the wait then keeps the pool from
        // using the service or the fixture while they are destroyed. The stop also closes the task
        // entry while the details list, which the signal handler writes to, still exists.
        job.stop();
        service->release();
        WorkPool::shared().waitForDone();
    }

    QList<QUuid> ids(qsizetype count) const
    {
        QList<QUuid> out;
        for (qsizetype i = 0; i < count; ++i)
            out << project.students[i].id;
        return out;
    }
    // The defaults stand for a teacher's call that accepts partly graded work.
    void enqueue(const QList<QUuid>& students, bool automatic = false, bool allowPartial = true)
    {
        job.enqueue(
            students, allowPartial, automatic, QStringLiteral("Wiskunde 4B"),
            StudentFeedbackReferences{project.questions, std::nullopt, std::nullopt},
            [this](const StudentFeedbackJob::Request& r) -> std::optional<StudentFeedbackEvidence> {
                // Reads the live project whenever the job asks, so scores changed after the call
                // are seen. A pupil who is gone or has too little to propose from gives no
                // evidence.
                for (const Student& s : project.students)
                    if (s.id == r.studentID && StudentFeedbackEvidence::canPropose(s, project.questions, r.allowPartial))
                        return StudentFeedbackEvidence::of(s, project.questions);
                return std::nullopt;
            },
            [this](const StudentFeedbackJob::Request& r, const StudentFeedbackEvidence&, const QString& text,
                   const QSet<LocalRecognitionModel>& models) { saved.append(Saved{r.studentID, text, models}); });
    }
    void finish() { settleUntil([&] { return !job.isRunning(); }); }
    // The rule-based comment of a pupil, with the scripted excerpts or none.
    QString rules(qsizetype pupil, bool withExcerpts = true) const
    {
        // Builds the expected text from the current scores through the same evidence code, so a
        // pupil without evidence must not be asked for: the result is used unchecked.
        return StudentFeedbackEvidence::of(project.students[pupil], project.questions)
            ->fallback(withExcerpts ? FeedbackExcerpts{{"1", {QStringLiteral("Los de vergelijking op.")}}} : FeedbackExcerpts());
    }

    Project project;
    std::shared_ptr<ScriptedComments> service = std::make_shared<ScriptedComments>();
    BackgroundTasks tasks;
    StudentFeedbackJob job;
    QList<Saved> saved;
    QStringList details;
};

TEST_F(Queue, WithoutAModelTheRulesWriteEveryComment)
{
    enqueue(ids(4));
    EXPECT_TRUE(job.isRunning());
    // No events have been handled yet, so the entry must exist as soon as enqueue returns.
    ASSERT_EQ(tasks.entries().size(), 1);
    EXPECT_EQ(tasks.entries()[0].activity.kind, BackgroundTaskActivity::Kind::feedback);
    EXPECT_EQ(tasks.entries()[0].projectName, QStringLiteral("Wiskunde 4B"));
    EXPECT_TRUE(tasks.entries()[0].canStop);
    finish();
    ASSERT_EQ(saved.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(saved[i].student, project.students[i].id);
        EXPECT_EQ(saved[i].text, rules(i));
        EXPECT_EQ(saved[i].models, QSet<LocalRecognitionModel>{LocalRecognitionModel::rules});
    }
    EXPECT_TRUE(saved[0].text.startsWith(QStringLiteral("Anna behaalde 4 van de 4 punten bij het oplossen van vergelijkingen.")))
        << "the excerpts reach the rules";
    // The count starts at zero and moves by one per pupil, so four pupils give five texts.
    EXPECT_EQ(details, (QStringList{"0 van 4", "1 van 4", "2 van 4", "3 van 4", "4 van 4"}));
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::success) << "the rules are the way without a model";
}

TEST_F(Queue, TheOutcomeSaysWhenTheModelDidNotWriteTheComments)
{
    // Each case separates who is credited from who wrote the text. A rejected answer still credits
    // the model, while a failed call credits the rules; in both the rules write the text and the
    // run is partial.
    const struct {
        const char* name;
        std::function<QString(const QString&)> answer;
        BackgroundTaskOutcome outcome;
        LocalRecognitionModel models;
        bool fromModel;
    } cases[] = {
        {"every answer passes", praise, BackgroundTaskOutcome::success, LocalRecognitionModel::qwen, true},
        {"every call fails", [](const QString&) -> QString { throw std::runtime_error("helper ended"); },
         BackgroundTaskOutcome::partial, LocalRecognitionModel::rules, false},
        // The model answered, so it is recorded, but the rules wrote the text.
        {"every answer is rejected", [](const QString&) { return QStringLiteral("Goed gedaan!"); },
         BackgroundTaskOutcome::partial, LocalRecognitionModel::qwen, false},
    };
    // The cases share one job, so this also checks that a new run picks up the new script and does
    // not inherit the outcome of the run before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        service->local = c.answer;
        enqueue(ids(2));
        finish();
        ASSERT_EQ(saved.size(), 2);
        EXPECT_EQ(saved[1].text, c.fromModel ? QStringLiteral("Bram werkte heel nauwkeurig.") : rules(1));
        EXPECT_EQ(saved[1].models, QSet<LocalRecognitionModel>{c.models});
        EXPECT_EQ(tasks.lastOutcome(), c.outcome);
    }
    // One of two written by the model: partial too.
    saved.clear();
    // Anna's prompt gets an acceptable sentence and Bram's a text that is rejected, so a single
    // fallback is enough to keep the run from counting as a success.
    service->local = [](const QString& prompt) {
        return prompt.contains("Anna") ? praise(prompt) : QStringLiteral("Niets.");
    };
    enqueue(ids(2));
    finish();
    EXPECT_EQ(saved.value(0).text, QStringLiteral("Anna werkte heel nauwkeurig."));
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::partial);
}

TEST_F(Queue, StoppingDuringAModelCallEndsAtOnceAndDropsTheAnswer)
{
    service->local = praise;
    service->gated = true;
    enqueue(ids(3));
    // Waits until the first call is held at the gate, so the stop below falls inside a model call
    // and not before it.
    settleUntil([&] { return service->calls > 0; });
    ASSERT_EQ(service->calls, 1);
    job.stop();
    // Checked without handling events in between: stopping must take effect before stop() returns,
    // even though the worker may still be on its way out.
    EXPECT_FALSE(job.isRunning());
    EXPECT_TRUE(job.pending().isEmpty());
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::cancelled);
    service->release();
    WorkPool::shared().waitForDone();
    // Gives a late result, if one had been queued for this thread, the chance to arrive; without
    // these turns the empty list would prove little.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(service->calls, 1);
    // A new call starts a fresh run at once; stopping an idle job reports nothing.
    enqueue(ids(1));
    finish();
    EXPECT_EQ(saved.size(), 1);
    // The finished run has left its outcome. A stop that wrongly reported again would replace it
    // with cancelled.
    const auto outcome = tasks.lastOutcome();
    job.stop();
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_EQ(tasks.lastOutcome(), outcome);
}

TEST_F(Queue, TheStopButtonOfTheTaskRowStopsTheJob)
{
    service->local = praise;
    service->gated = true;
    enqueue(ids(2));
    settleUntil([&] { return service->calls > 0; });
    // Goes through the task list by id, not through the job. No events are handled before the
    // checks, so the stop has to reach the job within this call.
    tasks.stop(job.activityID());
    EXPECT_FALSE(job.isRunning());
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::cancelled);
}

TEST_F(Queue, APupilWhoseScoresChangeWhileTheModelWritesIsDraftedAgain)
{
    service->local = praise;
    service->gated = true;
    enqueue(ids(2));
    settleUntil([&] { return service->calls > 0; });
    // Changes the first pupil's scores while the model is held on the old ones, so the answer it
    // is about to give no longer fits the evidence.
    project.students[0].scores.insert("2", 3);
    service->release();
    finish();
    // Three calls for two pupils: Anna's outdated draft, Bram, then Anna again. The outdated draft
    // is not saved, which is why Bram comes first in the list.
    EXPECT_EQ(service->calls, 3);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].student, project.students[1].id);
    EXPECT_EQ(saved[1].student, project.students[0].id);
    // The dropped draft counts as a finished step while Anna is added again at the end, so the
    // text goes from 0 of 2 to 1 of 3.
    EXPECT_EQ(details, (QStringList{"0 van 2", "1 van 3", "2 van 3", "3 van 3"})) << "the total grows by one";
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::success);
}

TEST_F(Queue, PupilsWithoutEvidenceAreSkippedWithoutFailure)
{
    service->local = praise;
    // Cleared before the call, so the job finds no evidence for any pupil. It must then skip them
    // before reaching the model, and an empty run still ends as a success.
    for (Student& s : project.students)
        s.scores.clear();
    enqueue(ids(3));
    finish();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(service->calls, 0);
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::success);
}

TEST_F(Queue, LaterCallsOnlyAddPupilsAndKeepTheRunsChoices)
{
    service->local = praise;
    service->gated = true;
    // Starts as an automatic run that does not allow partial grading. Both questions are scored,
    // so these pupils still qualify.
    enqueue(ids(2), true, false);
    settleUntil([&] { return service->calls > 0; });
    // Already queued pupils are not added again; a teacher's call joins the automatic run.
    enqueue(ids(3), false, true);
    // The pupil being written still counts as pending: two from the first call and only the third
    // from the second.
    ASSERT_EQ(job.pending().size(), 3);
    EXPECT_FALSE(job.pending()[1].allowPartial) << "the first request stays in force";
    EXPECT_TRUE(job.pending()[2].allowPartial);
    service->release();
    finish();
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(service->readerChoices, QList<bool>{true}) << "readers are chosen once, by the call that started the run";
}

TEST_F(Queue, ExcerptsAreComputedOncePerReferenceSet)
{
    // Two separate runs over the same references, so the excerpts have to outlive the run that
    // computed them.
    enqueue(ids(1));
    finish();
    enqueue(ids(1));
    finish();
    EXPECT_EQ(service->excerptRuns, 1);
    // A change to one question's maximum is enough to make it a different reference set. The pupil
    // is commented on again in each run; only the excerpts are reused.
    project.questions[1].maxPoints = 5;
    enqueue(ids(1));
    finish();
    EXPECT_EQ(service->excerptRuns, 2);
    EXPECT_EQ(saved.size(), 3);
}

TEST_F(Queue, TheAppsReadersUseTheSystemModelOnlyForTheTeachersRuns)
{
    DutchSystemModel model;
    // Declared after the model, so the override is lifted before the model it points to is
    // destroyed. It has to stay in place for both runs.
    const SystemLanguageModel::Override installed(model);
    job.setService(LocalWorkService::standard());
    // No local model is installed here: an automatic run has the rules alone.
    enqueue(ids(1), true, false);
    finish();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].models, QSet<LocalRecognitionModel>{LocalRecognitionModel::rules});
    EXPECT_EQ(model.calls, 0);
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::success);
    // The same job without the automatic flag, so the system model may now write.
    enqueue(ids(2));
    finish();
    ASSERT_EQ(saved.size(), 3);
    // The list was not cleared: index 0 belongs to the automatic run, so index 2 is the second
    // pupil of this one.
    EXPECT_EQ(saved[2].text, QStringLiteral("Bram rekende zorgvuldig."));
    EXPECT_EQ(saved[2].models, QSet<LocalRecognitionModel>{LocalRecognitionModel::appleIntelligence});
}

TEST_F(Queue, OneHelperServesEveryPupilOfARunAndItsFailuresFallBackToTheRules)
{
    // The rules write the text in both modes; only the credited model differs, since a rejected
    // answer is still an answer and an error is not.
    const struct {
        const char* mode;
        LocalRecognitionModel models;
    } cases[] = {
        {"answer", LocalRecognitionModel::qwen}, // "antwoord N": answered, but rejected
        {"error", LocalRecognitionModel::rules},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        saved.clear();
        // A new service for each case has its own folder, so the log and the request files counted
        // below belong to this run alone.
        const auto helper = std::make_shared<HelperComments>(QString::fromUtf8(c.mode));
        job.setService(helper);
        enqueue(ids(3));
        settleUntil([&] { return !job.isRunning(); });
        // The wait above can run out without a sign, so this separates a stuck helper from a wrong
        // result.
        ASSERT_FALSE(job.isRunning());
        ASSERT_EQ(saved.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            EXPECT_EQ(saved[i].text, rules(i, false)) << "no PDFs, no excerpts";
            EXPECT_EQ(saved[i].models, QSet<LocalRecognitionModel>{c.models});
        }
        // One start for three pupils means the helper is kept for the whole run. The third request
        // file shows that it is still asked after earlier answers were rejected or failed.
        EXPECT_EQ(helper->helperStarts(), 1);
        EXPECT_TRUE(QFile::exists(helper->model + "/fake-request-3.json"));
        EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::partial);
    }
}

} // namespace feedback_job_test
