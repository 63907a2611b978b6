#pragma once
// The nested records of the project file that describe marks, corrections and questions.
#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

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
    friend bool operator==(const QuestionFragment&, const QuestionFragment&) = default;
};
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
struct QuestionBoundaryOverride {
    std::optional<QuestionBoundaryPosition> start;
    std::optional<QuestionBoundaryPosition> end;
    std::optional<QMap<PageRef, QuestionSideBounds>> sides;
    std::optional<QMap<PageRef, QRectF>> fragments;
    std::optional<QList<ScanFragment>> parts;
    friend bool operator==(const QuestionBoundaryOverride&, const QuestionBoundaryOverride&) = default;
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
    friend bool operator==(const ErrorMark&, const ErrorMark&) = default;
};

// Where the score label of one answer sits.
struct ScorePlacement {
    PageRef page;
    std::optional<QPointF> origin;
    std::optional<double> snappedCenterX;
    friend bool operator==(const ScorePlacement&, const ScorePlacement&) = default;
};

// The comment attached to the score of one answer.
struct ScoreComment {
    QString text;
    std::optional<QPointF> origin;
    std::optional<PageRef> page;
    std::optional<Timestamp> placedAt;
    friend bool operator==(const ScoreComment&, const ScoreComment&) = default;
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
    friend bool operator==(const Question&, const Question&) = default;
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
    friend bool operator==(const OverprintSide&, const OverprintSide&) = default;
};

// One physical A3 sheet of a booklet scan.
struct OverprintSheet {
    OverprintSide front;
    std::optional<OverprintSide> back;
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
