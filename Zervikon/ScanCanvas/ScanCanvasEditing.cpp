/*
 * Turns what the teacher does on the canvas into edits of the project document. Each edit checks
 * its input, then passes a lambda to `commit`, which runs it on a copy of the document and writes
 * that copy back only when the lambda returns true. The lambdas look up students, questions and
 * marks afresh by identifier, so an action on something that has since disappeared changes
 * nothing. Optional containers are created on first use and mostly reset once empty.
 * `bindGradingCallbacks` connects the grading edits to the canvas; question frames and exam
 * headers are edited through their own methods.
 */
#include "Zervikon/ScanCanvas/ScanCanvasEditing.h"

#include "Zervikon/Document/ProjectCorrectionLayers.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace zv {

namespace ScanCanvasEditingFile {

// Counted in UTF-16 units, as QString::size() does, after trimming: 200 units pass and 201 are
// refused. A character outside the basic plane, such as most emoji, takes two.
constexpr int maximumCommentLength = 200;

bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Brings a point back onto the page: (1.3, -0.2) becomes (1, 0). NaN passes through std::clamp
// unchanged, so callers test `isFinite` first.
QPointF clamped(QPointF p) { return {std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0)}; }

// A system clock of 978307200500 ms gives 0.5. The milliseconds survive as a fraction because the
// division is done in double.
Timestamp now()
{
    // Seconds since 2001-01-01 00:00:00 UTC.
    return Timestamp{double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0};
}

// The pointer leads into `project.students` and holds until that list changes. An absent id gives
// null, so edits that need the context's student fail when none is selected.
Student* studentWithID(Project& project, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (Student& student : project.students)
        if (student.id == *id)
            return &student;
    return nullptr;
}

const Question* questionNumbered(const Project& project, const QString& number)
{
    for (const Question& question : project.questions)
        if (question.number == number)
            return &question;
    return nullptr;
}

// The non-const loop detaches an implicitly shared list before handing out the pointer, so writing
// through it does not reach other copies of the list. Adding or removing elements afterwards makes
// the pointer invalid.
ErrorMark* markWithID(QList<ErrorMark>& marks, const QUuid& id)
{
    for (ErrorMark& mark : marks)
        if (mark.id == id)
            return &mark;
    return nullptr;
}

ErrorMark* markWithID(std::optional<QList<ErrorMark>>& marks, const QUuid& id)
{
    return marks ? markWithID(*marks, id) : nullptr;
}

// Removes every entry with this id and tells whether there was one. Pointers from `markWithID`
// into the same list must not be used after it.
bool removeMarkWithID(QList<ErrorMark>& marks, const QUuid& id)
{
    return marks.removeIf([&](const ErrorMark& mark) { return mark.id == id; }) > 0;
}

bool commentTooLong(const QString& text) { return text.size() > maximumCommentLength; }

} // namespace ScanCanvasEditingFile

using namespace ScanCanvasEditingFile;

ScanCanvasEditing::ScanCanvasEditing(ProjectDocument* document, ScanCanvasEditingContext context)
    : document_(document), context_(std::move(context))
{
}

// The one route by which the edits here reach the document. `edit` returns false to abandon its
// changes, and may do so halfway, because it works on a copy that is then dropped. A true result
// from `edit` is not enough for success: the revision must also have moved after the write, so
// callers learn whether the document really changed.
bool ScanCanvasEditing::commit(const QString& actionName, const std::function<bool(Project&)>& edit) const
{
    if (!document_)
        return false;
    MarkingDocument copy = document_->value();
    if (!edit(copy.project))
        return false;
    const quint64 before = document_->revision();
    document_->write(copy, actionName);
    return document_->revision() != before;
}

// Places a mark for the context's question. Student, question and page are checked inside the
// edit, against the project as it is at that moment, and the page must belong to the student.
bool ScanCanvasEditing::placeMark(const PageRef& page, QPointF point) const
{
    if (!isFinite(point) || !context_.question)
        return false;
    const QString number = *context_.question;
    const std::optional<QUuid> studentID = context_.student;
    const GradingMethod preferred = context_.preferredMethod;
    return commit(QStringLiteral("Markering plaatsen"), [&](Project& project) {
        Student* student = studentWithID(project, studentID);
        const Question* question = questionNumbered(project, number);
        if (!student || !question || !student->pages.contains(page))
            return false;
        // A method already chosen for this student and question wins over the preferred one, so a
        // changed preference does not mix methods within an answer that has its own.
        const GradingMethod method = student->questionGradingMethods && student->questionGradingMethods->contains(number)
                                         ? student->questionGradingMethods->value(number)
                                         : preferred;
        // The mark's kind and the call below use the same `method`, so the glyph and the scoring
        // follow one grading method. The question's maximum goes along for the scoring.
        ErrorMark mark = ErrorMark::create(number, page, point.x(), point.y());
        mark.kind = markKind(method);
        return placeGradingMark(*student, std::move(mark), question->maxPoints, method);
    });
}

// Looks through all students rather than just the context's, and stops at the first one who has
// the mark.
bool ScanCanvasEditing::removeMark(const QUuid& markID) const
{
    return commit(QStringLiteral("Markering verwijderen"), [&](Project& project) {
        for (Student& student : project.students) {
            const ErrorMark* mark = markWithID(student.marks, markID);
            if (!mark)
                continue;
            // Copied because `mark` points into the list that the removal below changes; the
            // number is still needed afterwards.
            const QString number = mark->questionID;
            if (const Question* question = questionNumbered(project, number)) {
                if (!removeGradingMark(student, markID, question->maxPoints))
                    return false;
                // The score's stored position is dropped only when nothing is left that belongs to
                // the question: no score, no score comment and no question note. If the last mark
                // goes but a note remains, the position stays.
                const bool noteLeft = student.questionNotes &&
                                      std::any_of(student.questionNotes->cbegin(), student.questionNotes->cend(),
                                                  [&](const ErrorMark& note) { return note.questionID == number; });
                const bool commentLeft = student.scoreComments && student.scoreComments->contains(number);
                if (!student.scores.contains(number) && !commentLeft && !noteLeft && student.scorePlacements) {
                    student.scorePlacements->remove(number);
                    if (student.scorePlacements->isEmpty())
                        student.scorePlacements.reset();
                }
                return true;
            }
            // The question is gone: no score rule applies.
            student.migrateCurlOrdering(number);
            // The curl ordering is migrated while the mark is still in the list, and the removal
            // is recorded after it has gone. Follow-through notes that name this mark as their
            // source go with it, so none is left pointing to a missing mark.
            removeMarkWithID(student.marks, markID);
            if (student.followThroughNotes)
                student.followThroughNotes->removeIf(
                    [&](const ErrorMark& note) { return note.sourceStrikeID == markID; });
            student.recordCurlRemoval(number);
            return true;
        }
        return false;
    });
}

// Saves or clears the text of whatever has this id, searching question notes first, then
// follow-through notes, then marks, across all students. Empty text means something different per
// kind: a note exists for its text and is removed entirely, while a mark stays and loses just its
// comment. Unchanged text returns false, so no edit is written.
bool ScanCanvasEditing::saveComment(const QUuid& markID, const QString& rawText) const
{
    const QString text = rawText.trimmed();
    return commit(QStringLiteral("Opmerking bewaren"), [&](Project& project) {
        for (Student& student : project.students) {
            if (ErrorMark* note = markWithID(student.questionNotes, markID)) {
                if (commentTooLong(text) || note->comment == text)
                    return false;
                // `note` points into the list being shortened here and must not be touched after
                // the removal.
                if (text.isEmpty()) {
                    removeMarkWithID(*student.questionNotes, markID);
                    if (student.questionNotes->isEmpty())
                        student.questionNotes.reset();
                } else {
                    note->comment = text;
                    note->commentPlacedAt = now();
                }
                return true;
            }
        }
        for (Student& student : project.students) {
            if (ErrorMark* note = markWithID(student.followThroughNotes, markID)) {
                if (commentTooLong(text) || note->comment == text)
                    return false;
                if (text.isEmpty())
                    removeMarkWithID(*student.followThroughNotes, markID);
                else
                    note->comment = text;
                return true;
            }
        }
        for (Student& student : project.students) {
            if (ErrorMark* mark = markWithID(student.marks, markID)) {
                if (text.isEmpty()) {
                    if (!mark->comment)
                        return false;
                    // Text, time and position are cleared together, so a comment added to this
                    // mark later does not inherit the old position.
                    mark->comment.reset();
                    mark->commentPlacedAt.reset();
                    mark->commentOrigin.reset();
                    return true;
                }
                if (commentTooLong(text) || mark->comment == text)
                    return false;
                // The stored position is left alone, so rewording a comment does not move it.
                mark->comment = text;
                mark->commentPlacedAt = now();
                return true;
            }
        }
        return false;
    });
}

// Moves a mark within its own page; its page reference does not change. A mark that draws no
// correction glyph is refused, as there is nothing on the page to move.
bool ScanCanvasEditing::moveStroke(const QUuid& markID, QPointF point) const
{
    if (!isFinite(point))
        return false;
    const QPointF to = clamped(point);
    return commit(QStringLiteral("Markering verplaatsen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        ErrorMark* mark = student ? markWithID(student->marks, markID) : nullptr;
        if (!mark || !mark->drawsCorrectionGlyph())
            return false;
        mark->x = to.x();
        mark->y = to.y();
        return true;
    });
}

// Moves the text and not the mark it belongs to: `commentOrigin` changes while the mark's own x
// and y stay. Without a page the stored comment page is kept; a given page must be one of the
// student's.
bool ScanCanvasEditing::moveComment(const QUuid& markID, QPointF point, const std::optional<PageRef>& page) const
{
    if (!isFinite(point))
        return false;
    const QPointF to = clamped(point);
    return commit(QStringLiteral("Opmerking verplaatsen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student || (page && !student->pages.contains(*page)))
            return false;
        ErrorMark* element = markWithID(student->questionNotes, markID);
        if (!element)
            element = markWithID(student->followThroughNotes, markID);
        if (!element) {
            // Notes are tried first and marks last. A mark without a comment has no text to move,
            // so it is refused instead of being given a position for a comment that does not
            // exist.
            element = markWithID(student->marks, markID);
            if (element && !element->comment)
                return false;
        }
        if (!element)
            return false;
        element->commentOrigin = to;
        if (page)
            element->commentPage = *page;
        return true;
    });
}

// Stores where the score of a question is drawn. The question must have awarded points, and the
// page must be among those on which this student's scores may stand.
bool ScanCanvasEditing::moveScore(const QString& number, const PageRef& page, QPointF origin,
                                  std::optional<double> snappedCenterX) const
{
    if (!isFinite(origin))
        return false;
    const QPointF to = clamped(origin);
    // A bad snap position does not stop the move: with a centre of 1.2 the score still goes to
    // `to`, just without a snapped centre. The comparisons include 0 and 1.
    if (snappedCenterX && !(std::isfinite(*snappedCenterX) && *snappedCenterX >= 0 && *snappedCenterX <= 1))
        snappedCenterX.reset();
    return commit(QStringLiteral("Score verplaatsen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student || !student->awardedPoints(number) ||
            !ProjectCorrectionLayers::scorePages(project, *student).contains(page))
            return false;
        if (!student->scorePlacements)
            student->scorePlacements.emplace();
        student->scorePlacements->insert(number, ScorePlacement{page, to, snappedCenterX});
        return true;
    });
}

// Aligns the score labels of one page, with the given question passed as the reference. All
// resulting placements are stored in a single commit, so they reach the document together under
// one action name.
bool ScanCanvasEditing::alignScores(const QString& number, const PageRef& page) const
{
    return commit(QStringLiteral("Scores uitlijnen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student || !student->pages.contains(page))
            return false;
        const auto labels = ProjectCorrectionLayers::scanScoreLabels(project, *student, {page}, false);
        const auto placements =
            PDFSupport::alignedScorePlacements(labels, number, QRectF(0, 0, 595.28, 841.89));
        if (placements.isEmpty())
            return false;
        if (!student->scorePlacements)
            student->scorePlacements.emplace();
        // Insert replaces the placement of a question that already had one, and placements of
        // questions not in the result stay as they are.
        for (const PDFSupport::ScoreAlignmentPlacement& placement : placements)
            student->scorePlacements->insert(placement.questionID,
                                             ScorePlacement{page, placement.origin, placement.centerX});
        return true;
    });
}

// Moves an annotation, or with no point removes its stored position. Just the footer accepts a
// missing point; other kinds need one.
bool ScanCanvasEditing::movePaperAnnotation(ExamPaperAnnotationKind kind, const PageRef& page,
                                            std::optional<QPointF> point) const
{
    if (point && !isFinite(*point))
        return false;
    if (point)
        point = clamped(*point);
    return commit(QStringLiteral("Kopgegeven verplaatsen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student || !project.allPages().contains(page) || !student->pages.contains(page))
            return false;
        if (kind != ExamPaperAnnotationKind::footer) {
            if (!point)
                return false;
            // Kinds other than the footer can be moved only while the page actually has such a
            // label, so no position is stored for an annotation that is not there.
            const auto labels = ExamPaperAnnotations::labels(*student, project, {page}, true);
            if (std::none_of(labels.cbegin(), labels.cend(),
                             [&](const ExamPaperAnnotation& label) { return label.kind == kind; }))
                return false;
        }
        // Positions are kept per page and then per kind. Removal prunes upwards: when the last
        // kind of a page goes, the page's entry goes, and when the last page goes, the whole
        // optional is reset. The page is looked up with `contains` first, because operator[] would
        // add an empty entry. Removing a position that was not there still returns true, which
        // leaves it to `commit` to see whether the revision moved.
        auto& centers = student->examPaperAnnotationCenters;
        if (point) {
            if (!centers)
                centers.emplace();
            (*centers)[page].insert(kind, *point);
        } else if (centers && centers->contains(page)) {
            (*centers)[page].remove(kind);
            if ((*centers)[page].isEmpty())
                centers->remove(page);
            if (centers->isEmpty())
                centers.reset();
        }
        return true;
    });
}

// Adds, rewords or removes the comment beside a question's score; it needs awarded points to
// attach to.
bool ScanCanvasEditing::saveScoreComment(const QString& number, const QString& rawText) const
{
    const QString text = rawText.trimmed();
    if (commentTooLong(text))
        return false;
    return commit(QStringLiteral("Opmerking bij score bewaren"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student || !student->awardedPoints(number))
            return false;
        auto& comments = student->scoreComments;
        // A missing comment counts as empty text. Clearing one that does not exist therefore ends
        // here, and reaching the removal below with empty text proves that `comments` is set.
        const QString current = comments && comments->contains(number) ? comments->value(number).text : QString();
        if (current == text)
            return false;
        if (text.isEmpty()) {
            comments->remove(number);
        } else {
            if (!comments)
                comments.emplace();
            // Starts from the existing comment, or a default one, so that rewording keeps its
            // other fields, such as the page and origin set by `moveScoreComment`.
            ScoreComment comment = comments->value(number);
            comment.text = text;
            comment.placedAt = now();
            comments->insert(number, comment);
        }
        if (comments && comments->isEmpty())
            comments.reset();
        return true;
    });
}

// Each call appends a new note, even when the question already has one. `near` becomes the note's
// own anchor and `at` the place of its text; both are clamped to the page. The question must still
// exist and the page must belong to the student.
bool ScanCanvasEditing::addQuestionComment(const QString& number, const PageRef& page, QPointF near, QPointF at,
                                           const QString& rawText) const
{
    const QString text = rawText.trimmed();
    if (text.isEmpty() || commentTooLong(text) || !isFinite(near) || !isFinite(at))
        return false;
    return commit(QStringLiteral("Opmerking toevoegen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!questionNumbered(project, number) || !student || !student->pages.contains(page))
            return false;
        const QPointF anchor = clamped(near);
        ErrorMark note = ErrorMark::create(number, page, anchor.x(), anchor.y());
        note.comment = text;
        note.commentOrigin = clamped(at);
        // Sets this entry apart from marks: it carries a text and is kept in `questionNotes`,
        // outside `student->marks`.
        note.noteOnly = true;
        note.commentPlacedAt = now();
        if (!student->questionNotes)
            student->questionNotes.emplace();
        student->questionNotes->append(note);
        return true;
    });
}

// Changes page and origin together, so the comment never combines a new point with its old page.
// Text and time stay as they were.
bool ScanCanvasEditing::moveScoreComment(const QString& number, const PageRef& page, QPointF point) const
{
    if (!isFinite(point))
        return false;
    const QPointF to = clamped(point);
    return commit(QStringLiteral("Opmerking bij score verplaatsen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student || !student->pages.contains(page) || !student->scoreComments ||
            !student->scoreComments->contains(number))
            return false;
        // The check above guarantees the key, so operator[] returns the existing comment and does
        // not insert a blank one.
        ScoreComment& comment = (*student->scoreComments)[number];
        comment.origin = to;
        comment.page = page;
        return true;
    });
}

// Applies a change to the question frame shown on the canvas and either stores it or hands it
// back. A simple adjustment is stored as an override for this student and question. A change that
// affects which fragments belong to the answer is returned as `relink`, with the document
// untouched, for the caller to carry out. The outcome keeps its default when there is no range,
// question or student, when the edit does not apply, or when it changes nothing.
ScanCanvasEditing::FragmentEditResult
ScanCanvasEditing::editQuestionFragment(const QuestionFragmentEdit& edit, const std::optional<ScanQuestionRange>& shownRange,
                                        const QList<PageRef>& shownPages) const
{
    FragmentEditResult result;
    if (!shownRange || !context_.question || !context_.student)
        return result;
    const std::optional<ScanQuestionRange> next = shownRange->applying(edit, shownPages);
    if (!next || *next == *shownRange)
        return result;
    const auto* move = std::get_if<FragmentMove>(&edit);
    const bool toOtherPage = move && move->destination && *move->destination != move->page;
    const bool fewerParts = next->parts.size() < shownRange->parts.size();
    // Relinking applies to a range that was only proposed, a part moved to another page, or a
    // result with fewer parts. Resizing one part of a confirmed range meets none of these and is
    // stored. A result without any parts is stored too, as an empty override, because there is
    // nothing left to link.
    if ((shownRange->proposed || toOtherPage || fewerParts) && !next->parts.isEmpty()) {
        result.outcome = FragmentEditResult::Outcome::relink;
        result.range = next;
        // Collects pages that the answer no longer uses, each once: fragment pages A, B, B before
        // and A after give just B.
        for (const PageRef& page : shownRange->fragmentPages)
            if (!next->fragmentPages.contains(page) && !result.removedPages.contains(page))
                result.removedPages.append(page);
        return result;
    }
    QuestionBoundaryOverride override;
    override.parts = next->parts;
    const QString number = *context_.question;
    const bool stored = commit(QStringLiteral("Vraagkader aanpassen"), [&](Project& project) {
        Student* student = studentWithID(project, context_.student);
        if (!student)
            return false;
        if (!student->questionBoundaryOverrides)
            student->questionBoundaryOverrides.emplace();
        student->questionBoundaryOverrides->insert(number, override);
        return true;
    });
    // Filled in only after the commit succeeded, so a caller never receives a range that was not
    // stored.
    if (stored) {
        result.outcome = FragmentEditResult::Outcome::stored;
        result.range = next;
    }
    return result;
}

// Stores a header region by hand for one page. It belongs to the project and not to the context's
// student, so no student needs to be selected. The rectangle must be finite with a positive width
// and height, and is stored as given, without clamping.
bool ScanCanvasEditing::editExamHeader(const PageRef& page, ExamPaperField field, const QRectF& rect) const
{
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()) || !(rect.width() > 0) || !(rect.height() > 0))
        return false;
    return commit(QStringLiteral("Kopvak verplaatsen"), [&](Project& project) {
        if (!project.allPages().contains(page))
            return false;
        // The name region has a map of its own with one rectangle per page; other fields share a
        // map per page, so setting one leaves the page's other fields in place.
        if (field == ExamPaperField::name) {
            if (!project.manualNameRegions)
                project.manualNameRegions.emplace();
            project.manualNameRegions->insert(page, rect);
        } else {
            if (!project.manualExamScoreRegions)
                project.manualExamScoreRegions.emplace();
            (*project.manualExamScoreRegions)[page].insert(field, rect);
        }
        return true;
    });
}

// Fills in the grading callbacks and leaves the rest of `into` as it was. The boolean results are
// dropped, so the canvas is not told through these callbacks whether an edit was refused.
void ScanCanvasEditing::bindGradingCallbacks(ScanCanvasCallbacks& into) const
{
    // Each lambda holds its own copy, so the callbacks may outlive this object and keep the
    // question, student and preferred method of the moment they were bound. When that context
    // changes, they must be bound again.
    const ScanCanvasEditing self = *this;
    into.onMark = [self](PageRef page, QPointF point) { self.placeMark(page, point); };
    into.onSaveComment = [self](QUuid mark, QString text) { self.saveComment(mark, text); };
    into.onRemoveMark = [self](QUuid mark) { self.removeMark(mark); };
    // Goes through `saveComment` with empty text: a note disappears completely, a mark keeps its
    // glyph and loses its comment.
    into.onRemoveComment = [self](QUuid mark) { self.saveComment(mark, QString()); };
    into.onMoveScore = [self](QString question, PageRef page, QPointF origin, std::optional<double> centerX) {
        self.moveScore(question, page, origin, centerX);
    };
    into.onAlignScores = [self](QString question, PageRef page) { self.alignScores(question, page); };
    into.onMovePaperAnnotation = [self](ExamPaperAnnotationKind kind, PageRef page, std::optional<QPointF> point) {
        self.movePaperAnnotation(kind, page, point);
    };
    into.onMoveComment = [self](QUuid mark, QPointF point) { self.moveComment(mark, point, std::nullopt); };
    into.onMoveCommentToPage = [self](QUuid mark, PageRef page, QPointF point) { self.moveComment(mark, point, page); };
    into.onMoveStroke = [self](QUuid mark, QPointF point) { self.moveStroke(mark, point); };
    // These three act on the context's student only. Without one they are not assigned, so the
    // canvas can tell from an unset callback that the action is not offered, provided `into` came
    // in without them.
    if (context_.student) {
        into.onSaveScoreComment = [self](QString question, QString text) { self.saveScoreComment(question, text); };
        into.onAddQuestionComment = [self](QString question, PageRef page, QPointF near, QPointF at, QString text) {
            self.addQuestionComment(question, page, near, at, text);
        };
        into.onMoveScoreComment = [self](QString question, PageRef page, QPointF point) {
            self.moveScoreComment(question, page, point);
        };
    }
}

} // namespace zv
