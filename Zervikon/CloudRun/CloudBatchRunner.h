#pragma once
// The one owner of cloud batch jobs: many prepared cloud requests sent one after another as one
// cancellable background job, shown in the background task centre, each request leaving outcomes
// in its job. Results reach the open document only through the job's callbacks. Lives on the UI
// thread; the client's blocking calls run on the work pool while the UI thread keeps running.
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentResponse.h"
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/Cloud/CloudLinkingBatchCapabilities.h"
#include "Zervikon/CloudReview/CloudGradingDraft.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/Model/Project.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class CloudBatchPreparation;

class CloudBatchRunner : public QObject {
    Q_OBJECT
public:
    // The state of a job and of each of its units; raw values are the case names.
    enum class Status { running, completed, reviewRequired, partial, failed, cancelled };
    static QString rawValue(Status status);
    static std::optional<Status> statusFromRaw(const QString& raw);
    // "Bezig", "Voltooid", "Controle vereist", "Gedeeltelijk verwerkt", "Mislukt", "Gestopt".
    static QString title(Status status);
    // The name of the status's symbol among the app's icons.
    static QString symbol(Status status);

    // What one processed unit of a job produced.
    struct Outcome {
        QUuid id;
        QString title;
        Status status = Status::failed;
        std::optional<QString> message;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    struct Job {
        QUuid id;
        CloudAssessmentRun::Mode mode = CloudAssessmentRun::Mode::grading;
        QString approvalDigest;
        QDateTime approvedAt;
        // Linking: the images of the approved manifests; else the number of items.
        qint64 total = 0;
        qint64 requestCount = 0;
        qint64 excludedCount = 0;
        // The number (from 1) of the sub-request being worked on; 0 before the first.
        qint64 activeRequest = 0;
        QList<Outcome> outcomes;
        Status status = Status::running;

        bool isFinished() const { return status != Status::running; }
        friend bool operator==(const Job&, const Job&) = default;
    };

    // The closures into the open document; each result closure writes one undo step or throws.
    struct Callbacks {
        using Prepared = CloudAssessmentPayload::Prepared;
        std::function<Project()> currentProject;
        // Not used by batches.
        std::function<int(const QList<CloudAssessmentResponse::Region>&, const Prepared&)> link;
        std::function<void(const CloudGradingDraft&, const Prepared&)> proposal;
        std::function<void(const CloudAssessmentResponse::Review&, const std::optional<CloudAssessmentResponse::Assessment>&,
                           const Prepared&, const QUuid& studentID, const Question&)>
            review;
        // Optional; required for a linking batch.
        std::function<void(const QList<LinkingRecognitionManifest::LocalProposal>&)> linkingProposal;
    };

    // The callbacks of an open document: `read` gives its project now, `write` writes a changed
    // copy back as one undo step. Each result closure works on a copy of the document's project,
    // checked against `snapshot` (the project the batch was prepared from), and writes only when
    // its command succeeded (links and frame proposals: when any were made); errors pass on.
    static Callbacks documentCallbacks(Project snapshot, std::function<Project()> read,
                                       std::function<void(const Project&)> write);

    // Where running jobs show: the app's background task centre (joined in Session/).
    class TaskCentre {
    public:
        virtual ~TaskCentre() = default;
        // Adds or replaces the job's row (a question-recognition activity) with its stop action.
        virtual void update(const QUuid& id, const QString& projectName, const QString& detail, double fraction,
                            std::function<void()> stop) = 0;
        // Ends the job's row with the task-centre outcome of its final status.
        virtual void complete(const QUuid& id, Status status) = 0;
    };

    explicit CloudBatchRunner(QObject* parent = nullptr);
    ~CloudBatchRunner() override;

    // The runner of the app, made on first use.
    static CloudBatchRunner& shared();
    void setTaskCentre(std::shared_ptr<TaskCentre> centre) { taskCentre_ = std::move(centre); }

    // The jobs in creation order: the running ones and the 8 latest finished ones.
    const QList<Job>& jobs() const { return jobs_; }
    const Job* job(const QUuid& id) const;
    // Whether the job's background work is still running.
    bool isRunning(const QUuid& id) const { return tasks_.contains(id); }

    // Checks the approved batch against the open project (and, for linking, builds and approves
    // every sub-request's body), registers the job and starts it; the first sub-request leaves
    // after this returns. Throws CloudAssessmentError projectChanged, PreparationError
    // limitExceeded, or a linking manifest's own error; nothing is registered then.
    QUuid start(CloudAssessmentRun::Mode mode, const Project& snapshot, const CloudBatchPreparation& preparation,
                const QString& approvedDigest, const CloudAssessmentClient& client,
                const std::optional<CloudLinkingBatchCapabilities>& linkingCapabilities, Callbacks callbacks);
    // Asks the job's background work to stop; unknown or finished ids do nothing.
    void cancel(const QUuid& id);

    // "Naam · Pagina 3", "Leerlingwerk · Pagina 1", "Toets · Pagina 2", "Correctiemodel · Pagina 3".
    static QString sourceTitle(const CloudAssessmentPayload::Source& source, const Project& project);
    // The task-centre detail line of a job.
    static QString modeProgress(const Job& job);
    // The token reservation of one sub-request with `images` images.
    static qint64 reservation(CloudAssessmentRun::Mode mode, qint64 images);

    // The finished jobs kept in the list.
    static constexpr qsizetype keptFinishedJobs = 8;

    // The final status of a job whose loop ran through, was cancelled or was interrupted by an
    // error that stops the job: failed whenever nothing succeeded.
    enum class End { ranThrough, cancelled, interrupted };
    static Status finalStatus(const Job& job, End end);

Q_SIGNALS:
    void jobsChanged();

private:
    struct Run;
    struct Reply;

    Job* findJob(const QUuid& id);
    void appendJob(Job job);
    void appendOutcome(const Outcome& outcome, const QUuid& jobID);
    void updateActivity(const QUuid& jobID, const QString& projectName);
    void setActiveRequest(const QUuid& jobID, qint64 number);
    void advance(const std::shared_ptr<Run>& run);
    void receive(const std::shared_ptr<Run>& run, const Reply& reply, std::exception_ptr error);
    void failItem(const std::shared_ptr<Run>& run, const std::exception_ptr& error);
    void finish(const std::shared_ptr<Run>& run, End end);
    void trimHistory();

    QList<Job> jobs_;
    QHash<QUuid, std::shared_ptr<Run>> tasks_;
    std::shared_ptr<TaskCentre> taskCentre_;
};

} // namespace zv
