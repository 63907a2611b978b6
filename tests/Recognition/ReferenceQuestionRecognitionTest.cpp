/*
 * Checks how recognised headings end up as frames on the questions of a project.
 * recognizeReferenceQuestions works on a copy of the class project: it fills in the questions of
 * that run and hands a ReferenceHeadings result to the callback for each document it searched.
 * Such a result can later be merged into another list of questions, where frames drawn by hand
 * have to survive. The test also covers a run with nothing left to find and one that is stopped.
 */
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ClassProject.h"
#include "tests/support/PdfBuilder.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

using Origin = Question::ReferenceFrameOrigin;

Project referenceClass()
{
    return test::classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
}

} // namespace

TEST(ReferenceQuestionRecognition, TheClassDocumentsGiveEveryQuestionItsFrames)
{
    const Project original = referenceClass();
    ASSERT_EQ(original.questions.size(), 8);
    // The run gets its own copy, so `original` still has the questions as they were before
    // recognition for the merge and the stopped run below.
    Project run = original;
    QList<OrderedQuestionRecognition::ReferenceHeadings> found;
    OrderedQuestionRecognition::recognizeReferenceQuestions(
        run, {InputKind::exercise, InputKind::solution}, false, {},
        [&](const OrderedQuestionRecognition::ReferenceHeadings& h) { found << h; });
    // One result per document, as it was read.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].kind, InputKind::exercise);
    EXPECT_EQ(found[1].kind, InputKind::solution);
    EXPECT_EQ(found[0].questionNumbers(), (QStringList{"1", "2a", "2b", "3", "4a", "4b", "5", "6"}));
    EXPECT_EQ(found[1].pageCount, 2);
    // The run goes on with the frames, each automatic and on the page of the truth.
    const QMap<QString, std::pair<qint64, qint64>> pages = {{"1", {0, 0}},  {"2a", {0, 0}}, {"2b", {0, 0}},
                                                            {"3", {0, 0}},  {"4a", {1, 0}}, {"4b", {1, 1}},
                                                            {"5", {1, 1}},  {"6", {1, 1}}};
    for (const Question& q : run.questions) {
        SCOPED_TRACE(q.number.toStdString());
        EXPECT_EQ(q.referencePage(InputKind::exercise), pages.value(q.number).first);
        EXPECT_EQ(q.referencePage(InputKind::solution), pages.value(q.number).second);
        EXPECT_EQ(q.referenceFrameOrigin(InputKind::exercise), Origin::automatic);
        ASSERT_EQ(q.savedReferenceParts(InputKind::solution, 2).size(), 1);
        EXPECT_EQ(q.savedReferenceParts(InputKind::solution, 2).first().bounds.width(), 1) << "full width";
        EXPECT_TRUE(found[1].sections.contains(q.number));
    }

    // Meanwhile the teacher framed question 1 on the test by hand: the merge keeps it.
    QList<Question> window = original.questions;
    // Recognition puts question 1 on page 0, so a frame on page 1 makes an overwritten one show
    // up.
    window[0].setReferencePage(1, InputKind::exercise);
    window[0].setReferenceParts(QList<ReferenceFragment>{{1, QRectF(0, 0.5, 1, 0.2)}}, InputKind::exercise,
                                Origin::manual);
    const Question drawn = window[0];
    const QList<Question> merged = found[0].merged(window);
    EXPECT_EQ(merged[0].exerciseParts, drawn.exerciseParts);
    EXPECT_EQ(merged[0].exerciseFrameOrigin, Origin::manual);
    EXPECT_EQ(merged[1].exerciseParts, run.questions[1].exerciseParts);
    // Merging a second time changes nothing, so a result that is delivered again does no harm.
    EXPECT_EQ(found[0].merged(merged), merged) << "merged once";

    // With every question framed, a document is not searched again.
    Project framed = run;
    // Emptied first, so that an empty list afterwards proves the callback was not called.
    found.clear();
    OrderedQuestionRecognition::recognizeReferenceQuestions(
        framed, {InputKind::exercise}, false, {}, [&](const OrderedQuestionRecognition::ReferenceHeadings& h) { found << h; });
    EXPECT_EQ(framed.questions, run.questions);
    EXPECT_TRUE(found.isEmpty());

    std::stop_source stopped;
    stopped.request_stop();
    Project stoppedRun = original;
    // A stop requested beforehand ends in an exception here, while referenceLocations answers it
    // with an empty result.
    EXPECT_THROW(OrderedQuestionRecognition::recognizeReferenceQuestions(stoppedRun, {InputKind::exercise}, false,
                                                                        stopped.get_token(), {}),
                 CancellationError);
}
