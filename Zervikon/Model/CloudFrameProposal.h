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
    };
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
