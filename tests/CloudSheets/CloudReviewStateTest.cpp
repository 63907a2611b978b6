// The logic of the review sheets: the frame proposal review's sets, and the grading draft
// review's choices, score and confirm.
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/CloudSheets/CloudGradingReviewState.h"
#include "Zervikon/CloudSheets/CloudLinkingReviewState.h"

#include <gtest/gtest.h>

using namespace zv;
using ReviewState = CloudLinkingReviewState;
using Draft = CloudGradingDraft;

namespace {

// Each call makes a new id, because the review state keeps its sets and mappings by id: three
// proposals for question 1 must still count as three. Passing std::nullopt gives a proposal
// without a question.
CloudFrameProposal proposalOf(std::optional<QString> number, bool needsReview = false)
{
    CloudFrameProposal p;
    p.id = QUuid::createUuid();
    p.source = CloudFrameProposal::Source::exam(2);
    p.bounds = QRectF(0.1, 0.1, 0.3, 0.3);
    p.questionNumber = std::move(number);
    p.needsReview = needsReview;
    return p;
}

// Only page and point are filled in. The tests use the ids of these strikes as distinct set
// members, so they rely on every Strike getting its own id when constructed. Page index 0 counts
// as a location even with a null scan id.
Draft::Strike validStrike(double x)
{
    Draft::Strike s;
    s.page = PageRef{QUuid(), 0};
    s.point = QPointF(x, 0.5);
    return s;
}

} // namespace

TEST(CloudLinkingReviewState, ClassificationPreselectsReadyProposalsThatNeedNoCheck)
{
    const CloudFrameProposal ready = proposalOf(QStringLiteral("1")), check = proposalOf(QStringLiteral("2"), true),
                             stale = proposalOf(QStringLiteral("1")), overlapping = proposalOf(QStringLiteral("1")),
                             unlabelled = proposalOf(std::nullopt);
    const QList<CloudFrameProposal> list{ready, check, stale, overlapping, unlabelled};
    ReviewState s;
    EXPECT_FALSE(s.selectsAll()) << "nothing ready: the header button deselects";
    // Each entry is an id with two flags. A proposal becomes ready when the first is true, the
    // second is false and it has a question number. That drops `stale` by the first flag,
    // `overlapping` by the second and `unlabelled` by its missing number.
    s.apply({{ready.id, true, false}, {check.id, true, false}, {stale.id, false, false}, {overlapping.id, true, true},
             {unlabelled.id, true, false}},
            list);
    EXPECT_EQ(s.ready, (QSet<QUuid>{ready.id, check.id}));
    // `check` is ready as well but is not ticked in advance, because it was built with
    // needsReview.
    EXPECT_EQ(s.selected, QSet<QUuid>{ready.id});
    EXPECT_EQ(s.activeID, ready.id);
    EXPECT_FALSE(s.mappings.contains(unlabelled.id));
    EXPECT_TRUE(s.selectsAll());
    // One of two ready proposals is ticked, so the first toggle fills the selection up to both.
    // With everything ticked, the second toggle empties it.
    s.toggleAll();
    EXPECT_EQ(s.selected, s.ready) << "needs-review proposals included";
    s.toggleAll();
    EXPECT_TRUE(s.selected.isEmpty());

    // Choosing a question: ready but not ticked; "Opgave kiezen" unticks and unreadies.
    s.choose(unlabelled.id, QStringLiteral("2"));
    // This proposal already had the right flags and lacked just a question, so choosing one is
    // enough to make it ready.
    EXPECT_TRUE(s.ready.contains(unlabelled.id));
    EXPECT_FALSE(s.selected.contains(unlabelled.id));
    // Ticking a proposal also makes it the active one, as the next check shows.
    s.setTicked(unlabelled.id, true);
    EXPECT_EQ(s.activeID, unlabelled.id);
    s.choose(unlabelled.id, QString());
    EXPECT_FALSE(s.ready.contains(unlabelled.id));
    EXPECT_FALSE(s.selected.contains(unlabelled.id));
    EXPECT_EQ(s.mappings.value(unlabelled.id), QString()) << "the empty choice is kept for the take-over";
    // A question does not help here: the classification gave `stale` a false first flag, and that
    // keeps it out of the ready set.
    s.choose(stale.id, QStringLiteral("2"));
    EXPECT_FALSE(s.ready.contains(stale.id));
}

TEST(CloudLinkingReviewState, TitlesAndQuestionLinesFollowTheStoredProposal)
{
    test::ProjectBuilder b;
    // Makes a scan of two pages and keeps its index, which the builder takes to refer to single
    // pages. Page 1 of it, used further on, is shown as "Pagina 2".
    const int scan = b.scan(2);
    b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
    CloudFrameProposal p = proposalOf(QStringLiteral("3a"));
    EXPECT_EQ(ReviewState::sourceTitle(p, b.project), QStringLiteral("Toets \u00b7 Pagina 3"));
    p.source = CloudFrameProposal::Source::solution(0);
    EXPECT_EQ(ReviewState::sourceTitle(p, b.project), QStringLiteral("Correctiemodel \u00b7 Pagina 1"));
    p.source = CloudFrameProposal::Source::student(b.page(scan, 1));
    p.ownerID = b.project.students[0].id;
    EXPECT_EQ(ReviewState::sourceTitle(p, b.project), QStringLiteral("Anna \u00b7 Pagina 2"));
    // An owner id that matches no student falls back to the general word for student work, while
    // the page number stays.
    p.ownerID = QUuid::createUuid();
    EXPECT_EQ(ReviewState::sourceTitle(p, b.project), QStringLiteral("Leerlingwerk \u00b7 Pagina 2"));

    // The stored question number wins over the suggested label. The checks then remove one after
    // the other, so the line falls back from number to label and from label to the prompt.
    p.suggestedLabel = QStringLiteral("vraag 7");
    EXPECT_EQ(ReviewState::questionLine(p), Question::displayLabel(QStringLiteral("3a")));
    p.questionNumber.reset();
    EXPECT_EQ(ReviewState::questionLine(p), QStringLiteral("vraag 7"));
    p.suggestedLabel.reset();
    EXPECT_EQ(ReviewState::questionLine(p), QStringLiteral("Opgave kiezen"));
    const QList<CloudFrameProposal> list{p};
    // The result is a pointer into the list and not a copy, so the list has to outlive it.
    EXPECT_EQ(ReviewState::active(list, QUuid::createUuid()), &list.front()) << "a gone id shows the first";
}

TEST(CloudGradingReviewState, SelectionMaximumScoreAndComments)
{
    QList<Draft::Strike> strikes;
    // Five strikes against a maximum of 3 give more proposals than may be selected, so the state
    // has to leave two out.
    for (int i = 0; i < 5; ++i)
        strikes.append(validStrike(0.1 * (i + 1)));
    Draft d;
    d.studentID = QUuid::createUuid();
    d.questionNumber = QStringLiteral("2");
    d.maximum = 3;
    d.strikes = strikes;
    CloudGradingReviewState s(d);
    EXPECT_EQ(s.selected, (QSet<QUuid>{strikes[0].id, strikes[1].id, strikes[2].id}));
    // Each selected strike costs a point: 3 - 3 = 0 here, and 3 - 2 = 1 once one is unticked
    // below.
    EXPECT_EQ(s.scoreText(), QStringLiteral("0/3"));
    EXPECT_EQ(s.strikeDisabledReason(strikes[3]), QStringLiteral("Het maximale aantal correctietekens is geselecteerd."));
    s.setSelected(strikes[0].id, false);
    // The reason depends on how many are selected now: with two of three places taken, the fourth
    // strike can be chosen again.
    EXPECT_FALSE(s.strikeDisabledReason(strikes[3]));
    EXPECT_EQ(s.scoreText(), QStringLiteral("1/3"));

    // The limit is 200 characters: 201 blocks the confirmation, and exactly 200 lets it through.
    s.comments.insert(strikes[1].id, QString(201, QLatin1Char('a')));
    EXPECT_TRUE(s.commentTooLong(strikes[1]));
    EXPECT_EQ(s.confirmDisabledReason(), QStringLiteral("Controleer de voorgestelde correctie en opmerkingen."));
    s.comments.insert(strikes[1].id, QString(200, QLatin1Char('a')));
    EXPECT_FALSE(s.confirmDisabledReason());

    int calls = 0;
    // The approver returns `++calls > 1`, so the first call gives false and counts as a failed
    // approval. The second gives true, which shows that a failure can be retried and that success
    // clears the failed flag.
    s.confirm([&](const Draft::Approval&) { return ++calls > 1; });
    EXPECT_TRUE(s.approvalFailed);
    s.confirm([&](const Draft::Approval& a) {
        // Strikes 1 and 2 are left, since strike 0 was unticked above.
        EXPECT_EQ(a.strikes.size(), 2);
        return ++calls > 1;
    });
    EXPECT_TRUE(s.didApprove);
    EXPECT_FALSE(s.approvalFailed);
    EXPECT_EQ(s.confirmDisabledReason(), QStringLiteral("Deze correctie is al bevestigd."));
    // This approver would accept, so it is the unchanged count of 2 that proves it was not called
    // again.
    s.confirm([&](const Draft::Approval&) { return ++calls > 0; });
    EXPECT_EQ(calls, 2) << "no second approval";

    // Set away from its earlier value to show that the preview choice survives a change of draft,
    // whereas comments, selection and approval start afresh.
    s.showsPreview = false;
    Draft other = d;
    other.id = QUuid::createUuid();
    other.isAdditive = true;
    s.showDraft(other);
    EXPECT_EQ(s.selected.size(), 3);
    EXPECT_TRUE(s.comments.isEmpty());
    EXPECT_FALSE(s.didApprove);
    EXPECT_FALSE(s.showsPreview);
    // In an additive draft the selected strikes add points, so the same three strikes that gave
    // 0/3 now give 3/3.
    EXPECT_EQ(s.scoreText(), QStringLiteral("3/3"));
}

TEST(CloudGradingReviewState, NotAttemptedFollowThroughAndBrokenDrafts)
{
    Draft d;
    d.studentID = QUuid::createUuid();
    d.questionNumber = QStringLiteral("4");
    d.maximum = 5;
    d.strikes = {validStrike(0.2), validStrike(0.4)};
    // The follow-through shares page and point with the second strike, and that ties the two
    // together: unticking this strike further on switches the follow-through off.
    d.followThrough = Draft::FollowThrough{d.strikes[1].page, d.strikes[1].point, {QStringLiteral("a = 2")}};
    d.suggestsNotAttempted = true;
    CloudGradingReviewState s(d);
    EXPECT_TRUE(s.includesFollowThrough);
    EXPECT_TRUE(s.showsStepsEditor());
    // Eleven steps are too many. approval() then returns nothing at all, not a shortened list.
    s.followThroughText = QStringList(11, QStringLiteral("x")).join(QLatin1Char('\n'));
    EXPECT_TRUE(s.stepsInvalid());
    EXPECT_FALSE(s.approval());
    s.followThroughText = QStringLiteral("\n  x = 1  \n\n");
    // The text is split into lines, trimmed, and emptied of blank lines: "\n  x = 1  \n\n" leaves
    // the single step "x = 1".
    EXPECT_EQ(s.approval()->followThrough->steps, QStringList{QStringLiteral("x = 1")});
    s.setSelected(d.strikes[1].id, false);
    EXPECT_EQ(s.followThroughDisabledReason(),
              QStringLiteral("Selecteer het correctieteken bij de doorrekening om deze op te nemen."));
    EXPECT_FALSE(s.showsStepsEditor());
    // An ASSERT, because the next line dereferences the optional. The draft can still be approved;
    // it merely goes without its follow-through.
    ASSERT_TRUE(s.approval());
    EXPECT_FALSE(s.approval()->followThrough);

    s.notAttempted = true;
    // While this flag is set the score reads N and the approval awards 0 points, whatever is
    // ticked.
    EXPECT_EQ(s.scoreText(), QStringLiteral("N/5"));
    EXPECT_EQ(s.approval()->awardedPoints(), 0);
    s.notAttempted = false;
    EXPECT_EQ(s.selected, QSet<QUuid>{d.strikes[0].id}) << "the earlier selection is kept";

    Draft blank = d;
    // A question number of blanks only counts as missing: the score becomes a dash and confirming
    // is blocked.
    blank.questionNumber = QStringLiteral(" ");
    const CloudGradingReviewState broken(blank);
    EXPECT_EQ(broken.scoreText(), QStringLiteral("\u2013"));
    EXPECT_TRUE(broken.confirmDisabledReason());
    Draft::Strike lost = validStrike(0.3);
    // A negative page index marks a lost location. The strike cannot be selected then, and its
    // page label reads as unknown.
    lost.page.pageIndex = -1;
    EXPECT_EQ(s.strikeDisabledReason(lost), QStringLiteral("De locatie van dit correctieteken ontbreekt."));
    EXPECT_EQ(CloudGradingReviewState::builtInPageLabel(PageRef{QUuid(), 0}), QStringLiteral("Pagina 1"));
    EXPECT_EQ(CloudGradingReviewState::builtInPageLabel(lost.page), QStringLiteral("Onbekende pagina"));
}
