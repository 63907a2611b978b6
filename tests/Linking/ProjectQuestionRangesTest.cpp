// Every student's ranges on the pages in linking-set order, and the callers that read them.
#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(ProjectQuestionRanges, EveryStudentOnTheLinkingOrderOfItsPages)
{
    Project p = test::placementClass(5, 10, 20);
    // The teacher put the second student's last page first.
    const QList<PageRef> own = p.students[1].pages;
    p.manualLinkingSets = QList<QList<PageRef>>{{own.back(), own.front()}};
    p.linkingPageOrder = QList<PageRef>{own.back(), own.front()};
    const ProjectQuestionRanges all = projectQuestionRanges(p);
    ASSERT_EQ(all.students.size(), p.students.size());
    for (qsizetype i = 0; i < p.students.size(); ++i) {
        const Student& s = p.students[i];
        const auto& entry = all.students[i];
        EXPECT_EQ(entry.studentID, s.id);
        EXPECT_EQ(entry.pages, linkingOrderedPages(p, s));
        EXPECT_EQ(entry.ranges, studentQuestionPlacement(p, s, entry.pages).ranges());
        EXPECT_EQ(all.of(s.id), &entry);
    }
    EXPECT_FALSE(all.of(QUuid::createUuid()));
    // Asked again for an unchanged project, and after one student's links changed.
    EXPECT_EQ(projectQuestionRanges(p), all);
    p.students[3].questionPages.clear();
    const ProjectQuestionRanges changed = projectQuestionRanges(p);
    EXPECT_EQ(changed.students[2], all.students[2]);
    EXPECT_NE(changed.students[3], all.students[3]);
    EXPECT_TRUE(changed.students[3].ranges.linked.isEmpty() ||
                changed.students[3].ranges == studentQuestionPlacement(p, p.students[3], changed.students[3].pages).ranges());
}

TEST(ProjectQuestionRanges, LinkCountsAndLinkRemovalReadTheRealRanges)
{
    test::ProjectBuilder b;
    const int scan = b.scan(3);
    b.question(QStringLiteral("1"), 3);
    b.question(QStringLiteral("2"), 3);
    b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
    Project& p = b.project;
    const PageRef first = b.page(scan, 0), second = b.page(scan, 1);
    EXPECT_EQ(studentLinkCounts(p).questions, 0);
    EXPECT_FALSE(AssignmentLinkRemoval::questions({first, second}, p));

    // Question 1 linked with its label written on page 0; question 2 only proposed on page 1.
    p.ocr.insert(first, test::answerPage({test::AnswerBlock{QStringLiteral("1"), 0.3}}));
    p.students[0].questionPages.insert(QStringLiteral("1"), first);
    p.ocr[second].proposedQuestionAnchors = QMap<QString, QRectF>{{QStringLiteral("2"), QRectF(0.05, 0.4, 0.03, 0.02)}};
    EXPECT_EQ(studentLinkCounts(p).questions, 1);
    EXPECT_TRUE(AssignmentLinkRemoval::questions({first}, p));
    EXPECT_TRUE(AssignmentLinkRemoval::questions({second}, p));
    EXPECT_FALSE(AssignmentLinkRemoval::questions({b.page(scan, 2)}, p));

    // Unlinking page 0 suppresses question 1 there: no link is counted any more.
    EXPECT_TRUE(AssignmentLinkRemoval::removeQuestions({first}, p, QStringLiteral("1")));
    EXPECT_EQ(studentLinkCounts(p).questions, 0);
    EXPECT_FALSE(AssignmentLinkRemoval::questions({first}, p));
}
