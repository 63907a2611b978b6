/*
 * Checks the lists of the link step on a small fixture class: student sections, the breaking of a
 * student's links and the reference groups. The tests change the fixture's project first, then
 * build the lists from that project, a window state, a search and an issues-only flag, and look up
 * single rows by student and question number. An edited project needs a new call, as the lists
 * from an earlier call are kept for comparison. The two lookup helpers serve the student sections;
 * reference groups are read by position.
 */
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/LinkStep/LinkStepLists.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace zv;

namespace LinkStepListsTest {

// Gives nullopt in two cases: the row is not listed, or it is listed without a status. A test that
// must tell these apart has to look at the section's rows as well.
std::optional<LinkStatus> statusOf(const QList<AssignmentQuestionSection>& sections, const QUuid& student,
                                   const QString& number)
{
    for (const auto& section : sections)
        if (section.person.id == student)
            for (const auto& entry : section.rows)
                if (entry.question.number == number)
                    return entry.status;
    return std::nullopt;
}

// The pointer refers to an element of the caller's list, so that list must be a named variable
// that outlives it. Null means the student has no section.
const AssignmentQuestionSection* sectionOf(const QList<AssignmentQuestionSection>& sections, const QUuid& student)
{
    for (const auto& section : sections)
        if (section.person.id == student)
            return &section;
    return nullptr;
}

} // namespace LinkStepListsTest

using namespace LinkStepListsTest;

TEST(LinkStepLists, StatusFollowsTheFirstRuleThatApplies)
{
    test::WindowClass c = test::windowClass();
    Student& anna = c.pupil(test::WindowClass::anna);
    Student& bram = c.pupil(test::WindowClass::bram);
    // Question 2b gets both marks on purpose: the expected notAttempted status below shows that
    // this mark wins over missing work.
    anna.notAttempted = QSet<QString>{"2b"};
    anna.missingWorkQuestions = QSet<QString>{"2b"};
    // Bram's 2a gets a stored page and Anna's does not, which is why the same question is
    // unresolved for him and has no status for her.
    bram.questionPages.insert("2a", c.page(2));
    WindowState state;
    const auto sections = LinkStepLists::sections(c.project, state, SidebarSearch(QString()), false,
                                                  c.project.allPages());
    const QUuid annaID = anna.id, bramID = bram.id, casID = c.pupil(test::WindowClass::cas).id;
    EXPECT_EQ(statusOf(sections, annaID, "1"), LinkStatus::linked);
    EXPECT_EQ(statusOf(sections, annaID, "2b"), LinkStatus::notAttempted);
    // Not analysed yet: no dot, unless a question page was stored.
    EXPECT_EQ(statusOf(sections, annaID, "2a"), std::nullopt);
    EXPECT_EQ(statusOf(sections, bramID, "2a"), LinkStatus::unresolved);
    // A student marked missing: listed, every question unresolved.
    EXPECT_EQ(statusOf(sections, casID, "1"), LinkStatus::unresolved);
    // Dirk (exempt) and Eva (no pages, no status) are not in the link step.
    EXPECT_FALSE(sectionOf(sections, c.pupil(test::WindowClass::dirk).id));
    EXPECT_FALSE(sectionOf(sections, c.pupil(test::WindowClass::eva).id));
    // One linked question is not enough: Anna's 1 is linked, but 2a has no status and 2b is not
    // attempted.
    EXPECT_FALSE(sectionOf(sections, annaID)->allLinked);

    // Issues only keeps the red and orange rows; a search for a label lists only those rows.
    const auto issues = LinkStepLists::sections(c.project, state, SidebarSearch(QString()), true, c.project.allPages());
    // None of Anna's rows counts as an issue, and a student left without rows loses the whole
    // section instead of keeping an empty one.
    EXPECT_FALSE(sectionOf(issues, annaID));
    ASSERT_TRUE(sectionOf(issues, bramID));
    EXPECT_EQ(sectionOf(issues, bramID)->rows.size(), 1);
    const auto searched = LinkStepLists::sections(c.project, state, SidebarSearch("2b"), false, c.project.allPages());
    ASSERT_TRUE(sectionOf(searched, annaID));
    EXPECT_EQ(sectionOf(searched, annaID)->rows.size(), 1);
    // A hidden unlinked question keeps the section from counting as fully linked.
    const auto one = LinkStepLists::sections(c.project, state, SidebarSearch("Anna 1"), false, c.project.allPages());
    // The search combines a name and a question number, leaving just Anna's linked question 1. The
    // flag still comes out false because it also weighs the rows filtered out.
    ASSERT_TRUE(sectionOf(one, annaID));
    EXPECT_EQ(sectionOf(one, annaID)->rows.size(), 1);
    EXPECT_FALSE(sectionOf(one, annaID)->allLinked);
}

TEST(LinkStepLists, BreakingRemovesLinksAndMissingWorkMarks)
{
    test::WindowClass c = test::windowClass();
    Student& anna = c.pupil(test::WindowClass::anna);
    anna.notAttempted = QSet<QString>{"2b"};
    anna.missingWorkQuestions = QSet<QString>{"2b"};
    const QUuid id = anna.id;
    // The result is an optional project, empty when there was nothing to break. The checks that
    // follow read the changed student from it, not from the fixture.
    const auto broken = LinkStepLists::breakingStudentQuestionLinks(c.project, id);
    ASSERT_TRUE(broken);
    const Student& after = broken->students[test::WindowClass::anna];
    EXPECT_FALSE(after.isMissingWork("2b"));
    const auto sections = LinkStepLists::sections(*broken, WindowState{}, SidebarSearch(QString()), false,
                                                  broken->allPages());
    // This holds for any other status and for none, so the test does not fix what question 1 falls
    // back to.
    EXPECT_NE(statusOf(sections, id, "1"), LinkStatus::linked);
    // Nothing left to remove, and unknown students, give nothing.
    EXPECT_FALSE(LinkStepLists::breakingStudentQuestionLinks(*broken, id));
    EXPECT_FALSE(LinkStepLists::breakingStudentQuestionLinks(c.project, QUuid::createUuid()));
}

TEST(LinkStepLists, ReferenceGroupsWithoutDocumentsShowNoStatus)
{
    test::WindowClass c = test::windowClass();
    const auto groups = LinkStepLists::referenceGroups(c.project, WindowState{}, SidebarSearch(QString()), false);
    // Stops the test here on a wrong size, since the lines below index both groups directly.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].kind, InputKind::exercise);
    EXPECT_EQ(groups[1].kind, InputKind::solution);
    for (const auto& group : groups) {
        // No documents are counted, yet each group still lists every question, with an empty
        // status instead of unresolved.
        EXPECT_EQ(group.count, 0);
        EXPECT_FALSE(group.allLinked);
        EXPECT_EQ(group.rows.size(), c.project.questions.size());
        for (const auto& entry : group.rows)
            EXPECT_FALSE(entry.status);
    }
    // The group's title is part of each row's search text.
    EXPECT_EQ(LinkStepLists::referenceGroups(c.project, WindowState{}, SidebarSearch("correctiemodel"), false)[1].rows.size(),
              c.project.questions.size());
    // A group without matches stays in the list with no rows, unlike a student section, so the
    // exercise keeps index 0 and the solution index 1 during a search.
    EXPECT_TRUE(LinkStepLists::referenceGroups(c.project, WindowState{}, SidebarSearch("correctiemodel"), false)[0].rows.isEmpty());
}
