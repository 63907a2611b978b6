#include "Zervikon/Recognition/OrderedQuestionRecognition.h"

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
    Project run = original;
    const OrderedQuestionRecognition::Edit edit = OrderedQuestionRecognition::recognizeReferenceQuestions(
        run, {InputKind::exercise, InputKind::solution}, false, {}, {});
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
    }

    // Meanwhile the teacher framed question 1 on the test by hand: the window's copy keeps it.
    Project window = original;
    window.questions[0].setReferencePage(1, InputKind::exercise);
    window.questions[0].setReferenceParts(QList<ReferenceFragment>{{1, QRectF(0, 0.5, 1, 0.2)}}, InputKind::exercise,
                                          Origin::manual);
    const Question drawn = window.questions[0];
    ASSERT_TRUE(edit(window));
    EXPECT_EQ(window.questions[0].exerciseParts, drawn.exerciseParts);
    EXPECT_EQ(window.questions[0].exerciseFrameOrigin, Origin::manual);
    EXPECT_EQ(window.questions[0].solutionFrameOrigin, Origin::automatic);
    EXPECT_EQ(window.questions[1], run.questions[1]);
    EXPECT_FALSE(edit(window)) << "applied once";

    // A document replaced meanwhile takes nothing.
    Project replaced = original;
    replaced.exercise = test::blankPdf(2);
    ASSERT_TRUE(edit(replaced));
    EXPECT_FALSE(replaced.questions[0].exerciseParts);
    EXPECT_TRUE(replaced.questions[0].solutionParts);

    // With every question framed, a document is not searched again.
    Project framed = run;
    const OrderedQuestionRecognition::Edit nothing =
        OrderedQuestionRecognition::recognizeReferenceQuestions(framed, {InputKind::exercise}, false, {}, {});
    EXPECT_EQ(framed.questions, run.questions);
    Project untouched = original;
    EXPECT_FALSE(nothing(untouched));

    std::stop_source stopped;
    stopped.request_stop();
    Project stoppedRun = original;
    EXPECT_THROW((void)OrderedQuestionRecognition::recognizeReferenceQuestions(stoppedRun, {InputKind::exercise}, false,
                                                                               {}, stopped.get_token()),
                 CancellationError);
}
