#pragma once
// The state of the cloud run sheet: the target on show, its local preparation, the service's
// admission and the quota (the preflight), the send gate, the submission with its re-check just
// before the post, the result of the reply (link proposals, a grading draft, a review verdict)
// and stepping through the targets. Lives on the UI thread; slow work is keyed by the target.
#include "Zervikon/CloudRun/CloudRecognitionEstimate.h"
#include "Zervikon/CloudRun/CloudRunService.h"

#include <QMap>
#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

struct CloudAssessmentRunCallbacks {
    // The project as the document holds it now.
    std::function<Project()> currentProject;
    // Writes a linking reply's regions as proposals; the number written. May throw.
    std::function<int(const CloudRun::Reply&, const CloudRun::Prepared&)> onLink;
    // Writes an approved draft. May throw.
    std::function<void(const CloudGradingDraft::Approval&, const CloudGradingDraft&, const CloudRun::Prepared&)> onGrade;
    // Stores a second-corrector review. May throw.
    std::function<void(const CloudRun::Reply&, const CloudRun::Prepared&, const QUuid&, const Question&)> onReview;
    // Closes the sheet.
    std::function<void()> dismiss;
};

class CloudAssessmentRunState : public QObject {
    Q_OBJECT
public:
    CloudAssessmentRunState(CloudAssessmentRun run, std::shared_ptr<CloudRun::Service> service,
                            CloudAssessmentRunCallbacks callbacks, QObject* parent = nullptr);
    ~CloudAssessmentRunState() override;

    // Starts the preflight of the current target.
    void start();
    void submit();
    void advance();
    // The sheet went away: the running submission's reply is dropped.
    void cancel();

    const CloudAssessmentRun& run() const { return run_; }
    const CloudRun::Service& service() const { return *service_; }
    const CloudAssessmentRun::Target& target() const { return run_.targets.at(batch_); }
    int batch() const { return batch_; }
    CloudRun::Kind requestKind() const;

    const std::optional<CloudRun::Prepared>& prepared() const { return prepared_; }
    const std::optional<CloudRun::Quota>& quota() const { return quota_; }
    bool checked() const { return checked_; }
    bool serverPermits() const { return serverPermits_; }
    bool sending() const { return sending_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<int>& linkCount() const { return linkCount_; }
    const std::optional<CloudRun::ReviewStatus>& reviewStatus() const { return reviewStatus_; }
    const std::optional<CloudRun::Usage>& usage() const { return usage_; }
    const std::optional<CloudGradingDraft>& draft() const { return draft_; }
    const QMap<PageRef, QSizeF>& gradingPageSizes() const { return gradingPageSizes_; }

    CloudRecognitionEstimate estimate(const CloudRun::Prepared& prepared, qint64 availableQuota) const;
    qint64 requiredReservation(const CloudRun::Prepared& prepared) const;

    // The grading review replaces the preflight.
    bool showsReview() const;
    // The send button exists / can be pressed; why not.
    bool showsSendButton() const;
    std::optional<QString> sendDisabledReason() const;
    bool quotaShort() const;
    // The next button exists ("Sla taak over" / "Volgende taak").
    bool showsNextButton() const { return batch_ + 1 < run_.targets.size(); }
    QString nextTitle() const;
    QString sendTitle() const;
    QString closeTitle() const;
    // "Pagina N" by the page's place among the draft's student's pages; empty when not found.
    QString pageLabel(const PageRef& page) const;

    // The review's callbacks.
    bool approve(const CloudGradingDraft::Approval& approval);
    void reject() { advance(); }

Q_SIGNALS:
    void changed();

private:
    void runPreflight();
    void fail(const std::exception_ptr& error);
    void handleReply(const CloudRun::Reply& reply);

    CloudAssessmentRun run_;
    std::shared_ptr<CloudRun::Service> service_;
    CloudAssessmentRunCallbacks callbacks_;
    int batch_ = 0;
    quint64 preflightKey_ = 0;
    quint64 submissionKey_ = 0;
    std::optional<CloudRun::Prepared> prepared_;
    std::optional<CloudRun::Quota> quota_;
    bool checked_ = false;
    bool serverPermits_ = false;
    bool sending_ = false;
    std::optional<QString> error_;
    std::optional<int> linkCount_;
    std::optional<CloudRun::ReviewStatus> reviewStatus_;
    std::optional<CloudRun::Usage> usage_;
    std::optional<CloudGradingDraft> draft_;
    QMap<PageRef, QSizeF> gradingPageSizes_;
    std::shared_ptr<bool> alive_;
};

// The description a failure shows.
QString cloudRunErrorDescription(const std::exception_ptr& error);

} // namespace zv
