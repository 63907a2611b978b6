/*
 * Runs the canvas edits against a real document and checks three things together: the returned
 * result, the number of undo steps and the project's content. An editing object is made from a
 * document pointer and a context of student, question and method, and the fixture builds new ones
 * as needed while the document is shared. The first test is a long table whose rows depend on each
 * other. The others cover question and header frames, and the callbacks that carry the edits to
 * the canvas.
 */
#include "Zervikon/ScanCanvas/ScanCanvasEditing.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv {
namespace ScanCanvasEditingTestFile {

// Every ordered comparison with NaN is false, so a check such as x < 0 || x > 1 lets it through.
// Non-finite points therefore get rows of their own: they are refused, while finite ones outside
// the page are clamped.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One pupil on the first two pages of a three-page scan; questions "1" (3 points) and "2" (2).
struct EditingFixture {
    test::ProjectBuilder builder;
    // Held by pointer so that a test can destroy the document while the rest of the fixture lives
    // on.
    std::unique_ptr<ProjectDocument> document;
    // The third page belongs to the same scan but not to the pupil, so it is a real page that
    // edits must still refuse.
    PageRef first, second, foreign;

    EditingFixture()
    {
        const int scan = builder.scan(3);
        first = builder.page(scan, 0);
        second = builder.page(scan, 1);
        foreign = builder.page(scan, 2);
        builder.student("Anouk de Vries", {first, second});
        builder.question("1", 3);
        builder.question("2", 2);
        MarkingDocument value;
        value.project = builder.project;
        document = std::make_unique<ProjectDocument>(value);
    }
    // Looks the student up on each call and so reads the project as the last write left it. A
    // reference kept across a write may no longer show the current state.
    const Student& pupil() const { return document->project().students.front(); }
    // The context is fixed when the object is made. Another question, no question or another
    // grading method takes a new object on the same document, which is how the table produces its
    // mismatches.
    ScanCanvasEditing editing(std::optional<QString> question = QString("1"),
                              GradingMethod method = GradingMethod::deductive) const
    {
        return ScanCanvasEditing(document.get(), {pupil().id, std::move(question), method});
    }
    int undoSteps() const { return document->undoStack().count(); }
};

} // namespace ScanCanvasEditingTestFile

using namespace ScanCanvasEditingTestFile;

// Each step runs one edit on the same document; a step that writes adds exactly one undo step,
// one that is refused adds none and leaves the project as it was.
TEST(ScanCanvasEditing, EveryEditIsOneUndoStepAndARefusalWritesNothing)
{
    EditingFixture f;
    // Made once and used by most rows, with question "1" and deductive grading. It has to see the
    // writes of earlier rows through the document.
    const ScanCanvasEditing e = f.editing();
    QUuid markID;
    const auto mark = [&]() -> const ErrorMark& { return f.pupil().marks.front(); };
    // One character over the limit of 200.
    const QString tooLong(201, QChar('x'));

    // The rows run in this order and each starts from what the earlier ones left behind, so
    // moving, adding or dropping a writing row changes what later rows find. The lambdas capture
    // by reference and run in the loop, not while the table is built; that is how later rows see
    // the markID set by "mark placed".
    const struct Step {
        const char* name;
        std::function<bool()> run;
        // Stands for two expectations at once: the value the edit returns and whether an undo step
        // is added.
        bool writes;
        // Extra check on the pupil after the step; null where comparing the whole project is
        // enough.
        std::function<bool(const Student&)> holds;
    } steps[] = {
        {"mark outside the pupil's pages", [&] { return e.placeMark(f.foreign, {0.5, 0.5}); }, false, nullptr},
        {"mark at a non-finite point", [&] { return e.placeMark(f.first, {nan, 0.5}); }, false, nullptr},
        {"mark without a selected question",
         [&] { return f.editing(std::nullopt).placeMark(f.first, {0.5, 0.5}); }, false, nullptr},
        {"mark of a question that is gone",
         [&] { return f.editing(QString("9")).placeMark(f.first, {0.5, 0.5}); }, false, nullptr},
        {"mark placed",
         [&] {
             // The id can be read only after the edit has run, because front() needs a list that
             // is not empty.
             const bool placed = e.placeMark(f.first, {0.4, 0.6});
             markID = mark().id;
             return placed;
         },
         true,
         [&](const Student& s) {
             // Question "1" is worth 3, so one deduction leaves 2 and the next two bring it to 0.
             // A fourth is refused, since the score cannot go below zero. Removing the last of the
             // three marks gives a point back: two marks, score 1.
             return s.marks.size() == 1 && s.marks[0].x == 0.4 && s.marks[0].y == 0.6 &&
                    s.marks[0].kind == CorrectionMarkKind::deduction && s.scores.value("1") == 2;
         }},
        {"second deduction", [&] { return e.placeMark(f.first, {0.4, 0.7}); }, true, nullptr},
        {"third deduction, on the other page", [&] { return e.placeMark(f.second, {0.4, 0.2}); }, true,
         [](const Student& s) { return s.scores.value("1") == 0; }},
        {"no deduction below zero", [&] { return e.placeMark(f.first, {0.5, 0.5}); }, false, nullptr},
        {"the answer keeps its method",
         [&] { return f.editing(QString("1"), GradingMethod::additive).placeMark(f.first, {0.5, 0.5}); }, false,
         nullptr},
        {"mark removed", [&] { return e.removeMark(f.pupil().marks.back().id); }, true,
         [](const Student& s) { return s.marks.size() == 2 && s.scores.value("1") == 1; }},
        {"unknown mark removed", [&] { return e.removeMark(QUuid::createUuid()); }, false, nullptr},

        {"comment saved", [&] { return e.saveComment(markID, "  Teken klopt niet "); }, true,
         [&](const Student& s) { return s.marks[0].comment == "Teken klopt niet" && s.marks[0].commentPlacedAt; }},
        {"same comment again", [&] { return e.saveComment(markID, "Teken klopt niet"); }, false, nullptr},
        {"comment over 200 characters", [&] { return e.saveComment(markID, tooLong); }, false, nullptr},
        {"comment moved on its page", [&] { return e.moveComment(markID, {0.7, 1.4}, std::nullopt); }, true,
         [](const Student& s) { return s.marks[0].commentOrigin == QPointF(0.7, 1.0) && !s.marks[0].commentPage; }},
        {"comment moved to the other page", [&] { return e.moveComment(markID, {0.2, 0.3}, f.second); }, true,
         [&](const Student& s) { return s.marks[0].commentPage == f.second; }},
        {"comment moved to a page of nobody's", [&] { return e.moveComment(markID, {0.2, 0.3}, f.foreign); }, false,
         nullptr},
        {"comment moved to infinity", [&] { return e.moveComment(markID, {inf, 0.3}, std::nullopt); }, false, nullptr},
        {"comment removed", [&] { return e.saveComment(markID, ""); }, true,
         [](const Student& s) { return !s.marks[0].comment && !s.marks[0].commentOrigin; }},
        {"comment removed again", [&] { return e.saveComment(markID, ""); }, false, nullptr},
        {"uncommented mark's comment moved", [&] { return e.moveComment(markID, {0.1, 0.1}, std::nullopt); }, false,
         nullptr},

        {"stroke moved, clamped", [&] { return e.moveStroke(markID, {-0.5, 0.25}); }, true,
         [](const Student& s) { return s.marks[0].x == 0 && s.marks[0].y == 0.25; }},
        {"stroke moved to where it is", [&] { return e.moveStroke(markID, {0, 0.25}); }, false, nullptr},
        {"stroke moved to NaN", [&] { return e.moveStroke(markID, {0.3, nan}); }, false, nullptr},

        {"score of an ungraded answer moved", [&] { return e.moveScore("2", f.first, {0.1, 0.1}, std::nullopt); },
         false, nullptr},
        {"score moved with a snapped centre out of range",
         [&] { return e.moveScore("1", f.first, {0.8, 0.3}, 1.5); }, true,
         [&](const Student& s) {
             // The snapped centre of 1.5 is out of range and is left out, but the move itself
             // still counts: the point (0.8, 0.3) is stored with an empty third value. A bad
             // point, by contrast, refuses the whole edit, as the next row shows.
             return s.scorePlacements && s.scorePlacements->value("1") == ScorePlacement{f.first, QPointF(0.8, 0.3), {}};
         }},
        {"score moved to a non-finite point", [&] { return e.moveScore("1", f.first, {nan, nan}, 0.5); }, false,
         nullptr},

        {"score comment of an ungraded answer", [&] { return e.saveScoreComment("2", "Netjes"); }, false, nullptr},
        {"score comment saved", [&] { return e.saveScoreComment("1", "Netjes uitgewerkt"); }, true,
         [](const Student& s) { return s.scoreComments && s.scoreComments->value("1").text == "Netjes uitgewerkt"; }},
        {"score comment moved", [&] { return e.moveScoreComment("1", f.second, {0.5, 2}); }, true,
         [&](const Student& s) {
             // A vertical position of 2 is clamped to 1, the edge of the page. The same rule
             // turned 1.4 into 1.0 for the mark's comment and -0.5 into 0 for the stroke. Further
             // on, a text of only spaces counts as empty and removes the comment, and with the
             // last one gone the optional itself is cleared.
             const ScoreComment c = s.scoreComments->value("1");
             return c.page == f.second && c.origin == QPointF(0.5, 1);
         }},
        {"missing score comment moved", [&] { return e.moveScoreComment("2", f.second, {0.5, 0.5}); }, false, nullptr},
        {"score comment removed", [&] { return e.saveScoreComment("1", " "); }, true,
         [](const Student& s) { return !s.scoreComments; }},

        {"question comment added", [&] { return e.addQuestionComment("1", f.first, {0.2, 0.2}, {1.2, 0.3}, "Let op"); },
         true,
         [](const Student& s) {
             // The comment's x of 1.2 is clamped to 1. The note's id also works with saveComment:
             // an empty text there removes the note, and the emptied list becomes an unset
             // optional.
             return s.questionNotes && s.questionNotes->size() == 1 && s.questionNotes->at(0).noteOnly == true &&
                    s.questionNotes->at(0).commentOrigin == QPointF(1, 0.3);
         }},
        {"empty question comment", [&] { return e.addQuestionComment("1", f.first, {0.2, 0.2}, {0.3, 0.3}, "  "); },
         false, nullptr},
        {"question comment at infinity",
         [&] { return e.addQuestionComment("1", f.first, {0.2, inf}, {0.3, 0.3}, "Let op"); }, false, nullptr},
        {"question comment of an unknown question",
         [&] { return e.addQuestionComment("7", f.first, {0.2, 0.2}, {0.3, 0.3}, "Let op"); }, false, nullptr},
        {"question note removed by an empty text", [&] { return e.saveComment(f.pupil().questionNotes->at(0).id, ""); },
         true, [](const Student& s) { return !s.questionNotes; }},

        {"footer moved", [&] { return e.movePaperAnnotation(ExamPaperAnnotationKind::footer, f.first, QPointF(0.5, 0.97)); },
         true,
         [&](const Student& s) {
             // Centres are kept per page and then per kind. Passing no point puts the annotation
             // back by removing its entry, and the last entry takes the whole optional with it.
             // Where no centre was stored there is nothing to remove, so the row for the total is
             // refused.
             return s.examPaperAnnotationCenters &&
                    s.examPaperAnnotationCenters->value(f.first).value(ExamPaperAnnotationKind::footer) ==
                        QPointF(0.5, 0.97);
         }},
        {"footer put back", [&] { return e.movePaperAnnotation(ExamPaperAnnotationKind::footer, f.first, std::nullopt); },
         true, [](const Student& s) { return !s.examPaperAnnotationCenters; }},
        {"footer on a page of nobody's",
         [&] { return e.movePaperAnnotation(ExamPaperAnnotationKind::footer, f.foreign, QPointF(0.5, 0.5)); }, false,
         nullptr},
        {"total put back without a point",
         [&] { return e.movePaperAnnotation(ExamPaperAnnotationKind::total, f.first, std::nullopt); }, false, nullptr},
    };

    for (const Step& step : steps) {
        const int before = f.undoSteps();
        // The encoded project is compared as a whole, so a refused edit that touched some
        // unrelated field would show up too.
        const QByteArray was = test::encoded(f.document->project());
        EXPECT_EQ(step.run(), step.writes) << step.name;
        EXPECT_EQ(f.undoSteps(), before + (step.writes ? 1 : 0)) << step.name;
        if (!step.writes)
            EXPECT_EQ(test::encoded(f.document->project()), was) << step.name;
        if (step.holds)
            EXPECT_TRUE(step.holds(f.pupil())) << step.name;
    }

    // Undo walks back one edit at a time.
    f.document->undoStack().undo();
    // The rows after "footer put back" were refused, so that is the latest undo step, and undoing
    // it brings the stored centre back.
    EXPECT_TRUE(f.pupil().examPaperAnnotationCenters);
}

TEST(ScanCanvasEditing, QuestionFrameAndHeaderFrameEdits)
{
    EditingFixture f;
    const ScanCanvasEditing e = f.editing();
    // The pages on screen, passed along with each fragment edit.
    const QList<PageRef> shown{f.first, f.second};
    // One question spread over two pages, with one part on each.
    const auto range = ScanQuestionRange::fromRegions(
        {{f.first, QRectF(0.1, 0.2, 0.5, 0.2)}, {f.second, QRectF(0.1, 0.1, 0.5, 0.3)}}, shown);
    ASSERT_TRUE(range);
    using Outcome = ScanCanvasEditing::FragmentEditResult::Outcome;

    // A move within its page is stored as the pupil's override: one undo step.
    const auto stored = e.editQuestionFragment(FragmentMove{f.first, QPointF(0.2, 0.3), 0, std::nullopt}, range, shown);
    EXPECT_EQ(stored.outcome, Outcome::stored);
    EXPECT_EQ(f.undoSteps(), 1);
    ASSERT_TRUE(f.pupil().questionBoundaryOverrides);
    // The result carries the new range, and the override stored under the question must have
    // exactly the same parts.
    EXPECT_EQ(f.pupil().questionBoundaryOverrides->value("1").parts, stored.range->parts);

    // A move onto the other page, or any edit of a proposal, is a relink for the caller: no write.
    const auto moved = e.editQuestionFragment(FragmentMove{f.first, QPointF(0.2, 0.5), 0, f.second}, range, shown);
    EXPECT_EQ(moved.outcome, Outcome::relink);
    // The fragment leaves the first page, which is reported so that the caller can relink without
    // it.
    EXPECT_EQ(moved.removedPages, QList<PageRef>{f.first});
    // A copy with the proposed flag set. A reset of the width, which stays on its page, is then a
    // relink as well.
    auto proposal = *range;
    proposal.proposed = true;
    EXPECT_EQ(e.editQuestionFragment(FragmentResetWidth{f.second, 1}, proposal, shown).outcome, Outcome::relink);
    // Without a range, a question or a change, nothing.
    EXPECT_EQ(e.editQuestionFragment(FragmentResetWidth{f.second, 1}, std::nullopt, shown).outcome, Outcome::none);
    EXPECT_EQ(f.editing(std::nullopt).editQuestionFragment(FragmentResetWidth{f.second, 1}, range, shown).outcome,
              Outcome::none);
    // Still the single step of the first move: neither a relink nor an outcome of none has written
    // anything.
    EXPECT_EQ(f.undoSteps(), 1);

    // Later rows meet the frames of earlier ones: the second grade frame is refused because it
    // equals the one just stored. The others fail on a width of zero, a value that is not finite
    // or a page that belongs to no scan.
    const struct {
        const char* name;
        PageRef page;
        ExamPaperField field;
        QRectF rect;
        bool writes;
    } headers[] = {
        {"name frame", f.first, ExamPaperField::name, QRectF(0.1, 0.05, 0.4, 0.06), true},
        {"grade frame", f.first, ExamPaperField::grade, QRectF(0.7, 0.05, 0.2, 0.06), true},
        {"the same grade frame", f.first, ExamPaperField::grade, QRectF(0.7, 0.05, 0.2, 0.06), false},
        {"a frame without area", f.first, ExamPaperField::total, QRectF(0.7, 0.05, 0, 0.06), false},
        {"a frame of NaN", f.first, ExamPaperField::total, QRectF(nan, 0.05, 0.2, 0.06), false},
        {"an infinite frame", f.first, ExamPaperField::total, QRectF(0.1, 0.05, inf, 0.06), false},
        {"a page of no scan", PageRef{QUuid::createUuid(), 0}, ExamPaperField::name, QRectF(0.1, 0.1, 0.2, 0.2), false},
    };
    for (const auto& h : headers) {
        const int before = f.undoSteps();
        EXPECT_EQ(e.editExamHeader(h.page, h.field, h.rect), h.writes) << h.name;
        EXPECT_EQ(f.undoSteps(), before + (h.writes ? 1 : 0)) << h.name;
    }
    const Project& p = f.document->project();
    // Header frames belong to the project, not to the pupil. The name has a map of its own by
    // page, the score fields share one by page and field.
    EXPECT_EQ(p.manualNameRegions->value(f.first), QRectF(0.1, 0.05, 0.4, 0.06));
    // Only the grade is listed, so the refused frames for the total left no entry behind.
    EXPECT_EQ(p.manualExamScoreRegions->value(f.first).keys(), QList<ExamPaperField>{ExamPaperField::grade});
}

TEST(ScanCanvasEditing, BoundCallbacksWriteThroughTheDocumentAndOutliveIt)
{
    auto f = std::make_unique<EditingFixture>();
    ScanCanvasCallbacks callbacks;
    // The editing object is a temporary that is gone after this statement. The callbacks must
    // carry their own copy of its context and cannot refer back to it.
    f->editing().bindGradingCallbacks(callbacks);
    ASSERT_TRUE(callbacks.onMark && callbacks.onRemoveMark && callbacks.onMoveCommentToPage &&
                callbacks.onSaveScoreComment);
    callbacks.onMark(f->first, {0.5, 0.5});
    ASSERT_EQ(f->pupil().marks.size(), 1);
    // The mark's id is read from the document again for each call, as each callback writes a new
    // state.
    callbacks.onSaveComment(f->pupil().marks[0].id, "Eenheid vergeten");
    callbacks.onRemoveComment(f->pupil().marks[0].id);
    callbacks.onRemoveMark(f->pupil().marks[0].id);
    EXPECT_TRUE(f->pupil().marks.isEmpty());
    // Mark, comment, removal of the comment and removal of the mark: four writes, one step each.
    EXPECT_EQ(f->undoSteps(), 4);

    // Without a student the comment callbacks that need one are not offered.
    ScanCanvasCallbacks withoutStudent;
    // An empty context has no student and no question. Marking is still bound, as its refusal
    // comes at the call.
    ScanCanvasEditing(f->document.get(), {}).bindGradingCallbacks(withoutStudent);
    EXPECT_TRUE(withoutStudent.onMark);
    EXPECT_FALSE(withoutStudent.onSaveScoreComment || withoutStudent.onAddQuestionComment ||
                 withoutStudent.onMoveScoreComment);

    // A gesture that ends after the document closed does nothing.
    f->document.reset();
    // Only the document is gone here; the fixture still exists, so the page reference can be read.
    callbacks.onMark(f->first, {0.5, 0.5});
}

} // namespace zv
