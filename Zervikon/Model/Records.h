#pragma once
// The nested records of the project file that describe marks, corrections and questions.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/ExactEquality.h"
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <cmath>
#include <optional>

namespace zv {

struct Student;

// deductive: an answer starts at its maximum and marks subtract; additive: starts at 0, marks add.
enum class GradingMethod { deductive, additive };
template <> struct EnumTraits<GradingMethod> {
    static constexpr std::array values{
        std::pair{GradingMethod::deductive, std::string_view("deductive")},
        std::pair{GradingMethod::additive, std::string_view("additive")},
    };
};

// A mark takes a point off (a cross) or adds one (a curl).
enum class CorrectionMarkKind { deduction, addition };

// The kind a new mark gets under a method: deduction for deductive, addition for additive.
inline CorrectionMarkKind markKind(GradingMethod m)
{
    return m == GradingMethod::deductive ? CorrectionMarkKind::deduction : CorrectionMarkKind::addition;
}
// The starting score of an answer: the maximum (unclamped) for deductive, 0 for additive.
inline qint64 initialScore(GradingMethod m, qint64 maximum) { return m == GradingMethod::deductive ? maximum : 0; }
template <> struct EnumTraits<CorrectionMarkKind> {
    static constexpr std::array values{
        std::pair{CorrectionMarkKind::deduction, std::string_view("deduction")},
        std::pair{CorrectionMarkKind::addition, std::string_view("addition")},
    };
};

// Why a pupil has no scan pages.
enum class StudentAssignmentStatus { makeup, exempt, missing };
inline constexpr std::array allStudentAssignmentStatuses{StudentAssignmentStatus::makeup, StudentAssignmentStatus::exempt,
                                                         StudentAssignmentStatus::missing};
// "Inhalen", "Vrijstelling", "Ontbrekend".
QString title(StudentAssignmentStatus status);
template <> struct EnumTraits<StudentAssignmentStatus> {
    static constexpr std::array values{
        std::pair{StudentAssignmentStatus::makeup, std::string_view("makeup")},
        std::pair{StudentAssignmentStatus::exempt, std::string_view("exempt")},
        std::pair{StudentAssignmentStatus::missing, std::string_view("missing")},
    };
};

// One rectangle of a question's frame on one page. Reference form: Page = qint64 (a page index of
// the exercise or solution PDF); scan form: Page = PageRef.
template <class Page> struct QuestionFragment {
    Page page{};
    QRectF bounds;

    // The fragment cut to the unit page; none when its rectangle is not finite, has no positive
    // width or height, or leaves nothing on the page.
    std::optional<QuestionFragment> clippedToPage() const;

    friend bool operator==(const QuestionFragment& a, const QuestionFragment& b)
    {
        return a.page == b.page && exactlyEqual(a.bounds, b.bounds);
    }
    friend size_t qHash(const QuestionFragment& f, size_t seed = 0) noexcept
    {
        const QRectF r = f.bounds.normalized();
        seed = qHashMulti(seed, f.page);
        seed = qHashCoordinate(r.x(), seed);
        seed = qHashCoordinate(r.y(), seed);
        seed = qHashCoordinate(r.width(), seed);
        return qHashCoordinate(r.height(), seed);
    }
};

template <class Page> std::optional<QuestionFragment<Page>> QuestionFragment<Page>::clippedToPage() const
{
    const double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    // An extent that lies on the page is kept bit for bit; only a cut one is recomputed.
    auto clip = [](double origin, double size) -> std::pair<double, double> {
        if (origin >= 0 && origin + size <= 1)
            return {origin, size};
        const double from = std::max(origin, 0.0), to = std::min(origin + size, 1.0);
        return {from, to - from};
    };
    const auto [left, width] = clip(x, w);
    const auto [top, height] = clip(y, h);
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    return QuestionFragment{page, QRectF(left, top, width, height)};
}
using ReferenceFragment = QuestionFragment<qint64>;
using ScanFragment = QuestionFragment<PageRef>;

// One boundary of a question's region on a pupil's pages.
struct QuestionBoundaryPosition {
    PageRef page;
    double y = 0;
    std::optional<double> x;
    friend bool operator==(const QuestionBoundaryPosition&, const QuestionBoundaryPosition&) = default;
};

// The side edges of a question's region on one page.
struct QuestionSideBounds {
    std::optional<double> left;
    std::optional<double> right;
    friend bool operator==(const QuestionSideBounds&, const QuestionSideBounds&) = default;
};

// The teacher's own region of one question for one pupil. New overrides carry only `parts`.
// Parts form: `parts` present, the other fields ignored. Legacy form: start and end boundaries,
// side limits and replacement rectangles per page.
struct QuestionBoundaryOverride {
    std::optional<QuestionBoundaryPosition> start;
    std::optional<QuestionBoundaryPosition> end;
    std::optional<QMap<PageRef, QuestionSideBounds>> sides;
    std::optional<QMap<PageRef, QRectF>> fragments;
    std::optional<QList<ScanFragment>> parts;

    // The override restricted to `pages`; none when nothing of it is left there.
    std::optional<QuestionBoundaryOverride> retainingPages(const QSet<PageRef>& pages) const;

    friend bool operator==(const QuestionBoundaryOverride& a, const QuestionBoundaryOverride& b)
    {
        return a.start == b.start && a.end == b.end && a.sides == b.sides && exactlyEqual(a.fragments, b.fragments) &&
               a.parts == b.parts;
    }
};

// One correction mark on a pupil's page (also carries follow-through notes and question notes).
struct ErrorMark {
    QUuid id;
    QString questionID; // the question's label, not its UUID
    PageRef page;
    double x = 0;
    double y = 0;
    std::optional<QString> comment;
    std::optional<QPointF> commentOrigin;
    std::optional<PageRef> commentPage;
    std::optional<bool> noteOnly;
    std::optional<QUuid> sourceStrikeID;
    std::optional<CorrectionMarkKind> kind;
    std::optional<Timestamp> commentPlacedAt;
    std::optional<quint64> creationOrder;

    // A new mark with a fresh identity.
    static ErrorMark create(QString questionID, PageRef page, double x, double y);
    // The stored kind; a mark without one counts as a deduction.
    CorrectionMarkKind kindOnPaper() const { return kind.value_or(CorrectionMarkKind::deduction); }
    // Notes draw no glyph; every other mark does.
    bool drawsCorrectionGlyph() const { return !noteOnly.value_or(false); }
    // The layers the mark draws per page: itself, or, with a comment placed on another page, its
    // glyph on its own page and a note with the comment on the other.
    QList<ErrorMark> pageLayers() const;
    // Every field equal; coordinates, points and dates exactly.
    friend bool operator==(const ErrorMark& a, const ErrorMark& b)
    {
        return a.id == b.id && a.questionID == b.questionID && a.page == b.page && a.x == b.x && a.y == b.y &&
               a.comment == b.comment && exactlyEqual(a.commentOrigin, b.commentOrigin) &&
               a.commentPage == b.commentPage && a.noteOnly == b.noteOnly && a.sourceStrikeID == b.sourceStrikeID &&
               a.kind == b.kind && a.commentPlacedAt == b.commentPlacedAt && a.creationOrder == b.creationOrder;
    }
};

// Where the score label of one answer sits.
struct ScorePlacement {
    PageRef page;
    std::optional<QPointF> origin;
    std::optional<double> snappedCenterX;
    friend bool operator==(const ScorePlacement& a, const ScorePlacement& b)
    {
        return a.page == b.page && exactlyEqual(a.origin, b.origin) && a.snappedCenterX == b.snappedCenterX;
    }
};

// The comment attached to the score of one answer.
struct ScoreComment {
    QString text;
    std::optional<QPointF> origin;
    std::optional<PageRef> page;
    std::optional<Timestamp> placedAt;
    friend bool operator==(const ScoreComment& a, const ScoreComment& b)
    {
        return a.text == b.text && exactlyEqual(a.origin, b.origin) && a.page == b.page && a.placedAt == b.placedAt;
    }
};

// A second correction of one answer.
struct SecondCorrection {
    // The correction of the answer when the second correction was opened.
    struct Basis {
        qint64 score = 0;
        bool notAttempted = false;
        QList<ErrorMark> marks;
        std::optional<ScoreComment> scoreComment;
        friend bool operator==(const Basis&, const Basis&) = default;
    };
    // The revised correction.
    struct Revision {
        qint64 score = 0;
        bool notAttempted = false;
        QList<ErrorMark> marks;
        friend bool operator==(const Revision&, const Revision&) = default;
    };

    Basis basis;
    QList<ScanFragment> parts;
    qint64 maximum = 0;
    ErrorMark explanation;
    std::optional<Revision> revision;
    std::optional<GradingMethod> proposedGradingMethod;

    // The marks shown while the second correction is on screen: the revision's marks, then the
    // explanation.
    QList<ErrorMark> previewMarks() const;
    // The first line of the explanation's comment: "Tweede corrector", with a revision followed by
    // " · ", the revised score (or "N") and "/maximum".
    static QString explanationHeading(const std::optional<Revision>& revision, qint64 maximum);

    friend bool operator==(const SecondCorrection&, const SecondCorrection&) = default;
};

// One exam question.
struct Question {
    // Whether a question's frame on a reference PDF was placed by recognition or by the teacher.
    enum class ReferenceFrameOrigin { automatic, manual };

    QUuid id;
    QString number; // the label: 1, 2a, 3.1 ...; key of every per-question table
    qint64 maxPoints = 0;
    std::optional<qint64> solutionPage;
    std::optional<qint64> exercisePage;
    std::optional<QString> category;
    std::optional<QMap<qint64, QRectF>> solutionRegions;
    std::optional<QMap<qint64, QRectF>> exerciseRegions;
    std::optional<QSet<qint64>> suppressedSolutionPages;
    std::optional<QSet<qint64>> suppressedExercisePages;
    std::optional<QList<ReferenceFragment>> solutionParts;
    std::optional<QList<ReferenceFragment>> exerciseParts;
    std::optional<ReferenceFrameOrigin> solutionFrameOrigin;
    std::optional<ReferenceFrameOrigin> exerciseFrameOrigin;

    // --- Labels and reference frames ---
    // Whether the whole text, untrimmed, has the form of a question label (3, 3.1, 2a, 4(b), iv ...).
    static bool isNumberingLabel(const QString& text);
    // "Opgave " and the trimmed label for a label; any other text unchanged.
    static QString displayLabel(const QString& label);
    QString displayLabel() const { return displayLabel(number); }
    // Every student who needs question links has the question scored or not attempted; false
    // when nobody needs links.
    bool isFullyGraded(const QList<Student>& students) const;

    // Readers of the frame on the exercise or solution PDF; nothing for the other kinds.
    std::optional<qint64> referencePage(InputKind kind) const;
    // Stored parts collapsed to one rectangle per page, else the stored regions.
    std::optional<QMap<qint64, QRectF>> referenceRegions(InputKind kind) const;
    std::optional<QList<ReferenceFragment>> referenceParts(InputKind kind) const;
    std::optional<ReferenceFrameOrigin> referenceFrameOrigin(InputKind kind) const;
    QSet<qint64> suppressedReferencePages(InputKind kind) const;
    // The frame as it applies to a reference PDF of `pageCount` pages: on existing, unsuppressed
    // pages, clipped to the page.
    QList<ReferenceFragment> savedReferenceParts(InputKind kind, qint64 pageCount) const;

    // Writers; they keep at most one of regions and parts, never store an empty frame, clip to the
    // page and keep the origin present exactly when a frame is stored.
    void setReferencePage(std::optional<qint64> page, InputKind kind);
    void setReferenceRegions(const std::optional<QMap<qint64, QRectF>>& regions, InputKind kind);
    void setReferenceParts(const std::optional<QList<ReferenceFragment>>& parts, InputKind kind,
                           ReferenceFrameOrigin origin);

    friend bool operator==(const Question& a, const Question& b)
    {
        return a.id == b.id && a.number == b.number && a.maxPoints == b.maxPoints && a.solutionPage == b.solutionPage &&
               a.exercisePage == b.exercisePage && a.category == b.category &&
               exactlyEqual(a.solutionRegions, b.solutionRegions) && exactlyEqual(a.exerciseRegions, b.exerciseRegions) &&
               a.suppressedSolutionPages == b.suppressedSolutionPages &&
               a.suppressedExercisePages == b.suppressedExercisePages && a.solutionParts == b.solutionParts &&
               a.exerciseParts == b.exerciseParts && a.solutionFrameOrigin == b.solutionFrameOrigin &&
               a.exerciseFrameOrigin == b.exerciseFrameOrigin;
    }
    // Over a subset of the fields, which keeps it in agreement with ==.
    friend size_t qHash(const Question& q, size_t seed = 0) noexcept { return qHashMulti(seed, q.id, q.number, q.maxPoints); }
};

template <> struct EnumTraits<Question::ReferenceFrameOrigin> {
    static constexpr std::array values{
        std::pair{Question::ReferenceFrameOrigin::automatic, std::string_view("automatic")},
        std::pair{Question::ReferenceFrameOrigin::manual, std::string_view("manual")},
    };
};

// One side of a scanned A3 sheet: two logical A4 pages.
struct OverprintSide {
    qint64 leftPageIndex = 0;
    qint64 rightPageIndex = 0;
    std::optional<QRectF> sourceCropBox;
    std::optional<qint64> sourceRotation;
    friend bool operator==(const OverprintSide& a, const OverprintSide& b)
    {
        return a.leftPageIndex == b.leftPageIndex && a.rightPageIndex == b.rightPageIndex &&
               exactlyEqual(a.sourceCropBox, b.sourceCropBox) && a.sourceRotation == b.sourceRotation;
    }
};

// One physical A3 sheet of a booklet scan.
struct OverprintSheet {
    OverprintSide front;
    std::optional<OverprintSide> back;

    // The sheet's pages in reading order: front right, back left, back right, front left (without
    // a back: front right, front left).
    QList<qint64> pageIndices() const;

    friend bool operator==(const OverprintSheet&, const OverprintSheet&) = default;
};

template <class Page> struct Codec<QuestionFragment<Page>> {
    static void write(json::Writer& w, const QuestionFragment<Page>& v)
    {
        writeRecord(w, v, std::tuple{req("page", &QuestionFragment<Page>::page), req("bounds", &QuestionFragment<Page>::bounds)});
    }
    static void read(json::Value& v, QuestionFragment<Page>& out)
    {
        out = {};
        readRecord(v, out, std::tuple{req("page", &QuestionFragment<Page>::page), req("bounds", &QuestionFragment<Page>::bounds)});
    }
};

ZV_DECLARE_CODEC(QuestionBoundaryPosition);
ZV_DECLARE_CODEC(QuestionSideBounds);
ZV_DECLARE_CODEC(QuestionBoundaryOverride);
ZV_DECLARE_CODEC(ErrorMark);
ZV_DECLARE_CODEC(ScorePlacement);
ZV_DECLARE_CODEC(ScoreComment);
ZV_DECLARE_CODEC(SecondCorrection::Basis);
ZV_DECLARE_CODEC(SecondCorrection::Revision);
ZV_DECLARE_CODEC(SecondCorrection);
ZV_DECLARE_CODEC(Question);
ZV_DECLARE_CODEC(OverprintSide);
ZV_DECLARE_CODEC(OverprintSheet);

} // namespace zv
