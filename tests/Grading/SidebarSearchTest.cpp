/*
 * Checks the search box logic of the grading sidebar in two steps. SidebarSearch splits the typed
 * text into folded terms and tests them against a text. GradingSidebarFilter uses such a search to
 * collect the matching students and questions once, and its includes then decides for each student
 * and question pair, combined with the option to show ungraded answers only. The filter tests list
 * all pairs that pass and compare them with the expected ones.
 */
#include "Zervikon/Grading/SidebarSearch.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(SidebarSearch, Terms)
{
    EXPECT_TRUE(SidebarSearch(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(SidebarSearch(QString()).isEmpty());
    // Runs of spaces separate terms without producing empty ones, and case is folded here so that
    // matching can compare directly.
    EXPECT_EQ(SidebarSearch(QStringLiteral("  Opgave   1a ")).terms, (QStringList{"opgave", "1a"}));
    EXPECT_EQ(SidebarSearch(QStringLiteral("Émile DUPRÉ")).terms, (QStringList{"emile", "dupre"}));
}

TEST(SidebarSearch, Matches)
{
    struct Case {
        const char* search;
        const char* text;
        bool exactNumbers;
        bool expected;
    };
    // All terms have to occur, in whatever order, and a search without terms matches everything.
    // With exactNumbers a term made up of digits must stand alone: 2 is not found in 12, nor 1 in
    // 1a. A term with a letter keeps plain containment, so 1a is still found in 11a. Digits
    // outside ASCII follow the same rule.
    const Case cases[] = {
        {"", "Opgave 1", false, true},
        {"   ", "Opgave 1", true, true},
        {"e", "ÉMILE", false, true},
        {"zoe", "Zoë van den Berg", false, true},
        {"berg zoe", "Zoë van den Berg", false, true},
        {"berg x", "Zoë van den Berg", false, false},
        {"2", "Opgave 2", true, true},
        {"2", "Opgave 12", true, false},
        {"2", "Opgave 12", false, true},
        {"1", "Opgave 1a", true, false},
        {"1a", "Opgave 1a", true, true},
        {"1a", "Opgave 11a", true, true},
        {"opgave 3", "Opgave 13", true, false},
        {"٣", "Opgave ٣", true, true},
        {"٣", "Opgave ٣٣", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarSearch(QString::fromUtf8(c.search)).matches(QString::fromUtf8(c.text), c.exactNumbers),
                  c.expected)
            << c.search << " in " << c.text << (c.exactNumbers ? " (exact)" : "");
}

namespace {

struct Class {
    QList<Student> students;
    QList<Question> questions;
    const Student& s(int i) const { return students[i]; }
    const Question& q(int i) const { return questions[i]; }
};

Class makeClass()
{
    Class c;
    c.students = {gradingStudent(QStringLiteral("Bo Janssen")), gradingStudent(QStringLiteral("Émile Dupré")),
                  gradingStudent(QStringLiteral("Fleur de Vries"))};
    // The last number is stored with spaces around it, to show that the label is searched as
    // displayed while the stored number serves as the key.
    c.questions = {question(QStringLiteral("1"), 3), question(QStringLiteral("3"), 2),
                   question(QStringLiteral("Bonusvraag"), 1), question(QStringLiteral(" 12 "), 4)};
    return c;
}

// The (student, question) index pairs the filter lets through.
QList<std::pair<int, int>> included(const GradingSidebarFilter& filter, const Class& c)
{
    // Students form the outer loop, so expected lists must be sorted by student first and by
    // question second.
    QList<std::pair<int, int>> out;
    for (int s = 0; s < c.students.size(); ++s)
        for (int q = 0; q < c.questions.size(); ++q)
            if (filter.includes(c.s(s), c.q(q)))
                out.append({s, q});
    return out;
}

} // namespace

TEST(GradingSidebarFilter, NoSearch)
{
    const Class c = makeClass();
    const GradingSidebarFilter none(QStringLiteral("  "), false, c.students, c.questions);
    EXPECT_FALSE(none.isActive());
    // Unset means that no search was made. A search without hits gives a set that is present but
    // empty, and mixing up the two would show everything instead of nothing.
    EXPECT_FALSE(none.matchingStudents);
    EXPECT_TRUE(none.matchingQuestions.isEmpty());
    EXPECT_EQ(included(none, c).size(), 12);
    // The ungraded option makes the filter active by itself, even with a blank search.
    EXPECT_TRUE(GradingSidebarFilter(QStringLiteral("  "), true, c.students, c.questions).isActive());
}

TEST(GradingSidebarFilter, OnlyUngraded)
{
    Class c = makeClass();
    c.students[0].scores.insert(QStringLiteral("1"), 0);
    c.students[1].notAttempted = QSet<QString>{QStringLiteral("3")};
    c.students[2].scores.insert(QStringLiteral("Bonusvraag"), 1);
    // This answer has both a score and the flag, yet it is one pair, so 12 - 3 = 9 pairs remain.
    c.students[2].notAttempted = QSet<QString>{QStringLiteral("Bonusvraag")};
    const GradingSidebarFilter filter(QString(), true, c.students, c.questions);
    const auto rows = included(filter, c);
    EXPECT_EQ(rows.size(), 9);
    EXPECT_FALSE(rows.contains(std::pair(0, 0))) << "a score of 0 is graded";
    EXPECT_FALSE(rows.contains(std::pair(1, 1))) << "not attempted counts as awarded";
    EXPECT_FALSE(rows.contains(std::pair(2, 2)));
}

TEST(GradingSidebarFilter, StudentOrQuestionMatches)
{
    const Class c = makeClass();
    // "bo" matches the student Bo Janssen and the question Bonusvraag.
    const GradingSidebarFilter filter(QStringLiteral("BO"), false, c.students, c.questions);
    EXPECT_TRUE(filter.isActive());
    EXPECT_EQ(*filter.matchingStudents, QSet<QUuid>{c.s(0).id});
    EXPECT_EQ(filter.matchingQuestions, QSet<QString>{QStringLiteral("Bonusvraag")});
    // A matching student brings in all four questions, and a matching question brings in all three
    // students. The pair 0, 2 matches on both sides and still appears once.
    EXPECT_EQ(included(filter, c), (QList<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 2}}));

    // Labels are searched as displayed, by plain containment: "opgave 1" finds 1 and 12.
    const GradingSidebarFilter labels(QStringLiteral("opgave 1"), false, c.students, c.questions);
    EXPECT_EQ(labels.matchingQuestions, (QSet<QString>{QStringLiteral("1"), QStringLiteral(" 12 ")}));
    EXPECT_TRUE(labels.matchingStudents->isEmpty());

    // Every term must be in the same name; folded accents match.
    const GradingSidebarFilter accents(QStringLiteral("emile dupre"), false, c.students, c.questions);
    EXPECT_EQ(*accents.matchingStudents, QSet<QUuid>{c.s(1).id});
    // Each term occurs in some name, but in two different ones, so no student matches.
    const GradingSidebarFilter nothing(QStringLiteral("emile vries"), false, c.students, c.questions);
    EXPECT_TRUE(included(nothing, c).isEmpty());
    EXPECT_TRUE(nothing.isActive());
}

TEST(GradingSidebarFilter, SearchAndOnlyUngradedTogether)
{
    Class c = makeClass();
    c.students[0].scores.insert(QStringLiteral("1"), 3);
    const GradingSidebarFilter filter(QStringLiteral("janssen"), true, c.students, c.questions);
    // Both conditions must hold: the name lets through four pairs, and the graded question 1 drops
    // out, which leaves three.
    EXPECT_EQ(included(filter, c), (QList<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}}));
}
