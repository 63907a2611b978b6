#pragma once
// The local preparation job of the cloud batch dialog, on value copies off the UI thread: every
// selected item is prepared with the privacy-screened payload preparation, a failure becomes an
// exclusion with its reason, linking pages are packed into combined sub-requests under fixed
// limits, and the whole batch stays under 96 MiB of image data.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/Cloud/CloudLinkingBatchCapabilities.h"
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace zv::CloudBatchPacking {

// A sub-request closes before an item that would take it above this many image bytes.
inline constexpr qint64 subRequestBytes = 10'485'760;
// The image bytes of all accepted items of a batch together.
inline constexpr qint64 batchBytes = 100'663'296;
inline constexpr int defaultItemLimit = 20;
// Joins the item titles of one linking sub-request; separates a grading item's name and label.
inline const QString titleSeparator = QStringLiteral("; ");
inline const QString nameSeparator = QStringLiteral(" \u00b7 ");

// Prepares one scope; may throw CancellationError, PreparationError or any other error.
using Prepare = std::function<CloudAssessmentPayload::Prepared(const Project&, const CloudAssessmentPayload::Scope&,
                                                                std::stop_token)>;
// Merges prepared recognition requests (CloudAssessmentPayload::combineRecognition).
using Combine = std::function<CloudAssessmentPayload::Prepared(const QList<CloudAssessmentPayload::Prepared>&)>;

struct GradingTarget {
    QUuid studentID;
    Question question;
    bool secondCorrector = false;
};

// One sub-request: a combined linking request (no grading target) or one answer.
struct Item {
    std::optional<GradingTarget> grading;
    QString title;
    CloudAssessmentPayload::Prepared prepared;
};

struct Exclusion {
    QString title;
    QString reason;
    friend bool operator==(const Exclusion&, const Exclusion&) = default;
};

struct Packed {
    QList<Item> items;
    QList<Exclusion> exclusions;
};

struct LinkingSource {
    QString title;
    CloudAssessmentPayload::Source source;
};

struct Answer {
    Student student;
    Question question;
};

// The pages of one linking sub-request: the capabilities' maxImages when below 20 (zero or less
// taken as is), else 20; 20 without capabilities.
int itemLimit(const std::optional<CloudLinkingBatchCapabilities>& capabilities);

// The length of every image's encoded data, summed over the request.
qint64 imageBytes(const CloudAssessmentPayload::Prepared& prepared);

// The Dutch description of a preparation or client failure.
QString describe(const std::exception_ptr& error);

// The linking path: each source prepared on its own and packed into sub-requests of at most
// `itemLimit` sources, 10 MiB of image data and the combine limits. An item that alone exceeds the
// combine limits is excluded before it joins a pack; when combining a pack fails, its items are
// excluded with the failure's description and the pack is cleared. Throws CancellationError.
Packed packLinking(const Project& project, const QList<LinkingSource>& sources, int itemLimit, const Prepare& prepare,
                   const Combine& combine, std::stop_token stop = {});

// The grading and second-corrector path: one sub-request per answer in the given order; answers
// that already have a result (grading) or have none (second corrector) are skipped without a
// trace. Throws CancellationError.
Packed prepareAnswers(const Project& project, CloudAssessmentRun::Mode mode, const QList<Answer>& answers,
                      GradingMethod style, const Prepare& prepare, std::stop_token stop = {});

} // namespace zv::CloudBatchPacking
