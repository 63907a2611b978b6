#pragma once
// What the cloud run sheet needs of the cloud assessment client, as a small interface of its own:
// the run and its targets, the locally prepared request, the quota, the reply, and the calls that
// prepare, ask, send and map results. The window joins it to the real client; tests use a fake.
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/CloudReview/CloudGradingDraft.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/Model/CloudFrameProposal.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkStep.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

namespace CloudRun {

// The target's cases.
inline bool isLinking(const CloudAssessmentRun::Target& t)
{
    return std::holds_alternative<CloudAssessmentRun::LinkingTarget>(t.value);
}
inline const CloudAssessmentRun::GradingTarget* grading(const CloudAssessmentRun::Target& t)
{
    return std::get_if<CloudAssessmentRun::GradingTarget>(&t.value);
}

enum class Role { work, exam, solution };
enum class Kind { linkQuestions, gradeQuestion, reviewQuestion };

// One image of a request, with where it came from on this Mac.
struct Image {
    QUuid id;
    Role role = Role::work;
    QByteArray data; // encoded image (PNG)
    std::optional<CloudFrameProposal::Source> source;
    QRectF crop; // the part of the page it shows, unit page coordinates
};

// A privacy-screened request ready to send.
struct Prepared {
    QUuid requestID;
    QList<Image> previewPages;
    bool isSyntheticFixture = false;
    // The service's own form of the request (opaque here).
    std::shared_ptr<const void> request;
    const Image* image(const QUuid& id) const;
};

struct Quota {
    std::optional<qint64> limit;
    std::optional<qint64> remaining;
    bool unlimited = false;
    bool permits(qint64 tokens) const { return unlimited || remaining.value_or(0) >= tokens; }
};

struct Usage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
};

enum class ReviewStatus { confirmed, needsReview };

// A validated reply; exactly the part of its kind may be set.
struct Reply {
    Usage usage;
    Quota quota;
    // Linking: the regions, already mapped to unit page coordinates of their source pages.
    std::optional<QList<LinkingRecognitionManifest::LocalProposal>> regions;
    // Grading: the assessment as the client holds it (opaque here).
    std::shared_ptr<const void> assessment;
    // Second corrector: the review's verdict.
    std::optional<ReviewStatus> review;
    // The service's own form of the whole reply (opaque here).
    std::shared_ptr<const void> response;
};

// An error with the Dutch description the sheet shows verbatim.
class Failure : public std::exception {
public:
    explicit Failure(QString description) : description_(std::move(description)) {}
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "cloud run failure"; }

private:
    QString description_;
};

// A result of an asynchronous call: a value, or the failure's description.
template <class T> struct Outcome {
    std::optional<T> value;
    QString error;
};

class Service {
public:
    virtual ~Service() = default;
    virtual bool isLocalTest() const = 0;
    virtual bool isSyntheticPilot() const = 0;
    // Off the UI thread; throws Failure (or any exception) when the scope cannot be prepared.
    virtual Prepared prepare(const Project& project, const CloudAssessmentRun::Target& target,
                             GradingMethod defaultMethod) = 0;
    // The service's admission of the request kind; answered on the UI thread.
    virtual void permitsAssessment(Kind kind, bool isSyntheticFixture, std::function<void(Outcome<bool>)> done) = 0;
    virtual void quota(std::function<void(Outcome<Quota>)> done) = 0;
    // Sends; runs `revalidate` on the UI thread just before the post (it throws Failure to stop
    // the post) and answers with the validated reply.
    virtual void submit(const Prepared& prepared, bool privacyReviewConfirmed, std::function<void()> revalidate,
                        std::function<void(Outcome<Reply>)> done) = 0;
    // Whether every part of the project the request was prepared from is unchanged.
    virtual bool stillCurrent(const Prepared& prepared, const CloudAssessmentRun::Target& target, const Project& snapshot,
                              const Project& current) = 0;
    // Sizes of the student pages of the request in points.
    virtual QMap<PageRef, QSizeF> pageSizes(const Prepared& prepared, const Project& project) = 0;
    // The draft of a grading reply; throws Failure.
    virtual CloudGradingDraft gradingDraft(const Reply& reply, const Prepared& prepared, const QUuid& studentID,
                                           const Question& question) = 0;
    // Stores a second corrector's review of the answer in `current` against the run's snapshot;
    // throws Failure or CloudAssessmentError, `current` then unchanged.
    virtual void storeReview(const Reply& reply, const Prepared& prepared, const QUuid& studentID,
                             const Question& question, const Project& snapshot, Project& current) = 0;
    // Writes a linking reply's regions into `current` as proposals; the number of answers that
    // received one. Throws as storeReview.
    virtual int proposeLinks(const Reply& reply, const Prepared& prepared, const Project& snapshot,
                             Project& current) = 0;
    // Writes an approved draft into `current`. Throws as storeReview.
    virtual void apply(const CloudGradingDraft::Approval& approval, const CloudGradingDraft& draft,
                       const Prepared& prepared, const Project& snapshot, GradingMethod defaultMethod,
                       Project& current) = 0;
    // The marks an approval would place, for the review's preview.
    virtual QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval, const Prepared& prepared,
                                        const QMap<PageRef, QSizeF>& pageSizes) const = 0;
};

} // namespace CloudRun
} // namespace zv
