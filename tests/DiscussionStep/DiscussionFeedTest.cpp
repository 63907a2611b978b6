/*
 * Checks the static functions of DiscussionFeed on small in-memory data: the heading and list
 * texts, the completing and reopening of a discussion, and the menu items that fit a page. The
 * functions take their input as arguments and return a result, so the tests compare values without
 * a window. Completing and unlocking each return a project, which the second test passes from one
 * step to the next.
 */
#include "Zervikon/DiscussionStep/DiscussionFeed.h"

#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(DiscussionFeed, HeadingRowsAndEmptyList)
{
    const QList<Question> qs = {test::question("1", 2), test::question("3", 4), test::question("2", 5)};
    // The second value is the position in the list, not the question's number: "3" stands at index
    // 1 of 1, 3, 2.
    EXPECT_EQ(DiscussionFeed::heading(qs, QString("3")), (DiscussionFeed::Heading{"Opgave 3", 1}));
    EXPECT_EQ(DiscussionFeed::heading(qs, std::nullopt), (DiscussionFeed::Heading{"Bespreken", std::nullopt}));
    // A number that matches no question gives the same heading as no selection.
    EXPECT_EQ(DiscussionFeed::heading(qs, QString("9")), (DiscussionFeed::Heading{"Bespreken", std::nullopt}));
    EXPECT_EQ(DiscussionFeed::rowAccessibleName(qs[1]), "Opgave 3, maximaal 4 punten");
    EXPECT_EQ(DiscussionFeed::emptyListText({}, {}), QString("Geen opgaven"));
    EXPECT_EQ(DiscussionFeed::emptyListText(qs, {}), QString("Geen opgaven gevonden"));
    EXPECT_EQ(DiscussionFeed::emptyListText(qs, qs), std::nullopt);
}

TEST(DiscussionFeed, CompletionWritesTrueAndUnlockingRemovesTheKey)
{
    Project p = test::classProject();
    EXPECT_TRUE(DiscussionFeed::canComplete(p));
    EXPECT_EQ(DiscussionFeed::completionReason(p), std::nullopt);
    const Project done = DiscussionFeed::completed(p);
    EXPECT_EQ(done.discussionCompleted, true);
    EXPECT_FALSE(DiscussionFeed::canComplete(done));
    EXPECT_EQ(DiscussionFeed::completionReason(done),
              QString("De toets is besproken. Klik rechts om de bespreking te ontgrendelen."));
    const Project open = DiscussionFeed::unlocked(done);
    // Unlocking leaves the field unset rather than false, so the encoded project loses the key
    // altogether.
    EXPECT_EQ(open.discussionCompleted, std::nullopt);
    EXPECT_FALSE(test::encoded(open).contains("discussionCompleted"));
    EXPECT_TRUE(test::encoded(done).contains("discussionCompleted"));
    // Without questions there is nothing to discuss, and no reason is given.
    Project empty;
    EXPECT_FALSE(DiscussionFeed::canComplete(empty));
    EXPECT_EQ(DiscussionFeed::completionReason(empty), std::nullopt);
}

TEST(DiscussionFeed, FitItemsNeedPagesAndEachChoiceIsANewRequest)
{
    QList<PDFPageFitRequest::Mode> asked;
    const auto items = DiscussionFeed::fitMenuItems(2, [&](PDFPageFitRequest::Mode m) { asked.append(m); });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, "Passend maken");
    EXPECT_EQ(items[0].symbol, QString("arrow.left.and.right"));
    EXPECT_EQ(items[1].title, "Toon hele pagina");
    EXPECT_EQ(items[1].symbol, QString("doc"));
    EXPECT_TRUE(items[0].keyEquivalent.isEmpty());
    EXPECT_FALSE(items[0].help);
    // Choosing the same item twice must reach the callback twice: three calls give width, width,
    // page.
    items[0].perform();
    items[0].perform();
    items[1].perform();
    EXPECT_EQ(asked, (QList<PDFPageFitRequest::Mode>{PDFPageFitRequest::Mode::width, PDFPageFitRequest::Mode::width,
                                                     PDFPageFitRequest::Mode::page}));
    // No callback is passed here, so the items are inspected but not performed.
    for (const ActionMenuItem& item : DiscussionFeed::fitMenuItems(0, {}))
        EXPECT_FALSE(item.enabled);
}

} // namespace
} // namespace zv
