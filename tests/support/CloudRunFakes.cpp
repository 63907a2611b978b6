/*
 * Answers a cloud run from values the test sets beforehand, counting the calls as they come in.
 * Preparation answers or throws at once, while the admission, quota and submission answers arrive
 * through a zero timer, after the call has returned. Staging links and drawing paper marks go to
 * the application's own code, so those results are real. Two helpers make PNG crops and a filled
 * prepared request for the preview.
 */
#include "tests/support/CloudRunFakes.h"

#include "Zervikon/CloudReview/CloudAssessmentResults.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

namespace zv::test {

namespace {

// Needs a QCoreApplication and an event loop that runs; until events are processed, the answer
// stays pending.
template <class F> void later(F f) { QTimer::singleShot(0, QCoreApplication::instance(), std::move(f)); }

} // namespace

CloudRun::Prepared FakeCloudRunService::prepare(const Project&, const CloudAssessmentRun::Target& target, GradingMethod)
{
    // Counted before the failure check, so failed preparations are included. A set prepareFailure
    // wins over prepareWith, and with neither the result is an empty request.
    ++prepares;
    if (prepareFailure)
        throw CloudRun::Failure(*prepareFailure);
    return prepareWith ? prepareWith(target) : CloudRun::Prepared{};
}

void FakeCloudRunService::permitsAssessment(CloudRun::Kind, bool, std::function<void(CloudRun::Outcome<bool>)> done)
{
    ++capabilityRequests;
    // The answer is copied when the question is asked; changing permits afterwards affects only
    // later requests.
    later([done, answer = permits] { done(answer); });
}

void FakeCloudRunService::quota(std::function<void(CloudRun::Outcome<CloudRun::Quota>)> done)
{
    ++quotaRequests;
    later([done, answer = quotaAnswer] { done(answer); });
}

void FakeCloudRunService::submit(const CloudRun::Prepared&, bool confirmed, std::function<void()> revalidate,
                                 std::function<void(CloudRun::Outcome<CloudRun::Reply>)> done)
{
    // Recorded at the call itself, so a test can read it before the event loop has run.
    lastConfirmation = confirmed;
    // The callback holds this, so the service must outlive the pending timer. The reply is copied
    // now, as with the other answers.
    later([this, done, revalidate, answer = reply] {
        try {
            // Revalidation runs at the last moment before the post. If it throws a
            // CloudRun::Failure, the caller gets the description and posts stays unchanged, which
            // lets a test tell a stopped submission from a sent one.
            revalidate();
        } catch (const CloudRun::Failure& f) {
            done({std::nullopt, f.description()});
            return;
        }
        ++posts;
        done(answer);
    });
}

bool FakeCloudRunService::stillCurrent(const CloudRun::Prepared&, const CloudAssessmentRun::Target&, const Project& snapshot,
                                       const Project& current)
{
    // The request and target are ignored: a change to any student or scan makes the run outdated,
    // while other project changes do not.
    return snapshot.students == current.students && snapshot.scans == current.scans;
}

int FakeCloudRunService::proposeLinks(const CloudRun::Reply& reply, const CloudRun::Prepared&, const Project& snapshot,
                                      Project& current)
{
    // Returns the count that stage reports, or 0 for a reply without regions, which leaves the
    // current project untouched.
    return reply.regions ? CloudLinkingProposalCommands::stage(*reply.regions, snapshot, current) : 0;
}

QList<ErrorMark> FakeCloudRunService::paperMarks(const CloudGradingDraft::Approval& approval, const CloudRun::Prepared&,
                                                 const QMap<PageRef, QSizeF>& pageSizes) const
{
    return CloudAssessmentResults::paperMarks(approval, CloudAssessmentPayload::Prepared{}, pageSizes);
}

QByteArray pngImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    {
        // The inner block ends the painter before the image is saved. For 500 by 700 pixels the
        // lines run from x 62 to 437 at y 350 and from 62 to 312 at y 233.
        QPainter p(&image);
        p.setPen(QPen(Qt::darkGray, 3));
        p.drawLine(width / 8, height / 2, width * 7 / 8, height / 2);
        p.drawLine(width / 8, height / 3, width * 5 / 8, height / 3);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

CloudRun::Prepared preparedRequest(const PageRef& page, int work, int references, bool synthetic)
{
    CloudRun::Prepared p;
    p.requestID = QUuid::createUuid();
    p.isSyntheticFixture = synthetic;
    for (int i = 0; i < work; ++i) {
        // The pixel height follows the crop's height, so all work crops share one scale: 0.45 of
        // the page gives 525 pixels and 0.6 gives 700. The different first height gives a preview
        // with uneven images.
        const double h = i == 0 ? 0.45 : 0.6;
        p.previewPages.append({QUuid::createUuid(), CloudRun::Role::work, pngImage(500, int(700 * h / 0.6)),
                               CloudFrameProposal::Source::student(page), QRectF(0, 0.1, 1, h)});
    }
    for (int i = 0; i < references; ++i)
        p.previewPages.append({QUuid::createUuid(), CloudRun::Role::solution, pngImage(500, 700),
                               CloudFrameProposal::Source::solution(i), QRectF(0, 0, 1, 1)});
    return p;
}

} // namespace zv::test
