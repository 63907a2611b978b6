/*
 * Checks which reset choices the grading sidebar offers and what each one would reset.
 * resetRequest takes a student and a question by pointer: both for a row, one with the other null
 * for a header. It answers with a list of actions, each holding a title, a GradingCorrectionReset
 * scope and an enabled state worked out from the listed students and questions, or with nothing if
 * there is nothing to reset. The last test covers the scope type by itself.
 */
#include "Zervikon/Grading/GradingSidebarContent.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// Nobody in this content has a correction, so each test adds exactly the ones it depends on.
GradingSidebarContent makeContent()
{
    GradingSidebarContent c;
    c.students = {gradingStudent(QStringLiteral("Anna")), gradingStudent(QStringLiteral("Bram")), gradingStudent(QStringLiteral("Cas"))};
    c.questions = {question(QStringLiteral("1"), 3), question(QStringLiteral("2"), 2), question(QStringLiteral("3"), 4)};
    return c;
}

} // namespace

TEST(GradingSidebarContent, ResetChoicesForARow)
{
    GradingSidebarContent c = makeContent();
    // Bram has no correction on question 3, Cas has a question note there.
    c.students[2].questionNotes = QList<ErrorMark>{gradingNote(QStringLiteral("3"))};
    // The choices run from one answer, through the question, to the student. Only the middle one
    // is enabled here, thanks to the note of Cas, and that one is enough for the list to be
    // offered with the other two disabled.
    auto request = c.resetRequest(&c.students[1], &c.questions[2]);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->size(), 3);
    EXPECT_EQ((*request)[0].title, QStringLiteral("Reset alleen deze correctie"));
    EXPECT_EQ((*request)[0].scope, GradingCorrectionReset::answer(c.students[1].id, QStringLiteral("3")));
    EXPECT_FALSE((*request)[0].enabled);
    EXPECT_EQ((*request)[0].help(), QStringLiteral("Er zijn geen correcties om te resetten."));
    EXPECT_EQ((*request)[1].title, QStringLiteral("Reset ‘Opgave 3’ bij alle leerlingen"));
    EXPECT_EQ((*request)[1].scope, GradingCorrectionReset::question(QStringLiteral("3")));
    EXPECT_TRUE((*request)[1].enabled);
    EXPECT_EQ((*request)[1].help(), QString());
    EXPECT_EQ((*request)[2].title, QStringLiteral("Reset alle correcties van Bram"));
    EXPECT_EQ((*request)[2].scope, GradingCorrectionReset::student(c.students[1].id));
    EXPECT_FALSE((*request)[2].enabled);

    // A score comment on another question of Bram enables his choice.
    ScoreComment comment;
    comment.text = QStringLiteral("ok");
    c.students[1].scoreComments = QMap<QString, ScoreComment>{{QStringLiteral("1"), comment}};
    // The enabled state is worked out during the call, so the list has to be requested again after
    // the change.
    request = c.resetRequest(&c.students[1], &c.questions[2]);
    ASSERT_TRUE(request);
    EXPECT_TRUE((*request)[2].enabled);
}

TEST(GradingSidebarContent, ResetChoicesForHeaders)
{
    GradingSidebarContent c = makeContent();
    // With no enabled choice at all the result is empty, not a list of three disabled actions.
    EXPECT_FALSE(c.resetRequest(&c.students[0], &c.questions[0])) << "no corrections anywhere";
    EXPECT_FALSE(c.resetRequest(nullptr, &c.questions[0]));
    EXPECT_FALSE(c.resetRequest(&c.students[0], nullptr));
    EXPECT_FALSE(c.resetRequest(nullptr, nullptr));

    // A not attempted flag counts as a correction by itself, without a mark or score.
    c.students[0].notAttempted = QSet<QString>{QStringLiteral("3")};
    const auto questionHeader = c.resetRequest(nullptr, &c.questions[2]);
    ASSERT_TRUE(questionHeader);
    EXPECT_EQ(*questionHeader, (QList<GradingSidebarResetAction>{
                                   {QStringLiteral("Reset ‘Opgave 3’ bij alle leerlingen"),
                                    GradingCorrectionReset::question(QStringLiteral("3")), true}}));
    const auto studentHeader = c.resetRequest(&c.students[0], nullptr);
    ASSERT_TRUE(studentHeader);
    EXPECT_EQ(*studentHeader, (QList<GradingSidebarResetAction>{{QStringLiteral("Reset alle correcties van Anna"),
                                                                 GradingCorrectionReset::student(c.students[0].id),
                                                                 true}}));

    // Only the students and questions the sidebar lists count for the enabled state.
    GradingSidebarContent narrowed = c;
    // Anna has the only correction on question 3, so without her the question header has nothing
    // to reset. The pointers passed in still come from c, not from the narrowed lists.
    narrowed.students.removeFirst();
    EXPECT_FALSE(narrowed.resetRequest(nullptr, &c.questions[2]));
    narrowed = c;
    // Anna is still listed this time, but her only correction belongs to the question that was
    // taken out.
    narrowed.questions.removeLast();
    EXPECT_FALSE(narrowed.resetRequest(&c.students[0], nullptr));
}

TEST(GradingCorrectionReset, Parts)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(GradingCorrectionReset::answer(id, QStringLiteral("2")).studentID(), id);
    EXPECT_EQ(GradingCorrectionReset::answer(id, QStringLiteral("2")).questionNumber(), QStringLiteral("2"));
    EXPECT_EQ(GradingCorrectionReset::question(QStringLiteral("2")).studentID(), std::nullopt);
    EXPECT_EQ(GradingCorrectionReset::student(id).questionNumber(), std::nullopt);
    // A scope without a question number must differ from one whose number is merely empty, or a
    // reset of one answer could pass for a reset of the whole student.
    EXPECT_NE(GradingCorrectionReset::student(id), GradingCorrectionReset::answer(id, QString()));
    const QSet<GradingCorrectionReset> scopes{GradingCorrectionReset::student(id), GradingCorrectionReset::student(id),
                                              GradingCorrectionReset::question(QStringLiteral("2"))};
    // The duplicate student scope collapses in the set, which needs equal scopes to have equal
    // hashes.
    EXPECT_EQ(scopes.size(), 2);
}
