// The cloud sheets as widgets: the frame proposal review (classification off the UI thread,
// ticks, removal with its confirmation, a refused take-over), the preview render, the draft
// review's controls and the run sheet's buttons against a fake service.
#include "tests/support/CloudRunFakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/CloudSheets/CloudGradingReview.h"
#include "Zervikon/CloudSheets/CloudLinkingFramePreview.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/CloudSheets/CloudLinkingReview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

namespace CloudSheetsTest {

// A small project with three staged proposals, which the tests address by index. ids[0] is a
// student page labelled with question 1, ids[1] an exam page labelled with question 2 but flagged
// for a check, and ids[2] an exam page without a question. Several expectations below depend on
// this order.
struct ReviewFixture {
    ReviewFixture()
    {
        const int scan = b.scan(2);
        b.question(QStringLiteral("1"), 3);
        b.question(QStringLiteral("2"), 3);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
        // Landscape on purpose: the preview test tells the exam from the portrait scan by which
        // side comes out at 1100 pixels.
        b.project.exercise = test::blankPdf(2, QSizeF(842, 595));
        using Local = LinkingRecognitionManifest::LocalProposal;
        // The third proposal has no question, and the text "3" it carries matches neither question
        // of this project, so it cannot become ready by itself.
        const QList<Local> locals{
            {CloudFrameProposal::Source::student(b.page(scan, 0)), QRectF(0.1, 0.1, 0.8, 0.3), QStringLiteral("1"), {}, false},
            {CloudFrameProposal::Source::exam(1), QRectF(0.1, 0.5, 0.8, 0.3), QStringLiteral("2"), {}, true},
            {CloudFrameProposal::Source::exam(0), QRectF(0.1, 0.1, 0.8, 0.3), std::nullopt, QStringLiteral("3"), false}};
        // The copy keeps the project as it was before staging, while the third argument is the one
        // that receives the proposals.
        const Project snapshot = b.project;
        CloudLinkingProposalCommands::stage(locals, snapshot, b.project);
        ids.clear();
        // The optional is dereferenced unchecked, so staging must have filled it by now.
        for (const CloudFrameProposal& p : *b.project.cloudLinkingProposals)
            ids.append(p.id);
    }
    test::ProjectBuilder b;
    QList<QUuid> ids;
};

// Runs the event loop for at most 5 seconds, so results from the background can be delivered. It
// returns false on a timeout, so callers assert on it before they look at the ticks.
bool waitClassified(CloudLinkingReview& sheet)
{
    return sheet.isClassified() || QTest::qWaitFor([&] { return sheet.isClassified(); }, 5000);
}

} // namespace CloudSheetsTest

using namespace CloudSheetsTest;

TEST(CloudLinkingReviewSheet, ClassifiesOffTheUIThreadAndTicksTheReadyProposals)
{
    ReviewFixture f;
    CloudLinkingReview sheet(f.b.project, {});
    // Before the checks are in, nothing can be ticked.
    EXPECT_FALSE(sheet.toggle(f.ids[0])->isEnabled());
    // No events have been processed since the constructor, so a result that arrives through the
    // event loop cannot be in yet.
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    ASSERT_TRUE(waitClassified(sheet));
    EXPECT_TRUE(sheet.toggle(f.ids[0])->isChecked());
    EXPECT_TRUE(sheet.toggle(f.ids[1])->isEnabled());
    EXPECT_FALSE(sheet.toggle(f.ids[1])->isChecked()) << "needs a check";
    EXPECT_FALSE(sheet.toggle(f.ids[2])->isEnabled()) << "no question yet";
    // One of the two tickable proposals is still unticked, so the button offers to select. After
    // the click it flips to deselecting even though ids[2] stays unticked: a disabled row does not
    // count.
    EXPECT_EQ(sheet.selectAllButton()->text(), QStringLiteral("Selecteer alles"));
    sheet.selectAllButton()->click();
    EXPECT_TRUE(sheet.toggle(f.ids[1])->isChecked());
    EXPECT_EQ(sheet.selectAllButton()->text(), QStringLiteral("Deselecteer alles"));

    // Picking a question for the unlabelled one makes it ready, not ticked.
    sheet.rowButton(f.ids[2])->click();
    QComboBox* picker = sheet.questionPicker();
    EXPECT_EQ(picker->currentText(), QStringLiteral("Opgave kiezen"));
    // The item data is the question number. findData gives -1 for a number that is not listed,
    // which would clear the picker instead of choosing a question.
    picker->setCurrentIndex(picker->findData(QStringLiteral("1")));
    // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so the test
    // emits it by hand.
    Q_EMIT picker->activated(picker->currentIndex());
    EXPECT_TRUE(sheet.toggle(f.ids[2])->isEnabled());
    EXPECT_FALSE(sheet.toggle(f.ids[2])->isChecked());
}

TEST(CloudLinkingReviewSheet, RemovingEverythingAsksFirstAndARefusedTakeOverStaysOpen)
{
    ReviewFixture f;
    int confirms = 0;
    // Captured by reference, so the reply of the confirmation can change between two clicks on the
    // same sheet.
    bool answer = false;
    QSet<QUuid> removed;
    CloudLinkingReviewCallbacks callbacks;
    callbacks.confirm = [&](const QString& title, const QString& message, const QString& button) {
        ++confirms;
        EXPECT_EQ(title, QStringLiteral("Alle voorstellen verwijderen?"));
        EXPECT_EQ(message, QStringLiteral("Alle 3 cloudvoorstellen worden uit het project verwijderd."));
        EXPECT_EQ(button, QStringLiteral("Verwijder"));
        return answer;
    };
    callbacks.onReject = [&](const QSet<QUuid>& ids) { removed = ids; };
    QSet<QUuid> applied;
    // Returning false plays a refused take-over, after which the sheet must show its issue and
    // keep its ticks.
    callbacks.onApply = [&](const QSet<QUuid>& ids, const QHash<QUuid, QString>&) {
        applied = ids;
        return false;
    };
    {
        CloudLinkingReview sheet(f.b.project, callbacks);
        sheet.removeButton()->click(); // nothing ticked before the checks: all, after asking
        EXPECT_EQ(confirms, 1);
        // Declining the question must not reach onReject at all.
        EXPECT_TRUE(removed.isEmpty());
        answer = true;
        sheet.removeButton()->click();
        EXPECT_EQ(removed.size(), 3);
    }
    {
        // Cleared so that the set checked below can only come from this second sheet. The project
        // still holds all three proposals, because onReject here only records the ids.
        removed.clear();
        CloudLinkingReview sheet(f.b.project, callbacks);
        ASSERT_TRUE(waitClassified(sheet));
        sheet.applyButton()->click();
        // Only ids[0] is ticked by the classification, so an untouched sheet applies just that
        // one.
        EXPECT_EQ(applied, QSet<QUuid>{f.ids[0]});
        EXPECT_TRUE(sheet.state().issue);
        // The sheet is never shown, so isVisible would be false for each child. isVisibleTo asks
        // whether the label would show along with its sheet.
        EXPECT_TRUE(sheet.findChild<QLabel*>(QStringLiteral("cloud-linking-issue"))->isVisibleTo(&sheet));
        sheet.removeButton()->click(); // ticked ones go without asking
        // Still the two questions asked by the first sheet.
        EXPECT_EQ(confirms, 2);
        EXPECT_EQ(removed, QSet<QUuid>{f.ids[0]});
    }
    CloudLinkingReview empty(Project{}, callbacks);
    EXPECT_FALSE(empty.removeButton()->isEnabled());
    EXPECT_FALSE(empty.applyButton()->isEnabled());
}

TEST(CloudLinkingFramePreview, RendersThePageAt1100PixelsOffTheUIThread)
{
    ReviewFixture f;
    // The longer side becomes 1100: 842 x 595 points gives 1100 pixels wide and about 777 high.
    const QImage landscape = CloudLinkingFramePreview::renderProposalPage(*f.b.project.exercise, 1);
    EXPECT_EQ(landscape.width(), 1100);
    const QImage portrait = CloudLinkingFramePreview::renderProposalPage(f.b.project.scans[0].data(), 0);
    EXPECT_EQ(portrait.height(), 1100);
    // Page indexes start at 0, so 2 is just past the end of this two-page PDF. Like unreadable
    // data, it gives a null image.
    EXPECT_TRUE(CloudLinkingFramePreview::renderProposalPage(*f.b.project.exercise, 2).isNull());
    EXPECT_TRUE(CloudLinkingFramePreview::renderProposalPage(QByteArray("no pdf"), 0).isNull());

    CloudLinkingFramePreview preview;
    // The spy must exist before show, or a quick render could be missed.
    QSignalSpy shown(&preview, &CloudLinkingFramePreview::imageShown);
    preview.show(f.b.project.cloudLinkingProposals->at(1), f.b.project);
    EXPECT_TRUE(preview.image().isNull()) << "rendered in the background";
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(preview.image().width(), 1100);
    Project missing = f.b.project;
    // The proposal at index 1 points to an exam page, so without the exercise it has no source to
    // render.
    missing.exercise.reset();
    CloudLinkingFramePreview none;
    none.show(missing.cloudLinkingProposals->at(1), missing);
    // There is no signal to wait for when nothing is rendered, so a short pause gives a wrong
    // image the time to turn up.
    QTest::qWait(50);
    EXPECT_TRUE(none.image().isNull());
}

TEST(CloudGradingReviewSheet, StrikesCommentsAndConfirm)
{
    CloudGradingDraft d;
    d.studentID = QUuid::createUuid();
    d.questionNumber = QStringLiteral("2");
    // Two points against three strikes: the first two use up the maximum, so the third starts off
    // and locked.
    d.maximum = 2;
    for (int i = 0; i < 3; ++i) {
        CloudGradingDraft::Strike s;
        s.page = PageRef{QUuid(), 0};
        s.point = QPointF(0.2 + 0.2 * i, 0.5);
        s.comment = QStringLiteral("teken");
        // Markup in the texts makes a label that would interpret it stand out in the loop below.
        s.evidence = QStringLiteral("<b>minteken</b> vergeten");
        d.strikes.append(s);
    }
    d.evidence = QStringLiteral("<img src=x> <a href=y>uitleg</a>");
    std::optional<CloudGradingDraft::Approval> approved;
    bool answer = false;
    CloudGradingReviewCallbacks callbacks;
    callbacks.onApprove = [&](const CloudGradingDraft::Approval& a) {
        approved = a;
        return answer;
    };
    CloudGradingReview review(d, QStringLiteral("<i>Anna</i>"), callbacks, nullptr);
    // Texts from the reply (and names) are shown as plain text, never as markup.
    int replyTexts = 0;
    for (const QLabel* label : review.findChildren<QLabel*>())
        if (label->text().contains(QLatin1Char('<'))) {
            ++replyTexts;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    // Three strike explanations, the explanation of the draft and the student name make five.
    EXPECT_GE(replyTexts, 5);
    EXPECT_EQ(review.scoreLabel()->text(), QStringLiteral("0/2"));
    EXPECT_FALSE(review.strikeToggle(d.strikes[2].id)->isEnabled());
    // Switching off the first strike gives one point back, 2 - 1 = 1, which also leaves room for
    // the third strike.
    review.strikeToggle(d.strikes[0].id)->click();
    EXPECT_EQ(review.scoreLabel()->text(), QStringLiteral("1/2"));
    EXPECT_TRUE(review.strikeToggle(d.strikes[2].id)->isEnabled());

    QPlainTextEdit* comment = review.commentField(d.strikes[1].id);
    // A comment may hold 200 characters: 201 blocks the confirmation and exactly 200 allows it
    // again.
    comment->setPlainText(QString(201, QLatin1Char('x')));
    EXPECT_FALSE(review.confirmButton()->isEnabled());
    comment->setPlainText(QString(200, QLatin1Char('x')));
    EXPECT_TRUE(review.confirmButton()->isEnabled());
    review.confirmButton()->click();
    // Asserted because the lines below dereference it.
    ASSERT_TRUE(approved);
    // The first strike was switched off and the third never switched on, so only the edited second
    // one is left.
    EXPECT_EQ(approved->strikes.size(), 1);
    EXPECT_EQ(approved->strikes[0].comment, QString(200, QLatin1Char('x')));
    EXPECT_TRUE(review.failureLabel()->isVisibleTo(&review));
    // The refusal left the sheet open for another try. Once the approval is accepted, the failure
    // text goes and the button locks.
    answer = true;
    review.confirmButton()->click();
    EXPECT_FALSE(review.confirmButton()->isEnabled());
    EXPECT_FALSE(review.failureLabel()->isVisibleTo(&review));
}

TEST(CloudAssessmentRunSheet, ButtonsFollowTheRun)
{
    test::ProjectBuilder b;
    const int scan = b.scan(1);
    b.question(QStringLiteral("1"), 3);
    b.student(QStringLiteral("Anna"), b.pages(scan, {0}));
    CloudAssessmentRun run = test::cloudRun();
    run.project = b.project;
    run.mode = CloudAssessmentRun::Mode::grading;
    // Two targets, so that there is a next one to skip to.
    run.targets = {test::gradingTarget(b.project.students[0].id, QStringLiteral("Anna"), b.project.questions[0], false),
                   test::gradingTarget(b.project.students[0].id, QStringLiteral("Anna"), b.project.questions[0], false)};
    auto service = std::make_shared<test::FakeCloudRunService>();
    const PageRef page = b.page(scan, 0);
    service->prepareWith = [page](const CloudAssessmentRun::Target&) { return test::preparedRequest(page, 1, 1); };
    CloudAssessmentRunCallbacks callbacks;
    callbacks.currentProject = [&] { return run.project; };
    // Declared last and so destroyed first, while the run that currentProject refers to still
    // exists.
    CloudAssessmentRunSheet sheet(run, service, callbacks);
    EXPECT_TRUE(sheet.contentText().contains(QStringLiteral("Uitsneden worden lokaal voorbereid…")));
    EXPECT_FALSE(sheet.sendButton()->isVisibleTo(&sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.sendButton()->isVisibleTo(&sheet); }, 5000));
    EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Verstuur uitsneden"));
    EXPECT_EQ(sheet.nextButton()->text(), QStringLiteral("Sla taak over"));
    EXPECT_TRUE(sheet.contentText().contains(QStringLiteral("Geschatte tokens")));
    EXPECT_TRUE(sheet.contentText().contains(QStringLiteral("Het volledige correctiemodel wordt meegestuurd.")));
    sheet.nextButton()->click();
    EXPECT_EQ(sheet.state().batch(), 1);
    // The second target is the last one, so there is nothing left to skip to.
    EXPECT_FALSE(sheet.nextButton()->isVisibleTo(&sheet));
}
