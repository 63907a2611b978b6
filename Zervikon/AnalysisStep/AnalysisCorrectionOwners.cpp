/*
 * Turns the window's correction actions, most of which want an owner, into preview callbacks that
 * know only a mark or a page. The owner is the student fixed in actions(), or else the result of a
 * search through the project made while the callback runs. Where the window action takes an
 * optional owner, the edit goes out even if nobody is found; where it needs a definite student,
 * the edit is dropped. guarded() can then wrap the whole set so that it stops acting once its
 * preview is no longer current.
 */
#include "Zervikon/AnalysisStep/AnalysisCorrectionOwners.h"

namespace zv::AnalysisCorrectionOwners {

namespace {

std::optional<QUuid> firstWith(const Project& project, const std::function<bool(const Student&)>& holds)
{
    // Stops at the first match, so a page listed under two students counts as the earlier one's.
    for (const Student& student : project.students)
        if (holds(student))
            return student.id;
    return std::nullopt;
}

bool contains(const QList<ErrorMark>& marks, const QUuid& id)
{
    return std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return m.id == id; });
}

} // namespace

std::optional<QUuid> holdingPaperMark(const Project& project, const QUuid& mark)
{
    return firstWith(project, [&](const Student& s) { return contains(s.paperMarks(), mark); });
}

std::optional<QUuid> holdingMark(const Project& project, const QUuid& mark)
{
    return firstWith(project, [&](const Student& s) { return contains(s.marks, mark); });
}

std::optional<QUuid> holdingPage(const Project& project, const PageRef& page)
{
    return firstWith(project, [&](const Student& s) { return s.pages.contains(page); });
}

AnalysisCorrectionActions actions(std::function<const Project&()> project, std::optional<QUuid> owner,
                                  AnalysisWindowCorrectionActions window)
{
    // A fixed owner wins without reading the project. Otherwise project() is called for each edit,
    // so the search sees the students as they are at that moment.
    const auto byPage = [project, owner](const PageRef& page) {
        return owner ? owner : holdingPage(project(), page);
    };
    AnalysisCorrectionActions a;
    // Each lambda holds its own copy of the window actions and tests the one it needs, since
    // calling an empty std::function throws. No owner goes along here, only the mark and its text.
    a.saveComment = [window](QUuid mark, QString text) {
        if (window.saveComment)
            window.saveComment(mark, text);
    };
    // The search goes by the mark, not by the page: the page is where the comment lands and need
    // not be the mark owner's. Note that page and point change places on the way out.
    a.moveComment = [window, project, owner](QUuid mark, PageRef page, QPointF point) {
        if (window.moveComment)
            window.moveComment(mark, point, page, owner ? owner : holdingPaperMark(project(), mark));
    };
    // Looks only in the student's marks, a narrower search than the paper marks used for
    // moveComment.
    a.moveStroke = [window, project, owner](QUuid mark, QPointF point) {
        if (window.moveStroke)
            window.moveStroke(mark, point, owner ? owner : holdingMark(project(), mark));
    };
    // There is no mark id to search by, so the page decides the owner.
    a.moveScore = [window, byPage](QString question, PageRef page, QPointF point, std::optional<double> snapped) {
        if (window.moveScore)
            window.moveScore(question, page, point, snapped, byPage(page));
    };
    a.movePaperAnnotation = [window, byPage](ExamPaperAnnotationKind kind, PageRef page, std::optional<QPointF> point) {
        if (window.movePaperAnnotation)
            window.movePaperAnnotation(kind, page, point, byPage(page));
    };
    // The window action takes a plain QUuid, so without an owner there is nothing to pass and the
    // edit ends here.
    a.saveScoreComment = [window, byPage](QString question, PageRef page, QString text) {
        if (const std::optional<QUuid> who = byPage(page); who && window.saveScoreComment)
            window.saveScoreComment(question, text, *who);
    };
    a.addQuestionComment = [window, byPage](QString question, PageRef page, QPointF near, QPointF at, QString text) {
        if (const std::optional<QUuid> who = byPage(page); who && window.addQuestionComment)
            window.addQuestionComment(question, text, page, near, at, *who);
    };
    a.moveScoreComment = [window, byPage](QString question, PageRef page, QPointF point) {
        if (const std::optional<QUuid> who = byPage(page); who && window.moveScoreComment)
            window.moveScoreComment(question, page, point, *who);
    };
    a.alignScores = [window, byPage](QString question, PageRef page) {
        if (window.alignScores)
            window.alignScores(question, page, byPage(page));
    };
    // Every callback set above is non-empty, even where the window's action is absent; such a
    // gesture then has no effect.
    return a;
}

namespace {

template <class... Args>
std::function<void(Args...)> guardedCall(std::function<void(Args...)> call, const std::function<bool()>& stillCurrent)
{
    if (!call)
        return nullptr;
    return [call = std::move(call), stillCurrent](Args... args) {
        if (!stillCurrent || stillCurrent())
            call(args...);
    };
}

} // namespace

AnalysisCorrectionActions guarded(AnalysisCorrectionActions a, std::function<bool()> stillCurrent)
{
    // Each wrapper keeps its own copy of the predicate, so the set does not depend on the
    // argument's lifetime.
    a.saveComment = guardedCall(std::move(a.saveComment), stillCurrent);
    a.moveComment = guardedCall(std::move(a.moveComment), stillCurrent);
    a.moveStroke = guardedCall(std::move(a.moveStroke), stillCurrent);
    a.moveScore = guardedCall(std::move(a.moveScore), stillCurrent);
    a.movePaperAnnotation = guardedCall(std::move(a.movePaperAnnotation), stillCurrent);
    a.saveScoreComment = guardedCall(std::move(a.saveScoreComment), stillCurrent);
    a.addQuestionComment = guardedCall(std::move(a.addQuestionComment), stillCurrent);
    a.moveScoreComment = guardedCall(std::move(a.moveScoreComment), stillCurrent);
    a.alignScores = guardedCall(std::move(a.alignScores), stillCurrent);
    return a;
}

} // namespace zv::AnalysisCorrectionOwners
