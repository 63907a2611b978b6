// The cloud grading draft: its limits, the preselection and the validated approval.
#include "Zervikon/CloudReview/CloudGradingDraft.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zv;
using Draft = CloudGradingDraft;

namespace {

// The id is left at the strike's own default, and the tests rely on two strikes getting different
// ids. The default page index of 0 is valid; passing -1 makes a strike whose position is refused.
Draft::Strike strikeAt(double x, double y, qint64 pageIndex = 0, std::optional<QString> comment = std::nullopt)
{
    Draft::Strike s;
    s.page = PageRef{QUuid(), pageIndex};
    s.point = QPointF(x, y);
    s.comment = std::move(comment);
    return s;
}

Draft draftOf(QList<Draft::Strike> strikes, qint64 maximum, bool additive = false)
{
    Draft d;
    d.studentID = QUuid::createUuid();
    d.questionNumber = QStringLiteral("2a");
    d.maximum = maximum;
    d.strikes = std::move(strikes);
    d.isAdditive = additive;
    return d;
}

} // namespace

TEST(CloudGradingDraft, BrokenDraftsAreNotReviewableAndNeverApproved)
{
    // Each draft breaks one rule: a question number of only spaces, a negative maximum, too many
    // strikes, or two strikes sharing an id.
    QList<Draft> broken;
    Draft blank = draftOf({}, 3);
    blank.questionNumber = QStringLiteral("  ");
    broken << blank << draftOf({}, -1);
    QList<Draft::Strike> many;
    for (int i = 0; i < 41; ++i)
        many.append(strikeAt(0.5, 0.5));
    // The maximum of 50 leaves room for all 41 strikes, so it is their number that is refused and
    // not the points they would add up to.
    broken << draftOf(many, 50);
    Draft::Strike a = strikeAt(0.1, 0.1);
    Draft::Strike twin = strikeAt(0.2, 0.2);
    twin.id = a.id;
    broken << draftOf({a, twin}, 3);
    for (Draft& d : broken) {
        // A not-attempted approval is also refused when the draft never suggested it. Setting the
        // suggestion here rules out that reason, so the last check fails on the broken draft
        // itself.
        d.suggestsNotAttempted = true;
        EXPECT_FALSE(d.isReviewable()) << d.maximum;
        EXPECT_TRUE(d.initialStrikeIDs().isEmpty());
        EXPECT_FALSE(d.approval({}, {}, std::nullopt, false));
        EXPECT_FALSE(d.approval({}, {}, std::nullopt, true));
    }
}

TEST(CloudGradingDraft, PreselectionSkipsInvalidPositionsAndStopsAtTheMaximum)
{
    const Draft::Strike a = strikeAt(0.1, 0.1), b = strikeAt(0.2, 0.2, -1), c = strikeAt(1.0, 0.0),
                        d = strikeAt(0.4, 0.4);
    const Draft draft = draftOf({a, b, c, d}, 2);
    // Traced with a maximum of 2: a is taken, b is passed over for its page index of -1 without
    // using up a place, c on the edge (1.0, 0.0) is the second, and d no longer fits.
    EXPECT_EQ(draft.initialStrikeIDs(), (QSet<QUuid>{a.id, c.id}));
    // An explicit selection is refused as a whole and not trimmed to what is allowed: first an
    // invalid position, then three strikes over a maximum of 2, then an id the draft does not
    // hold.
    EXPECT_FALSE(draft.approval({a.id, b.id}, {}, std::nullopt, false));
    EXPECT_FALSE(draft.approval({a.id, c.id, d.id}, {}, std::nullopt, false));
    EXPECT_FALSE(draft.approval({a.id, QUuid::createUuid()}, {}, std::nullopt, false));
    EXPECT_FALSE(strikeAt(1.0000001, 0).hasValidPosition());
    EXPECT_FALSE(strikeAt(std::nan(""), 0).hasValidPosition());
    EXPECT_EQ(draftOf({}, 3).approval({}, {}, std::nullopt, false)->awardedPoints(), 3);
}

TEST(CloudGradingDraft, PointsFollowTheMethodAndNotAttempted)
{
    const Draft::Strike a = strikeAt(0.1, 0.1), b = strikeAt(0.2, 0.2), c = strikeAt(0.3, 0.3);
    Draft additive = draftOf({a, b, c}, 5, true);
    Draft deductive = draftOf({a, b, c}, 5, false);
    EXPECT_EQ(additive.approval({a.id, b.id, c.id}, {}, std::nullopt, false)->awardedPoints(), 3);
    // Deductive strikes cost a point each, so 5 - 3 = 2, where the additive draft earns 3 for the
    // same selection.
    EXPECT_EQ(deductive.approval({a.id, b.id, c.id}, {}, std::nullopt, false)->awardedPoints(), 2);
    EXPECT_FALSE(deductive.approval({}, {}, std::nullopt, true));
    deductive.suggestsNotAttempted = true;
    // The selected strike a is dropped once the answer is approved as not attempted. The 0 points
    // are therefore a result of their own: a deductive draft without strikes would otherwise give
    // the full 5.
    const auto none = deductive.approval({a.id}, {}, std::nullopt, true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->strikes.isEmpty());
    EXPECT_EQ(none->awardedPoints(), 0);
}

TEST(CloudGradingDraft, CommentsAreTrimmedAndLimitedTo200Characters)
{
    const Draft::Strike a = strikeAt(0.1, 0.1, 0, QStringLiteral("teken")), b = strikeAt(0.2, 0.2),
                        c = strikeAt(0.3, 0.3, 0, QString(201, QLatin1Char('x')));
    const Draft draft = draftOf({a, b, c}, 3);
    // The raw text has 203 characters; without the two leading spaces, the trailing space and the
    // newline exactly 200 remain. The limit thus applies after trimming.
    const QString long200 = QStringLiteral("  ") + QString(199, QLatin1Char('y')) + QStringLiteral("\u00e9 \n");
    // The blank edit for a removes the proposed "teken" instead of falling back to it. The
    // overlong comment of c does no harm as long as c is not selected.
    const auto approved = draft.approval({a.id, b.id}, {{a.id, QStringLiteral("   ")}, {b.id, long200}}, std::nullopt, false);
    ASSERT_TRUE(approved);
    EXPECT_FALSE(approved->strikes[0].comment);
    EXPECT_EQ(approved->strikes[1].comment->size(), 200);
    EXPECT_FALSE(draft.approval({c.id}, {}, std::nullopt, false)) << "a long proposed comment";
    // Characters as the user sees them: an e with a combining accent is one.
    const QString combined = QString(199, QLatin1Char('z')) + QStringLiteral("e\u0301");
    // The text has 201 UTF-16 units but 200 visible characters, so a check on size() would wrongly
    // refuse it.
    EXPECT_TRUE(draft.approval({b.id}, {{b.id, combined}}, std::nullopt, false));
}

TEST(CloudGradingDraft, FollowThroughNeedsItsTriggerStrikeAndValidSteps)
{
    const Draft::Strike trigger = strikeAt(0.5, 0.5, 1), other = strikeAt(0.2, 0.2, 1);
    Draft draft = draftOf({trigger, other}, 4);
    // The follow-through carries the page and point of its trigger strike. The other strike is on
    // the same page, so only the point tells them apart.
    draft.followThrough = Draft::FollowThrough{trigger.page, trigger.point, {QStringLiteral("x = 3")}};
    const QSet<QUuid> both{trigger.id, other.id};
    const auto steps = [&](const QStringList& s) { return draft.approval(both, {}, s, false); };
    const auto kept = steps({QStringLiteral("  x = 4 "), QString(), QStringLiteral("y = 2")});
    ASSERT_TRUE(kept && kept->followThrough);
    EXPECT_EQ(kept->followThrough->steps, (QStringList{QStringLiteral("x = 4"), QStringLiteral("y = 2")}));
    // Edited steps that are all blank are refused; they do not count as leaving the follow-through
    // out.
    EXPECT_FALSE(steps({QStringLiteral("  "), QString()}));
    EXPECT_FALSE(steps(QStringList(11, QStringLiteral("a"))));
    EXPECT_TRUE(steps(QStringList(10, QString(120, QLatin1Char('a')))));
    EXPECT_FALSE(steps({QString(121, QLatin1Char('a'))}));
    EXPECT_FALSE(steps({QStringLiteral("a\u2028b")}));
    // Without the trigger selected, steps that were passed in explicitly make the approval fail,
    // while std::nullopt gives an approval that simply has no follow-through.
    EXPECT_FALSE(draft.approval({other.id}, {}, QStringList{QStringLiteral("a")}, false));
    EXPECT_FALSE(draft.approval({other.id}, {}, std::nullopt, false)->followThrough);
    EXPECT_EQ(CloudDraftText::steps(QStringLiteral(" a \r\n\n b\u2029\tc ")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}
