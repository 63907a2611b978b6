// Comments at marks, scores and beside answers, the general comment, the moves of marks,
// comments, scores and header values, and the alignment of a page's scores.
#include "Zervikon/Document/ProjectCorrectionLayers.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Workflow/FeedbackScoreSnapshot.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

namespace zv {

using namespace WorkflowInternal;

namespace {

QString trimmed(const QString& text) { return text.trimmed(); }

qsizetype indexOf(const QList<ErrorMark>& marks, const QUuid& id)
{
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].id == id)
            return i;
    return -1;
}

} // namespace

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

void WorkflowActions::saveComment(const QString& rawText, const QUuid& markID)
{
    const QString text = trimmed(rawText);
    const Project& current = project();
    for (qsizetype i = 0; i < current.students.size(); ++i) {
        const Student& s = current.students[i];
        const qsizetype n = s.questionNotes ? indexOf(*s.questionNotes, markID) : -1;
        if (n < 0)
            continue;
        if (text.size() > commentLimit || s.questionNotes->at(n).comment == text)
            return;
        Project changed = current;
        Student& student = changed.students[i];
        if (text.isEmpty()) {
            student.questionNotes->removeAt(n);
            if (student.questionNotes->isEmpty())
                student.questionNotes.reset();
        } else {
            ErrorMark& note = (*student.questionNotes)[n];
            note.comment = text;
            note.commentPlacedAt = now();
        }
        write(changed);
        return;
    }
    for (qsizetype i = 0; i < current.students.size(); ++i) {
        const Student& s = current.students[i];
        const qsizetype n = s.followThroughNotes ? indexOf(*s.followThroughNotes, markID) : -1;
        if (n < 0)
            continue;
        if (!text.isEmpty() && s.followThroughNotes->at(n).comment == text)
            return;
        Project changed = current;
        Student& student = changed.students[i];
        if (text.isEmpty())
            student.followThroughNotes->removeAt(n);
        else
            (*student.followThroughNotes)[n].comment = text;
        write(changed);
        return;
    }
    for (qsizetype i = 0; i < current.students.size(); ++i) {
        const qsizetype n = indexOf(current.students[i].marks, markID);
        if (n < 0)
            continue;
        const ErrorMark& mark = current.students[i].marks[n];
        if (text.isEmpty() ? !mark.comment : mark.comment == text)
            return;
        Project changed = current;
        ErrorMark& edited = changed.students[i].marks[n];
        if (text.isEmpty()) {
            edited.comment.reset();
            edited.commentPlacedAt.reset();
            edited.commentOrigin.reset();
        } else {
            edited.comment = text;
            edited.commentPlacedAt = now();
        }
        write(changed);
        return;
    }
}

std::optional<std::pair<QString, QUuid>> WorkflowActions::correctionCommentToDuplicate() const
{
    if (!WindowLookups::marking(state_) || !state_.horizontal)
        return std::nullopt;
    const Project& current = project();
    const Student* s = WindowLookups::student(current, state_);
    const Question* q = WindowLookups::question(current, state_);
    if (!s || !q || !s->awardedPoints(q->number) || s->secondCorrection(q->number))
        return std::nullopt;
    const ErrorMark* target = nullptr;
    for (auto it = s->marks.crbegin(); it != s->marks.crend(); ++it)
        if (it->questionID == q->number && it->drawsCorrectionGlyph() && s->pages.contains(it->page)) {
            target = &*it;
            break;
        }
    if (!target || target->comment)
        return std::nullopt;
    std::optional<QString> text = current.lastPlacedCorrectionComment(q->number);
    if (!text)
        text = current.legacyCorrectionComment(q->number, s->id, WindowLookups::gradingWorkflowStudents(current, state_));
    if (!text)
        return std::nullopt;
    return std::pair{*text, target->id};
}

void WorkflowActions::duplicateLastCorrectionComment()
{
    const auto duplicate = correctionCommentToDuplicate();
    if (!duplicate) {
        presenter_.playSound(GradingSoundCue::warning);
        return;
    }
    saveComment(duplicate->first, duplicate->second);
}

void WorkflowActions::saveScoreComment(const QString& rawText, const QString& question, const QUuid& owner)
{
    const QString text = trimmed(rawText);
    if (text.size() > commentLimit)
        return;
    const Project& current = project();
    const qsizetype index = indexOfStudent(current, owner);
    if (index < 0)
        return;
    const Student& s = current.students[index];
    if (!s.awardedPoints(question))
        return;
    const std::optional<ScoreComment> existing =
        s.scoreComments && s.scoreComments->contains(question) ? std::optional(s.scoreComments->value(question)) : std::nullopt;
    if ((existing ? existing->text : QString()) == text)
        return;
    Project changed = current;
    Student& student = changed.students[index];
    if (text.isEmpty()) {
        student.scoreComments->remove(question);
    } else {
        ScoreComment comment = existing.value_or(ScoreComment{});
        comment.text = text;
        comment.placedAt = now();
        if (!student.scoreComments)
            student.scoreComments.emplace();
        (*student.scoreComments)[question] = comment;
    }
    if (student.scoreComments && student.scoreComments->isEmpty())
        student.scoreComments.reset();
    write(changed);
}

void WorkflowActions::addQuestionComment(const QString& rawText, const QString& question, const PageRef& page,
                                         QPointF near, QPointF at, const QUuid& owner)
{
    const QString text = trimmed(rawText);
    if (text.isEmpty() || text.size() > commentLimit || !isFinite(near) || !isFinite(at))
        return;
    const Project& current = project();
    if (std::none_of(current.questions.cbegin(), current.questions.cend(),
                     [&](const Question& q) { return q.number == question; }))
        return;
    const qsizetype index = indexOfStudent(current, owner);
    if (index < 0 || !current.students[index].pages.contains(page))
        return;
    near = clampedToPage(near);
    at = clampedToPage(at);
    ErrorMark note;
    note.id = QUuid::createUuid();
    note.questionID = question;
    note.page = page;
    note.x = near.x();
    note.y = near.y();
    note.comment = text;
    note.commentOrigin = at;
    note.noteOnly = true;
    note.commentPlacedAt = now();
    Project changed = current;
    Student& student = changed.students[index];
    if (!student.questionNotes)
        student.questionNotes.emplace();
    student.questionNotes->append(note);
    write(changed);
}

void WorkflowActions::saveGeneralComment(const QString& rawText, const QUuid& studentID)
{
    const Project& current = project();
    const qsizetype index = indexOfStudent(current, studentID);
    if (index < 0)
        return;
    const QString text = trimmed(rawText);
    const Student& s = current.students[index];
    const std::optional<QString> confirmed = s.confirmedGeneralComment();
    if (((text.isEmpty() && !confirmed) || (confirmed && text == *confirmed)) && !s.generalCommentProposal)
        return;
    Project changed = current;
    Student& student = changed.students[index];
    student.generalComment = text;
    student.generalCommentProposal.reset();
    student.generalCommentProposalWasPartial.reset();
    if (text.isEmpty())
        student.generalCommentResetScores = feedbackScoreSnapshot(student, current.questions);
    else
        student.generalCommentResetScores.reset();
    write(changed);
}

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
    student.generalCommentResetScores = feedbackScoreSnapshot(student, current.questions);
    write(changed);
}

void WorkflowActions::moveStroke(const QUuid& markID, QPointF point, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index || !isFinite(point))
        return;
    point = clampedToPage(point);
    const qsizetype n = indexOf(current.students[*index].marks, markID);
    if (n < 0)
        return;
    const ErrorMark& mark = current.students[*index].marks[n];
    if (mark.x == point.x() && mark.y == point.y())
        return;
    Project changed = current;
    ErrorMark& edited = changed.students[*index].marks[n];
    edited.x = point.x();
    edited.y = point.y();
    write(changed);
}

void WorkflowActions::moveComment(const QUuid& markID, QPointF point, const std::optional<PageRef>& page,
                                  const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index || !isFinite(point))
        return;
    point = clampedToPage(point);
    const Student& s = current.students[*index];
    if (page && !s.pages.contains(*page))
        return;
    Project changed = current;
    Student& student = changed.students[*index];
    const auto move = [&](ErrorMark& mark) {
        mark.commentOrigin = point;
        if (page)
            mark.commentPage = *page;
    };
    if (student.questionNotes) {
        const qsizetype n = indexOf(*student.questionNotes, markID);
        if (n >= 0) {
            const ErrorMark& note = student.questionNotes->at(n);
            if (samePoint(note.commentOrigin, point) && (!page || note.commentPage == *page))
                return;
            move((*student.questionNotes)[n]);
            write(changed);
            return;
        }
    }
    if (student.followThroughNotes) {
        const qsizetype n = indexOf(*student.followThroughNotes, markID);
        if (n >= 0) {
            move((*student.followThroughNotes)[n]);
            write(changed);
            return;
        }
    }
    const qsizetype n = indexOf(student.marks, markID);
    if (n < 0 || !student.marks[n].comment)
        return;
    move(student.marks[n]);
    write(changed);
}

void WorkflowActions::moveScoreComment(const QString& question, const PageRef& page, QPointF point, const QUuid& owner)
{
    if (!isFinite(point))
        return;
    point = clampedToPage(point);
    const Project& current = project();
    const qsizetype index = indexOfStudent(current, owner);
    if (index < 0)
        return;
    const Student& s = current.students[index];
    if (!s.pages.contains(page) || !s.scoreComments || !s.scoreComments->contains(question))
        return;
    const ScoreComment& comment = *s.scoreComments->constFind(question);
    if (samePoint(comment.origin, point) && comment.page == page)
        return;
    Project changed = current;
    ScoreComment& edited = (*changed.students[index].scoreComments)[question];
    edited.origin = point;
    edited.page = page;
    write(changed);
}

void WorkflowActions::moveScore(const QString& question, const PageRef& page, QPointF point,
                                std::optional<double> snappedCenterX, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index || !isFinite(point))
        return;
    point = clampedToPage(point);
    const Student& s = current.students[*index];
    if (!s.awardedPoints(question) || !ProjectCorrectionLayers::scorePages(current, s).contains(page))
        return;
    if (snappedCenterX && !(*snappedCenterX >= 0 && *snappedCenterX <= 1))
        snappedCenterX.reset();
    const ScorePlacement placement{page, point, snappedCenterX};
    if (s.scorePlacements && s.scorePlacements->contains(question) && *s.scorePlacements->constFind(question) == placement)
        return;
    Project changed = current;
    Student& student = changed.students[*index];
    if (!student.scorePlacements)
        student.scorePlacements.emplace();
    (*student.scorePlacements)[question] = placement;
    write(changed);
}

void WorkflowActions::movePaperAnnotation(ExamPaperAnnotationKind kind, const PageRef& page,
                                          std::optional<QPointF> point, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index)
        return;
    if (point) {
        if (!isFinite(*point))
            return;
        point = clampedToPage(*point);
    }
    const Student& s = current.students[*index];
    if (!current.allPages().contains(page) || !s.pages.contains(page))
        return;
    if (kind != ExamPaperAnnotationKind::footer) {
        if (!point)
            return;
        const auto labels = ExamPaperAnnotations::labels(s, current, {page}, true);
        if (std::none_of(labels.cbegin(), labels.cend(),
                         [&](const ExamPaperAnnotation& a) { return a.kind == kind && a.page == page; }))
            return;
    }
    std::optional<QPointF> stored;
    if (s.examPaperAnnotationCenters) {
        const auto onPage = s.examPaperAnnotationCenters->constFind(page);
        if (onPage != s.examPaperAnnotationCenters->cend() && onPage->contains(kind))
            stored = onPage->value(kind);
    }
    if ((!stored && !point) || (stored && point && samePoint(stored, *point)))
        return;
    Project changed = current;
    Student& student = changed.students[*index];
    if (!student.examPaperAnnotationCenters)
        student.examPaperAnnotationCenters.emplace();
    auto& centers = *student.examPaperAnnotationCenters;
    if (point)
        centers[page][kind] = *point;
    else if (centers.contains(page))
        centers[page].remove(kind);
    if (centers.contains(page) && centers[page].isEmpty())
        centers.remove(page);
    if (centers.isEmpty())
        student.examPaperAnnotationCenters.reset();
    write(changed);
}

void WorkflowActions::alignScores(const QString& anchor, const PageRef& page, const std::optional<QUuid>& owner)
{
    const Project& current = project();
    const auto index = actingStudent(current, owner);
    if (!index || !current.students[*index].pages.contains(page))
        return;
    const Student& s = current.students[*index];
    const QList<ScanScoreLabel> labels = ProjectCorrectionLayers::scanScoreLabels(current, s, {page}, false);
    const QList<PDFSupport::ScoreAlignmentPlacement> placements =
        PDFSupport::alignedScorePlacements(labels, anchor, QRectF(QPointF(0, 0), PDFSupport::a4PageSize));
    if (placements.isEmpty())
        return;
    Project changed = current;
    Student& student = changed.students[*index];
    if (!student.scorePlacements)
        student.scorePlacements.emplace();
    for (const auto& p : placements)
        if (isFinite(p.origin) && std::isfinite(p.centerX))
            (*student.scorePlacements)[p.questionID] = ScorePlacement{page, clampedToPage(p.origin), p.centerX};
    write(changed);
}

} // namespace zv
