/*
 * Reads a service reply from JSON into typed records and judges whether a quota is consistent.
 * decode() reads the required envelope and hands the optional assessment and review sections to
 * helpers. Missing required keys, wrong types and unknown names end the decoding with an
 * exception, so no partly filled reply is returned.
 */
#include "Zervikon/Cloud/CloudAssessmentResponse.h"

#include "Zervikon/Cloud/CloudJsonFields_p.h"

namespace zv {

namespace {

using CloudJson::Fields;

// Filled by position, so the order must follow the members of Strike. x and y have the same type,
// and swapping them would still compile.
CloudAssessmentResponse::Assessment::Strike strike(const Fields& f)
{
    return {f.uuid("pageID"), f.number("x"), f.number("y"), f.string("evidence"), f.optionalString("comment")};
}

CloudAssessmentResponse::Assessment decodeAssessment(const Fields& f)
{
    using Assessment = CloudAssessmentResponse::Assessment;
    Assessment a;
    a.questionNumber = f.string("questionNumber");
    const QString status = f.string("status");
    if (status == QLatin1String("proposed"))
        a.status = Assessment::Status::proposed;
    else if (status == QLatin1String("needsReview"))
        a.status = Assessment::Status::needsReview;
    else
        f.fail("status", "unknown status");
    // The score stays optional whatever the status is, so a proposed assessment can arrive here
    // without one.
    a.score = f.optionalInteger("score");
    const QJsonArray strikes = f.array("strikes");
    for (qsizetype i = 0; i < strikes.size(); ++i)
        a.strikes.append(strike(f.element(strikes, i, "strikes")));
    if (f.has("followThrough")) {
        const Fields t = f.object("followThrough");
        Assessment::FollowThrough follow{t.uuid("pageID"), t.number("x"), t.number("y"), t.string("evidence"), {}};
        const QJsonArray steps = t.array("steps");
        for (qsizetype i = 0; i < steps.size(); ++i)
            follow.steps.append(t.stringElement(steps, i, "steps"));
        a.followThrough = follow;
    }
    // Keeps three states: an absent value remains distinct from an explicit false.
    a.notAttempted = f.optionalBoolean("notAttempted");
    return a;
}

// Page, x and y are read independently of each other, so a decoded review may hold only some of
// them.
CloudAssessmentResponse::Review decodeReview(const Fields& f)
{
    using Review = CloudAssessmentResponse::Review;
    Review r;
    const QString status = f.string("status");
    if (status == QLatin1String("confirmed"))
        r.status = Review::Status::confirmed;
    else if (status == QLatin1String("needsReview"))
        r.status = Review::Status::needsReview;
    else
        f.fail("status", "unknown status");
    r.comment = f.optionalString("comment");
    r.pageID = f.optionalUUID("pageID");
    r.x = f.optionalNumber("x");
    r.y = f.optionalNumber("y");
    return r;
}

} // namespace

// Example: limit 1000 with remaining 250 is valid, and remaining 1001 is not. An unlimited quota
// that also names a limit is invalid, as is a limited one lacking either number.
bool CloudAssessmentResponse::Quota::valid(const Quota& q)
{
    if (q.unlimited)
        return !q.limit && !q.remaining;
    // The presence tests must stay in front: they short-circuit before an empty optional is
    // dereferenced.
    return q.limit && q.remaining && 0 <= *q.remaining && *q.remaining <= *q.limit && *q.limit <= 1'000'000'000'000;
}

// Only types are checked here; valid() is a separate step. An absent unlimited flag counts as
// false.
CloudAssessmentResponse::Quota CloudAssessmentResponse::Quota::fromJson(const QJsonObject& object)
{
    const Fields f(object, "quota");
    return Quota{f.optionalInteger("limit"), f.optionalInteger("remaining"), f.optionalBoolean("unlimited").value_or(false)};
}

CloudAssessmentResponse CloudAssessmentResponse::decode(const QByteArray& json)
{
    const Fields f(CloudJson::parseObject(json));
    CloudAssessmentResponse r;
    r.schemaVersion = f.integer("schemaVersion");
    r.requestID = f.uuid("requestID");
    const std::optional<CloudAssessmentPayload::Kind> kind = CloudAssessmentPayload::kindFromRaw(f.string("kind"));
    if (!kind)
        f.fail("kind", "unknown kind");
    r.kind = *kind;
    const Fields usage = f.object("usage");
    r.usage = Usage{usage.integer("inputTokens"), usage.integer("outputTokens")};
    // An absent list leaves regions unset, while an empty list in the reply gives a set but empty
    // one.
    if (f.has("regions")) {
        QList<Region> regions;
        const QJsonArray list = f.array("regions");
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Fields e = f.element(list, i, "regions");
            const Fields b = e.object("bounds");
            regions.append(Region{e.string("questionNumber"), e.uuid("pageID"),
                                  Bounds{b.number("x"), b.number("y"), b.number("width"), b.number("height")},
                                  e.number("confidence")});
        }
        r.regions = regions;
    }
    // Sections are read by presence and not by kind, so the decoded kind alone does not tell which
    // of them is filled.
    if (f.has("assessment"))
        r.assessment = decodeAssessment(f.object("assessment"));
    if (f.has("review"))
        r.review = decodeReview(f.object("review"));
    r.provider = f.string("provider");
    r.quota = Quota::fromJson(f.object("quota").json());
    return r;
}

} // namespace zv
