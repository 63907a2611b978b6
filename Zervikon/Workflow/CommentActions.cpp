// Comments at marks, scores and beside answers, the general comment, the moves of marks,
// comments, scores and header values, and the alignment of a page's scores.
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Grading/CorrectionEdits.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

namespace zv {

using namespace WorkflowInternal;

// Settles for whom an edit counts and whether it is allowed now. Without an owner it is the
// student in view, and only while marking; with an owner it is that student, and only while the
// analysis preview is being edited. An empty result tells the caller to change nothing.
std::optional<qsizetype> WorkflowActions::actingStudent(const Project& project, const std::optional<QUuid>& owner) const
{
    if (!owner) {
        if (!WindowLookups::marking(state_))
            return std::nullopt;
        return WindowLookups::studentIndex(project, state_);
    }
    if (!WindowLookups::editingAnalysisPreview(state_))
        return std::nullopt;
    const qsizetype index = indexOfStudent(project, *owner);
    return index < 0 ? std::nullopt : std::optional(index);
}

// Like the other edits here, this works on a copy and writes it only if CorrectionEdits reports a
// change, so an edit without effect does not reach write.
void WorkflowActions::saveComment(const QString& text, const QUuid& markID)
{
    Project changed = project();
    if (CorrectionEdits::saveComment(changed, markID, text, now()))
        write(changed);
}

std::optional<std::pair<QString, QUuid>> WorkflowActions::correctionCommentToDuplicate() const
{
    if (!WindowLookups::marking(state_) || !state_.horizontal)
        return std::nullopt;
    const Project& current = project();
    const Student* s = WindowLookups::student(current, state_);
    const Question* q = WindowLookups::question(current, state_);
    // The question must have its points and must not have a second correction.
    if (!s || !q || !s->awardedPoints(q->number) || s->secondCorrection(q->number))
        return std::nullopt;
    const ErrorMark* target = nullptr;
    // Searches from the newest mark back and stops at the first one of this question that draws a
    // glyph on a page the student holds. Only that mark can receive the comment: if it already has
    // one, an older mark without a comment is not tried.
    for (auto it = s->marks.crbegin(); it != s->marks.crend(); ++it)
        if (it->questionID == q->number && it->drawsCorrectionGlyph() && s->pages.contains(it->page)) {
            target = &*it;
            break;
        }
    if (!target || target->comment)
        return std::nullopt;
    // The comment last placed at this question is preferred; the legacy lookup is used only when
    // there is none.
    std::optional<QString> text = current.lastPlacedCorrectionComment(q->number);
    if (!text)
        text = current.legacyCorrectionComment(q->number, s->id, WindowLookups::gradingWorkflowStudents(current, state_));
    if (!text)
        return std::nullopt;
    return std::pair{*text, target->id};
}

void WorkflowActions::duplicateLastCorrectionComment()
{
    // Determined again at the moment of the command, so the text and mark fit the current project.
    // Without a candidate there is only a warning sound.
    const auto duplicate = correctionCommentToDuplicate();
    if (!duplicate) {
        presenter_.playSound(GradingSoundCue::warning);
        return;
    }
    saveComment(duplicate->first, duplicate->second);
}

// The owner is required here, so the student is found directly by id and the step checks of
// actingStudent do not apply. The same holds for addQuestionComment and moveScoreComment.
void WorkflowActions::saveScoreComment(const QString& text, const QString& question, const QUuid& owner)
{
    Project changed = project();
    if (CorrectionEdits::saveScoreComment(changed, indexOfStudent(changed, owner), question, text, now()))
        write(changed);
}

void WorkflowActions::addQuestionComment(const QString& text, const QString& question, const PageRef& page,
                                         QPointF near, QPointF at, const QUuid& owner)
{
    Project changed = project();
    if (CorrectionEdits::addQuestionComment(changed, indexOfStudent(changed, owner), question, page, near, at, text,
                                            now()))
        write(changed);
}

// Saving a general comment also settles a waiting proposal: the proposal is cleared whether its
// text was taken over, changed or emptied.
void WorkflowActions::saveGeneralComment(const QString& rawText, const QUuid& studentID)
{
    const Project& current = project();
    const qsizetype index = indexOfStudent(current, studentID);
    if (index < 0)
        return;
    const QString text = rawText.trimmed();
    const Student& s = current.students[index];
    const std::optional<QString> confirmed = s.confirmedGeneralComment();
    // Nothing is written when the trimmed text equals the confirmed one, or when both are absent.
    // A waiting proposal overrides this, since it must still be cleared: saving the same text
    // again is then a real change.
    if (((text.isEmpty() && !confirmed) || (confirmed && text == *confirmed)) && !s.generalCommentProposal)
        return;
    Project changed = current;
    Student& student = changed.students[index];
    student.generalComment = text;
    student.generalCommentProposal.reset();
    student.generalCommentProposalWasPartial.reset();
    // An emptied comment records the scores of that moment, and a filled one removes that record.
    // The snapshot therefore exists after this only beside an empty comment.
    if (text.isEmpty())
        student.generalCommentResetScores = student.feedbackScoreSnapshot(current.questions);
    else
        student.generalCommentResetScores.reset();
    write(changed);
}

// Turns a confirmed comment back into a proposal with the same text, so no words are lost. Without
// a confirmed comment there is nothing to turn back and nothing is written.
void WorkflowActions::revokeGeneralCommentConfirmation(const QUuid& studentID)
{
    const Project& current = project();
    const qsizetype index = indexOfStudent(current, studentID);
    if (index < 0)
        return;
    const std::optional<QString> confirmed = current.students[index].confirmedGeneralComment();
    if (!confirmed)
        return;
    Project changed = current;
    Student& student = changed.students[index];
    student.generalComment = QString();
    student.generalCommentProposal = *confirmed;
    student.generalCommentProposalWasPartial.reset();
    // The comment is now empty, so the scores are recorded just as saveGeneralComment does for an
    // emptied text.
    student.generalCommentResetScores = student.feedbackScoreSnapshot(current.questions);
    write(changed);
}

// actingStudent checks the owner against the same copy that is edited, so the index fits the list
// it is used on.
void WorkflowActions::moveStroke(const QUuid& markID, QPointF point, const std::optional<QUuid>& owner)
{
    Project changed = project();
    const auto index = actingStudent(changed, owner);
    if (index && CorrectionEdits::moveStroke(changed, *index, markID, point))
        write(changed);
}

void WorkflowActions::moveComment(const QUuid& markID, QPointF point, const std::optional<PageRef>& page,
                                  const std::optional<QUuid>& owner)
{
    Project changed = project();
    const auto index = actingStudent(changed, owner);
    if (index && CorrectionEdits::moveComment(changed, *index, markID, point, page))
        write(changed);
}

void WorkflowActions::moveScoreComment(const QString& question, const PageRef& page, QPointF point, const QUuid& owner)
{
    Project changed = project();
    if (CorrectionEdits::moveScoreComment(changed, indexOfStudent(changed, owner), question, page, point))
        write(changed);
}

void WorkflowActions::moveScore(const QString& question, const PageRef& page, QPointF point,
                                std::optional<double> snappedCenterX, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index)
        return;
    // Worked out from the project before the move, for the acting student only, and handed to
    // CorrectionEdits together with the new point.
    const QList<PageRef> scorePages = ProjectCorrectionLayers::scorePages(linking(), current.students[*index]);
    Project changed = current;
    if (CorrectionEdits::moveScore(changed, *index, question, page, point, snappedCenterX, scorePages))
        write(changed);
}

void WorkflowActions::movePaperAnnotation(ExamPaperAnnotationKind kind, const PageRef& page,
                                          std::optional<QPointF> point, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index)
        return;
    // Only the total and the grade need a label to move.
    QList<ExamPaperAnnotation> labels;
    // The labels stay empty for the footer, for a move without a point and for a page the student
    // does not hold. The edit is still offered to CorrectionEdits, which decides whether anything
    // changes.
    if (kind != ExamPaperAnnotationKind::footer && point && current.students[*index].pages.contains(page))
        labels = ExamPaperAnnotations::labels(current.students[*index], current, {page}, true);
    Project changed = current;
    if (CorrectionEdits::movePaperAnnotation(changed, *index, kind, page, point, labels))
        write(changed);
}

// Aligns the scores of one page to the question named by anchor. The labels are gathered for that
// page alone, so scores on the student's other pages are not part of the alignment. A page the
// student does not hold is refused first.
void WorkflowActions::alignScores(const QString& anchor, const PageRef& page, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index || !current.students[*index].pages.contains(page))
        return;
    const QList<ScanScoreLabel> labels =
        ProjectCorrectionLayers::scanScoreLabels(linking(), current.students[*index], {page}, false);
    Project changed = current;
    if (CorrectionEdits::alignScores(changed, *index, anchor, page, labels))
        write(changed);
}

} // namespace zv
