// The documents of one preparation: opening scans and reference PDFs, the physical side of a page,
// the pieces of the exercise and solution, and the review overlay of an answer with its composite.
#include "Zervikon/Cloud/CloudPreparationDocuments_p.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreparationFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

namespace zv {
namespace {

using namespace CloudAssessmentPayload;
using DocumentsCase = PreparationError::Case;

// Gives the case of the PreparationError that f throws, or nullopt when f returns normally.
// Exceptions of other types pass through and fail the test that called it.
std::optional<DocumentsCase> documentsFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PreparationError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// Reduces pieces to what the tests compare, in the order they are sent. The group check does not
// stop the test, so the list is still compared after it fails.
QList<std::pair<Source, QRectF>> sourcesAndCrops(const QList<Piece>& pieces)
{
    QList<std::pair<Source, QRectF>> list;
    for (const Piece& p : pieces) {
        EXPECT_FALSE(p.groupID) << "reference pieces belong to no group";
        list.append({p.source, p.crop});
    }
    return list;
}

Question framedQuestion(const QString& label, QMap<qint64, QRectF> frames)
{
    // An empty map leaves the reference regions unset, which makes the question one without a
    // frame and not one with an empty list of frames.
    Question q = test::question(label, 4);
    if (!frames.isEmpty())
        q.setReferenceRegions(frames, InputKind::exercise);
    return q;
}

TEST(CloudPreparationDocuments, OpensPagesOfScansAndReferencePdfs)
{
    test::BookletClass c = test::bookletClass(1);
    LocalDocuments documents(c.project);
    EXPECT_EQ(documents.page(Source::student(c.page(0, 3))).page().index(), 3);
    EXPECT_EQ(documents.page(Source::exam(1)).page().index(), 1);
    EXPECT_EQ(documents.referencePageCount(InputKind::solution), 2);
    // In order: the page after the last of four, a scan the project does not have, the page after
    // the last of the exercise's two, and a negative index. They share one error case.
    for (const Source& bad : {Source::student(c.page(0, 4)), Source::student(PageRef{QUuid::createUuid(), 0}), Source::exam(2),
                              Source::solution(-1)})
        EXPECT_EQ(documentsFailure([&] { documents.page(bad); }), DocumentsCase::unavailableImage);

    // Pages of one PDF are read side by side, each with a document of its own.
    std::vector<std::thread> readers;
    // Atomic because four threads add to it. Each adds 1 only if it got the page it asked for, so
    // 4 means that no reader was handed another's page.
    std::atomic<int> read{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&, i] {
            const auto handle = documents.page(Source::student(c.page(0, i)));
            read += handle.page().index() == i;
        });
    // The threads hold references to locals of this test, and destroying a thread that was not
    // joined ends the program, so the join comes before the count is read.
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(read, 4);

    Project twice = c.project;
    // The copy keeps its id, so a page reference would fit two scans. The constructor already
    // refuses this, unlike the damaged PDFs below, which are reported when they are first used.
    twice.scans.append(twice.scans.first());
    EXPECT_EQ(documentsFailure([&] { LocalDocuments{twice}; }), DocumentsCase::unavailableImage);

    Project broken = c.project;
    broken.solution = QByteArray("%PDF-1.7 not really");
    LocalDocuments brokenDocuments(broken);
    EXPECT_EQ(documentsFailure([&] { brokenDocuments.referencePageCount(InputKind::solution); }), DocumentsCase::unavailableImage);
    // A PDF that opens but has no pages is refused as well, not reported as a count of 0.
    broken.solution = test::zeroPages();
    LocalDocuments emptyDocuments(broken);
    EXPECT_EQ(documentsFailure([&] { emptyDocuments.referencePageCount(InputKind::solution); }), DocumentsCase::unavailableImage);
    broken.solution.reset();
    // An absent solution is not a failure: the count is nullopt, which callers can tell from the
    // unreadable files above.
    EXPECT_EQ(LocalDocuments(broken).referencePageCount(InputKind::solution), std::nullopt);
}

// The answer has three values: true for a front, false for another page of a confirmed sheet, and
// nullopt when nothing is known. Callers must not treat nullopt as false.
TEST(CloudPreparationDocuments, KnowsThePhysicalSideOnlyOfConfirmedSheets)
{
    const test::BookletClass c = test::bookletClass(2);
    const LocalDocuments documents(c.project);
    EXPECT_EQ(documents.physicalFront(c.page(1, 0)), true);
    EXPECT_EQ(documents.physicalFront(c.page(1, 1)), false) << "the second element of a confirmed sheet";
    EXPECT_EQ(documents.physicalFront(c.page(0, 3)), false);

    test::ProjectBuilder b;
    b.scan(2);
    const LocalDocuments plain(b.project);
    EXPECT_EQ(plain.physicalFront(b.page(0, 0)), std::nullopt) << "a scan without confirmed sheets";
    EXPECT_EQ(plain.physicalFront(PageRef{QUuid::createUuid(), 0}), std::nullopt);
}

TEST(CloudPreparationDocuments, TakesTheWholeSolutionAndTheQuestionsFramesOnTheExercise)
{
    test::BookletClass c = test::bookletClass(1);
    Project& p = c.project;
    // Three pages instead of the class's usual two, to show that the number of pieces follows the
    // document.
    p.solution = test::blankPdf(3);
    const QRectF upper(0.1, 0.1, 0.8, 0.2), lower(0.1, 0.5, 0.8, 0.3);
    // Both frames lie on exercise page 1. Grading keeps them as two pieces in the order given and
    // does not join them.
    Question twoFrames = test::question("2a", 4);
    twoFrames.setReferenceParts(QList<ReferenceFragment>{{1, upper}, {1, lower}}, InputKind::exercise,
                                Question::ReferenceFrameOrigin::manual);
    LocalDocuments documents(p);
    using Sent = QList<std::pair<Source, QRectF>>;
    const QRectF whole(0, 0, 1, 1);
    EXPECT_EQ(sourcesAndCrops(referencePieces({twoFrames}, Kind::gradeQuestion, documents)),
              (Sent{{Source::solution(0), whole}, {Source::solution(1), whole}, {Source::solution(2), whole},
                    {Source::exam(1), upper}, {Source::exam(1), lower}}));

    // Linking: per exercise page the union of every question's frames, pages in order.
    const QList<Question> framed = {framedQuestion("1", {{2, QRectF(0.1, 0.6, 0.5, 0.2)}}),
                                    framedQuestion("2", {{0, QRectF(0.2, 0.1, 0.6, 0.1)}, {2, QRectF(0.3, 0.3, 0.6, 0.1)}})};
    // With three pages, page 1 carries no frame and must be missing from the linking pieces.
    p.exercise = test::blankPdf(3);
    LocalDocuments three(p);
    // On page 2 the frames run from x 0.1 to 0.6 and 0.3 to 0.9, and from y 0.6 to 0.8 and 0.3 to
    // 0.4. Their union is 0.1 to 0.9 by 0.3 to 0.8, hence the size 0.8 by 0.5.
    EXPECT_EQ(sourcesAndCrops(referencePieces(framed, Kind::linkQuestions, three)),
              (Sent{{Source::solution(0), whole}, {Source::solution(1), whole}, {Source::solution(2), whole},
                    {Source::exam(0), QRectF(0.2, 0.1, 0.6, 0.1)}, {Source::exam(2), QRectF(0.1, 0.3, 0.8, 0.5)}}));
    // One question without a frame: the whole exercise.
    const QList<Question> oneUnframed = {framed[0], framedQuestion("3", {})};
    // mid(3) skips the three solution pages, which were checked above.
    EXPECT_EQ(sourcesAndCrops(referencePieces(oneUnframed, Kind::linkQuestions, three)).mid(3),
              (Sent{{Source::exam(0), whole}, {Source::exam(1), whole}, {Source::exam(2), whole}}));
    EXPECT_EQ(sourcesAndCrops(referencePieces(oneUnframed, Kind::gradeQuestion, three)).mid(3),
              (Sent{{Source::exam(2), QRectF(0.1, 0.6, 0.5, 0.2)}}))
        << "grading sends only saved frames";

    p.solution.reset();
    LocalDocuments noSolution(p);
    // The two pieces left are exercise pages 0 and 2.
    EXPECT_EQ(referencePieces(framed, Kind::linkQuestions, noSolution).size(), 2) << "linking needs no solution";
    for (const Kind kind : {Kind::gradeQuestion, Kind::reviewQuestion})
        EXPECT_EQ(documentsFailure([&] { referencePieces(framed, kind, noSolution); }), DocumentsCase::missingSolution);

    p.solution = test::blankPdf(25);
    LocalDocuments longSolution(p);
    EXPECT_EQ(documentsFailure([&] { referencePieces(framed, Kind::linkQuestions, longSolution); }), DocumentsCase::limitExceeded);
    p.solution = test::blankPdf(1);
    // The question without a frame asks for the whole exercise, so 25 pages go over the limit.
    // With the framed questions alone just two of them would be sent.
    p.exercise = test::blankPdf(25);
    LocalDocuments longExercise(p);
    EXPECT_EQ(documentsFailure([&] { referencePieces(oneUnframed, Kind::linkQuestions, longExercise); }),
              DocumentsCase::limitExceeded);
}

TEST(CloudPreparationDocuments, DrawsTheScoreOnlyOnTheAnswersScorePage)
{
    test::BookletClass c = test::bookletClass(1);
    Student s = c.pupil(0);
    const Question& q = c.project.questions[3]; // "3", over pages 3 and 4 of the booklet
    const PageRef third = c.page(0, 2), fourth = c.page(0, 3);
    ScanQuestionRange range;
    range.parts = {ScanFragment{third, test::frameOf3a}, ScanFragment{fourth, test::frameOf3b}};
    ErrorMark onThird = ErrorMark::create("3", third, 0.5, 0.7);
    onThird.comment = QStringLiteral("teken fout");
    ErrorMark otherQuestion = ErrorMark::create("2b", third, 0.5, 0.7);
    // One mark to keep and two to drop, each for its own reason: the second belongs to another
    // question on the same page, the third to this question on the other page.
    s.marks = {onThird, otherQuestion, ErrorMark::create("3", fourth, 0.4, 0.2)};
    s.scoreComments = QMap<QString, ScoreComment>{{"3", ScoreComment{QStringLiteral("netjes"), QPointF(0.7, 0.7), third, {}}}};
    const PriorCorrection prior{3, false};

    // The placement names the fourth page, so the score must be drawn there although the answer
    // begins on the third.
    const ScorePlacement onFourth{fourth, QPointF(0.9, 0.3), 0.91};
    const ReviewOverlay a = reviewOverlay(s, q, range, range.parts[0], prior, onFourth, c.project);
    const ReviewOverlay b = reviewOverlay(s, q, range, range.parts[1], prior, onFourth, c.project);
    ASSERT_EQ(a.marks.size(), 1) << "only the question's marks on the part's page";
    EXPECT_EQ(a.marks[0].comment, QStringLiteral("teken fout"));
    EXPECT_FALSE(a.marks[0].curlNumber);
    EXPECT_TRUE(a.scores.isEmpty());
    ASSERT_EQ(b.scores.size(), 1);
    const PDFExportScore& score = b.scores[0];
    // The points earned come from the prior correction that was passed in and the maximum from the
    // question; the pupil has no score set here.
    EXPECT_EQ(score.earned, 3);
    EXPECT_EQ(score.maximum, 5);
    EXPECT_EQ(score.origin, QPointF(0.9, 0.3));
    EXPECT_EQ(score.snappedCenterX, 0.91);
    EXPECT_EQ(score.marginCenterX, c.project.scoreMarginCenterX(fourth));
    EXPECT_FALSE(score.questionFrame) << "the first part lies on another page";
    ASSERT_TRUE(score.comment);
    EXPECT_FALSE(score.comment->origin) << "a comment placed on page 3 loses its origin on page 4";
    EXPECT_EQ(b.comments(), QStringList{QStringLiteral("netjes")});

    const ReviewOverlay unplaced = reviewOverlay(s, q, range, range.parts[0], PriorCorrection{std::nullopt, true},
                                                 std::nullopt, c.project);
    ASSERT_EQ(unplaced.scores.size(), 1) << "without a placement, on the first part's page";
    EXPECT_EQ(unplaced.scores[0].questionFrame, test::frameOf3a);
    // A correction without a score is drawn as 0 and carries the mark for not attempted.
    EXPECT_EQ(unplaced.scores[0].earned, 0);
    EXPECT_TRUE(unplaced.scores[0].notAttempted);
    // The comment was placed on this same page, so here it keeps its origin.
    EXPECT_EQ(unplaced.scores[0].comment->origin, QPointF(0.7, 0.7));
    // Comments on marks come before the comment on the score.
    EXPECT_EQ(unplaced.comments(), (QStringList{QStringLiteral("teken fout"), QStringLiteral("netjes")}));
}

TEST(CloudPreparationDocuments, DrawsTheOverlayOverTheCropAsOnThePage)
{
    QImage crop(400, 300, QImage::Format_RGB32);
    crop.fill(Qt::white);
    ReviewOverlay overlay;
    PDFExportMark mark;
    // Points are fractions of the page, not of the crop. On a page 600 high 0.75 is y 450; the
    // crop starts at 300, so the mark belongs at pixel (200, 150).
    mark.point = QPointF(0.5, 0.75); // the centre of the crop below
    overlay.marks = {mark};
    const QRectF lowerHalf(0, 0.5, 1, 0.5);
    const QImage drawn = reviewComposite(crop, lowerHalf, QSizeF(400, 600), overlay);
    ASSERT_EQ(drawn.size(), crop.size());
    EXPECT_NE(drawn, crop);
    const auto inked = [&](const QRect& r) {
        // QRect's bottom and right are the last row and column inside it, so the loops include
        // them.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (drawn.pixelColor(x, y) != Qt::white)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(QRect(185, 135, 30, 30))) << "the mark sits at the crop's centre";
    // A corner well away from the mark must stay white, which shows that the overlay does not tint
    // the crop.
    EXPECT_FALSE(inked(QRect(0, 0, 100, 60)));
    EXPECT_EQ(documentsFailure([&] { reviewComposite(QImage(), lowerHalf, QSizeF(400, 600), overlay); }),
              DocumentsCase::unavailableImage);
}

} // namespace
} // namespace zv
