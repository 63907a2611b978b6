/*
 * Turns merge summaries into the content of the import confirmation and checks its texts,
 * duplicate groups and continue flag for a few combinations of additions, duplicates and skipped
 * scores.
 */
#include "Zervikon/MainWindow/WorkbookMergeSummary.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(WorkbookMergeConfirmationContent, TextsAndButtonsFollowTheMerge)
{
    const QString keeps = "Bestaande leerlingen, opgaven en correcties blijven behouden. Alleen nieuwe regels worden toegevoegd.";
    const QString allThere = "Alle leerlingen en opgaven uit dit bestand staan al in het project.";

    // Only skipped scores, nothing new.
    auto c = WorkbookMergeConfirmationContent::of({.hasAdditions = false, .skippedScoreCount = 2});
    EXPECT_EQ(c.title, "Controleer de import");
    EXPECT_EQ(c.message, allThere);
    EXPECT_TRUE(c.duplicateGroups.isEmpty());
    EXPECT_EQ(c.skippedWarning, "Sommige scores overschrijden het puntenmaximum in dit project en worden overgeslagen.");
    EXPECT_FALSE(c.offersContinue);

    // New students next to existing ones.
    c = WorkbookMergeConfirmationContent::of({.hasAdditions = true, .duplicateNames = {"Sem Bakker", "Lotte de Vries"}});
    EXPECT_EQ(c.message, keeps);
    // Stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(c.duplicateGroups.size(), 1);
    EXPECT_EQ(c.duplicateGroups[0].heading, "Leerlingen die al bestaan");
    EXPECT_EQ(c.duplicateGroups[0].entries, "Sem Bakker, Lotte de Vries");
    // The skipped count is left at its default here, so the warning has no value at all, which
    // differs from an empty text.
    EXPECT_FALSE(c.skippedWarning);
    EXPECT_TRUE(c.offersContinue);

    // Existing questions only; both groups keep their order.
    c = WorkbookMergeConfirmationContent::of({.hasAdditions = true, .duplicateQuestions = {"2a"}});
    ASSERT_EQ(c.duplicateGroups.size(), 1);
    EXPECT_EQ(c.duplicateGroups[0].heading, "Opgaven die al bestaan");
    // With both kinds of duplicates, students come first and questions second, so index 1 holds
    // the question numbers.
    c = WorkbookMergeConfirmationContent::of({.duplicateNames = {"Ann"}, .duplicateQuestions = {"1", "2"}, .skippedScoreCount = 1});
    ASSERT_EQ(c.duplicateGroups.size(), 2);
    EXPECT_EQ(c.duplicateGroups[1].entries, "1, 2");
}
