#pragma once
// The canvas's edits of the project: each callback of the grading canvas becomes one write of a
// changed copy through the document binding (one undo step). An edit that is refused, finds
// nothing to change or gets a position that is not a finite number writes nothing.
#include "Zervikon/Model/Project.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <QPointer>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace zv {

class ProjectDocument;

// What the window knew when it built the canvas: the student graded and the selected question.
struct ScanCanvasEditingContext {
    std::optional<QUuid> student;
    std::optional<QString> question;
    // The method of a new answer; an answer that already has one keeps it.
    GradingMethod preferredMethod = GradingMethod::deductive;
};

class ScanCanvasEditing {
public:
    ScanCanvasEditing(ProjectDocument* document, ScanCanvasEditingContext context);

    // Runs `edit` on a copy of the project and writes the copy once when it returns true and the
    // copy differs; true when something was written.
    bool commit(const QString& actionName, const std::function<bool(Project&)>& edit) const;

    bool placeMark(const PageRef& page, QPointF point) const;
    bool removeMark(const QUuid& mark) const;
    // Sets or, with an empty text, removes the comment of a tick, follow-through note or question note.
    bool saveComment(const QUuid& mark, const QString& text) const;
    bool moveStroke(const QUuid& mark, QPointF point) const;
    bool moveComment(const QUuid& mark, QPointF point, const std::optional<PageRef>& page) const;
    bool moveScore(const QString& question, const PageRef& page, QPointF origin,
                   std::optional<double> snappedCenterX) const;
    bool alignScores(const QString& question, const PageRef& page) const;
    bool movePaperAnnotation(ExamPaperAnnotationKind kind, const PageRef& page, std::optional<QPointF> point) const;
    bool saveScoreComment(const QString& question, const QString& text) const;
    bool addQuestionComment(const QString& question, const PageRef& page, QPointF near, QPointF at,
                            const QString& text) const;
    bool moveScoreComment(const QString& question, const PageRef& page, QPointF point) const;

    // A question frame edit of the context's student (the page owner) and question over the shown
    // pages and the range they showed. A plain edit is stored as the student's override of the
    // question (one write); an edit of a proposal, one that moves a part to another page or one
    // that leaves fewer parts asks for the question to be linked anew, which the caller does with
    // `range` and `removedPages` (nothing is written here).
    struct FragmentEditResult {
        enum class Outcome { none, stored, relink } outcome = Outcome::none;
        std::optional<ScanQuestionRange> range;
        QList<PageRef> removedPages;
    };
    FragmentEditResult editQuestionFragment(const QuestionFragmentEdit& edit,
                                            const std::optional<ScanQuestionRange>& shownRange,
                                            const QList<PageRef>& shownPages) const;
    // The page's manual region of an exam-paper header field; a rectangle that is not finite or
    // has no area writes nothing.
    bool editExamHeader(const PageRef& page, ExamPaperField field, const QRectF& rect) const;

    // The grading callbacks bound to these edits (the document held weakly, the context as given);
    // the other callbacks of `into` stay as they are.
    void bindGradingCallbacks(ScanCanvasCallbacks& into) const;

private:
    QPointer<ProjectDocument> document_;
    ScanCanvasEditingContext context_;
};

} // namespace zv
