#pragma once
// The correction edits of one project: placing and removing marks, comments at marks, scores and
// beside answers, the moves of marks, comments, scores and header values, and the alignment of a
// page's scores. Each edit works on the project in place and reports whether it changed it; a
// refused edit, or one that finds nothing to change, leaves the project as it was. The caller
// picks the student, writes the project back and gives the feedback. What the edits need of the
// correction layers (score pages, drawn labels) the caller passes in.
#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/ScanScoreLabel.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv::CorrectionEdits {

// The longest comment of a question note or a score, after trimming.
inline constexpr qsizetype commentLimit = 200;

// --- Marks ---

// Places a new mark of `method` at `point` on `page` for `question` of the student and moves the
// score; the mark's id. Nothing (project unchanged) when the grading rules refuse it or the answer
// is marked not attempted, which the caller tells apart by asking the student first.
std::optional<QUuid> placeMark(Project& project, qsizetype student, const Question& question, const PageRef& page,
                               QPointF point, GradingMethod method);

// The first student, in project order, whose marks hold a mark, and the mark's question when the
// project still has it.
struct MarkLocation {
    qsizetype student = -1;
    const Question* question = nullptr;
};
std::optional<MarkLocation> locateMark(const Project& project, const QUuid& mark);

// Removes the student's mark with its follow-through notes. With the mark's `question` the score
// moves back by the grading rules, and an answer left without score, score comment and question
// note loses its score placement; false when the rules refuse. Without it (the question is gone)
// no rule applies and the scores stay. False, too, when the student has no such mark.
bool removeMark(Project& project, qsizetype student, const QUuid& mark, const Question* question);

// --- Comments ---

// Sets or, with an empty text, removes the comment of the question note, follow-through note or
// tick with the id (looked up in that order, among all students).
bool saveComment(Project& project, const QUuid& mark, const QString& text, Timestamp now);
// Sets or, with an empty text, removes the comment at the score of a graded answer.
bool saveScoreComment(Project& project, qsizetype student, const QString& question, const QString& text,
                      Timestamp now);
// Adds a note-only mark at `near` on a page of the student, its comment at `at`.
bool addQuestionComment(Project& project, qsizetype student, const QString& question, const PageRef& page,
                        QPointF near, QPointF at, const QString& text, Timestamp now);

// --- Moves (points are clamped to the page; one that is not finite moves nothing) ---

bool moveStroke(Project& project, qsizetype student, const QUuid& mark, QPointF point);
// The comment of a question note, follow-through note or commented tick; with a page (one of the
// student's), onto that page.
bool moveComment(Project& project, qsizetype student, const QUuid& mark, QPointF point,
                 const std::optional<PageRef>& page);
bool moveScoreComment(Project& project, qsizetype student, const QString& question, const PageRef& page,
                      QPointF point);
// The score of a graded answer onto one of the student's `scorePages`; a snapped centre outside
// 0 ... 1 is dropped.
bool moveScore(Project& project, qsizetype student, const QString& question, const PageRef& page, QPointF point,
               std::optional<double> snappedCenterX, const QList<PageRef>& scorePages);
// A header value of a page of the student, or with no point the footer back to its place. A total
// or grade moves only when `labels` (the student's header labels on that page) holds one.
bool movePaperAnnotation(Project& project, qsizetype student, ExamPaperAnnotationKind kind, const PageRef& page,
                         std::optional<QPointF> point, const QList<ExamPaperAnnotation>& labels);

// --- Alignment ---

// Puts every other score drawn on the page (`labels`: the student's score labels on that page, as
// the export draws them) in the column of the anchor's score.
bool alignScores(Project& project, qsizetype student, const QString& anchor, const PageRef& page,
                 const QList<ScanScoreLabel>& labels);

} // namespace zv::CorrectionEdits
