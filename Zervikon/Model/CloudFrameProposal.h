#pragma once
#include "Zervikon/Model/Records.h"

#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

namespace CloudAssessmentPayload {
struct LocalImageLocation {
    // The page an image comes from: a scan page of a student, or a page of the exercise (exam) or
    // solution PDF. Stored as {"student":{"_0":PageRef}}, {"exam":{"_0":n}}, {"solution":{"_0":n}}.
    struct Source {
        enum class Kind { student, exam, solution };
        Kind kind = Kind::student;
        PageRef page;         // student
        qint64 pageIndex = 0; // exam, solution

        static Source student(const PageRef& p) { return {Kind::student, p, 0}; }
        static Source exam(qint64 index) { return {Kind::exam, {}, index}; }
        static Source solution(qint64 index) { return {Kind::solution, {}, index}; }
        friend bool operator==(const Source& a, const Source& b)
        {
            if (a.kind != b.kind)
                return false;
            return a.kind == Kind::student ? a.page == b.page : a.pageIndex == b.pageIndex;
        }
        friend size_t qHash(const Source& s, size_t seed = 0) noexcept
        {
            return s.kind == Kind::student ? qHashMulti(seed, int(s.kind), s.page) : qHashMulti(seed, int(s.kind), s.pageIndex);
        }
    };

    // Where a sent image came from (kept locally, never sent): `crop` is the part of the page the
    // image shows, `requestedCrop` the region preparation was asked to cut (unit page coordinates).
    Source source;
    QRectF crop;
    QRectF requestedCrop;

    // A rectangle in the image's unit coordinates mapped into the page; none unless it is a unit
    // rectangle (finite, a width and a height above 0, inside (0, 0, 1, 1) edges included).
    std::optional<QRectF> originalBounds(const QRectF& r) const
    {
        const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)
            || x < 0 || y < 0 || x + w > 1 || y + h > 1)
            return std::nullopt;
        return QRectF(crop.x() + x * crop.width(), crop.y() + y * crop.height(), w * crop.width(), h * crop.height());
    }
};
} // namespace CloudAssessmentPayload

// A cloud question-frame proposal awaiting review.
struct CloudFrameProposal {
    using Source = CloudAssessmentPayload::LocalImageLocation::Source;

    QUuid id;
    Source source;
    QRectF bounds;
    std::optional<QString> questionNumber;
    std::optional<QString> suggestedLabel;
    bool needsReview = false;
    QString sourceHash;
    std::optional<QUuid> ownerID;
    std::optional<Question> questionDefinition;
    std::optional<QList<ScanFragment>> studentParts;

    qint64 pageIndex() const { return source.kind == Source::Kind::student ? source.page.pageIndex : source.pageIndex; }
};

ZV_DECLARE_CODEC(CloudFrameProposal::Source);
ZV_DECLARE_CODEC(CloudFrameProposal);

} // namespace zv
