#pragma once
// A cloud run service answered by the test: the prepared request, the admission, the quota and
// the reply it gives, what it saw, and answers delivered later on the event loop like real ones.
#include "Zervikon/CloudRun/CloudRunService.h"

#include <QImage>
#include <functional>
#include <optional>

namespace zv::test {

class FakeCloudRunService : public CloudRun::Service {
public:
    bool localTest = false;
    bool syntheticPilot = false;
    // The prepared request, or the failure's description.
    std::function<CloudRun::Prepared(const CloudAssessmentRun::Target&)> prepareWith;
    std::optional<QString> prepareFailure;
    CloudRun::Outcome<bool> permits{true, {}};
    CloudRun::Outcome<CloudRun::Quota> quotaAnswer{CloudRun::Quota{500000, 500000, false}, {}};
    CloudRun::Outcome<CloudRun::Reply> reply;
    CloudGradingDraft draft;
    QMap<PageRef, QSizeF> sizes;

    int prepares = 0;
    int capabilityRequests = 0;
    int quotaRequests = 0;
    int posts = 0;
    std::optional<bool> lastConfirmation;

    bool isLocalTest() const override { return localTest; }
    bool isSyntheticPilot() const override { return syntheticPilot; }
    CloudRun::Prepared prepare(const Project&, const CloudAssessmentRun::Target& target, GradingMethod) override;
    void permitsAssessment(CloudRun::Kind, bool, std::function<void(CloudRun::Outcome<bool>)> done) override;
    void quota(std::function<void(CloudRun::Outcome<CloudRun::Quota>)> done) override;
    void submit(const CloudRun::Prepared&, bool confirmed, std::function<void()> revalidate,
                std::function<void(CloudRun::Outcome<CloudRun::Reply>)> done) override;
    // Unchanged while the students and scans are equal.
    bool stillCurrent(const CloudRun::Prepared&, const CloudAssessmentRun::Target&, const Project& snapshot,
                      const Project& current) override;
    QMap<PageRef, QSizeF> pageSizes(const CloudRun::Prepared&, const Project&) override { return sizes; }
    CloudGradingDraft gradingDraft(const CloudRun::Reply&, const CloudRun::Prepared&, const QUuid&, const Question&) override
    {
        return draft;
    }
    void storeReview(const CloudRun::Reply&, const CloudRun::Prepared&, const QUuid&, const Question&, const Project&,
                     Project&) override
    {
    }
    // Stages the reply's regions as frame proposals.
    int proposeLinks(const CloudRun::Reply& reply, const CloudRun::Prepared&, const Project& snapshot,
                     Project& current) override;
    // The sheet hands approvals to its callbacks, never to the service: counted, nothing written.
    void apply(const CloudGradingDraft::Approval&, const CloudGradingDraft&, const CloudRun::Prepared&, const Project&,
               GradingMethod, Project&) override
    {
        ++applies;
    }
    int applies = 0;
    // The marks the window's service draws for the approval (the request stands in empty).
    QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval, const CloudRun::Prepared&,
                                const QMap<PageRef, QSizeF>& pageSizes) const override;
};

// An empty grading run to fill in, and its targets.
inline CloudAssessmentRun cloudRun()
{
    return CloudAssessmentRun(Project{}, CloudAssessmentRun::Mode::grading, {}, GradingMethod::deductive);
}
inline CloudAssessmentRun::Target linkingTarget(QString name, QSet<PageRef> pages)
{
    return {CloudAssessmentRun::LinkingTarget{std::move(name), std::move(pages)}};
}
inline CloudAssessmentRun::Target gradingTarget(QUuid student, QString name, Question question, bool secondCorrector)
{
    return {CloudAssessmentRun::GradingTarget{student, std::move(name), std::move(question), secondCorrector}};
}

// A PNG of a blank page crop.
QByteArray pngImage(int width, int height, QColor color = Qt::white);
// A prepared request of `work` student-work crops of the page and `references` solution pages.
CloudRun::Prepared preparedRequest(const PageRef& page, int work, int references, bool synthetic = false);

} // namespace zv::test
