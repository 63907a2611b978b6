// The evidence of a general comment from small pupils: names, results, the score snapshot and
// the proposal gate, strengths and practice, the RTTI contrast and topics.
#include "Zervikon/Feedback/StudentFeedbackEvidence.h"

#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace feedback_evidence_test {

using Result = StudentFeedbackEvidence::Result;

// Questions 1, 2 and 3 of 4 points each.
QList<Question> threeQuestions()
{
    return {question("1", 4), question("2", 4), question("3", 4)};
}

// The pupil gets one page of its own, because a proposal for a fully graded pupil is refused when
// there are no pages. A question missing from the scores counts as ungraded, which is how the
// tests build partly graded pupils.
Student graded(const QString& name, const QMap<QString, qint64>& scores, const QSet<QString>& notAttempted = {})
{
    Student s = student(name, {PageRef{QUuid::createUuid(), 0}});
    s.scores = scores;
    // The field is optional: without names it stays unset instead of holding an empty set, so
    // these pupils look like ones where nothing was ever marked as not attempted.
    if (!notAttempted.isEmpty())
        s.notAttempted = notAttempted;
    return s;
}

Result result(const char* question, qint64 score, qint64 maximum, std::optional<QString> category = std::nullopt,
              bool notAttempted = false)
{
    return Result{QString::fromUtf8(question), std::move(category), score, maximum, notAttempted};
}

// Builds evidence straight from results, past the name and grading checks of
// StudentFeedbackEvidence::of, so that the ranking and contrast rules can be tested with any
// scores. A negative total means that every question has a result.
StudentFeedbackEvidence evidenceOf(QList<Result> results, qsizetype total = -1)
{
    StudentFeedbackEvidence e;
    e.firstName = QStringLiteral("Jan");
    // The size has to be read before the list is moved from on the next line; afterwards the count
    // could be that of an emptied list.
    e.totalQuestions = total < 0 ? results.size() : total;
    e.results = std::move(results);
    return e;
}

// Reduces a list to its question numbers, so that a test compares which results were chosen and in
// which order.
QStringList questionsOf(const QList<Result>& results)
{
    QStringList out;
    for (const Result& r : results)
        out << r.question;
    return out;
}


// With a comma the first name comes from the part after it: "Vries, Jan de" gives Jan. Without one
// it is the first word. The remaining words are lower-cased, split at hyphens and stripped of
// accents, so "Dijk-Ögünç" gives dijk and ogunc, while short words such as "de" and "van" are
// dropped. A trailing space matters: "Vries," still yields Vries, but "Vries, " has an empty part
// after the comma and yields no evidence.
TEST(FeedbackEvidence, FirstNameAndOtherNameWords)
{
    const struct {
        const char* name;
        std::optional<QString> first; // none: no evidence
        QSet<QString> others;
    } cases[] = {
        {"Vries, Jan de", QStringLiteral("Jan"), {"vries"}},
        {"Jan de Vries", QStringLiteral("Jan"), {"vries"}},
        {"Jan Pieter de Vries", QStringLiteral("Jan"), {"pieter", "vries"}},
        {"Émile Bos", QStringLiteral("Émile"), {}}, // a surname of three letters is not guarded
        {"Noor van Dijk-Ögünç", QStringLiteral("Noor"), {"dijk", "ogunc"}},
        {"Vries,", QStringLiteral("Vries"), {}},
        {"Vries, ", std::nullopt, {}},
        {" , ,, ", std::nullopt, {}},
        {"Vries, Jan, de", QStringLiteral("Jan"), {"vries"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One graded question is enough for evidence, so an empty result in this loop can only be
        // caused by the name.
        const auto e = StudentFeedbackEvidence::of(graded(QString::fromUtf8(c.name), {{"1", 2}}), threeQuestions());
        // This must be an ASSERT: the lines below dereference both optionals and rely on the two
        // being filled or empty together.
        ASSERT_EQ(e.has_value(), c.first.has_value());
        if (!e)
            continue;
        EXPECT_EQ(e->firstName, *c.first);
        EXPECT_EQ(e->otherNameWords, c.others);
    }
    // The counterpart of the loop: the name is usable, but without a single score there is no
    // evidence either.
    EXPECT_FALSE(StudentFeedbackEvidence::of(graded("Jan de Vries", {}), threeQuestions())) << "nothing graded";
}

// The two views treat the questions differently. The snapshot writes -1 for a question that was
// not attempted and has no entry for an ungraded one. The evidence lists the same two questions,
// the second as 0 of 4 with its flag set.
TEST(FeedbackEvidence, ResultsAndSnapshotOfAMixedPupil)
{
    // 1: 3 of 4; 2: not attempted (a stale score is ignored); 3: ungraded.
    const Student s = graded("Jan de Vries", {{"1", 3}, {"2", 2}}, {"2"});
    const QList<Question> questions = threeQuestions();
    // The stored score 2 of question 2 does not show up, because the not-attempted mark takes
    // precedence over a score. Question 3 has neither and is absent.
    EXPECT_EQ(s.feedbackScoreSnapshot(questions), (QMap<QString, qint64>{{"1", 3}, {"2", -1}}));
    const auto e = StudentFeedbackEvidence::of(s, questions);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->results, (QList<Result>{result("1", 3, 4), result("2", 0, 4, std::nullopt, true)}));
    // The total counts the ungraded question too. Two results against three questions is what
    // makes the evidence partial.
    EXPECT_EQ(e->totalQuestions, 3);
    EXPECT_TRUE(e->isPartial());
    EXPECT_EQ(e->unattemptedCount(), 1);
    // The snapshot keeps no entry for a question it does not know.
    EXPECT_TRUE(graded("Jan", {{"9", 1}}).feedbackScoreSnapshot(questions).isEmpty());
}

// The flag selects between two sets of conditions. With partial grading allowed, one graded
// question will do, but the question list must not be empty and there must be no confirmed
// comment. Without it every question must be graded, the pupil must have pages, no full proposal
// may be waiting, and the scores must differ from those at which the comment was last cleared.
TEST(FeedbackEvidence, ProposalGate)
{
    const QList<Question> questions = threeQuestions();
    // The 0 for question 2 is a grade like any other, so this pupil counts as fully graded.
    const Student full = graded("Jan de Vries", {{"1", 4}, {"2", 0}, {"3", 2}});
    const Student partial = graded("Jan de Vries", {{"1", 4}});
    // Takes the pupil by value and returns the changed copy, so each row starts from an untouched
    // "full" or "partial" pupil and no row depends on another.
    const auto with = [](Student s, const std::function<void(Student&)>& change) {
        change(s);
        return s;
    };
    // In the last two rows the stored scores decide. The pupil now has 4, 0 and 2. Cleared at
    // exactly these scores, nothing new is proposed; cleared when question 1 still had 3, the
    // snapshots differ and a proposal is due.
    const struct {
        const char* name;
        Student pupil;
        QList<Question> questions;
        bool allowPartial;
        bool expected;
    } cases[] = {
        {"partial allowed, something graded", partial, questions, true, true},
        {"partial allowed, empty question list", partial, {}, true, false},
        {"partial allowed, confirmed comment", with(partial, [](Student& s) { s.generalComment = "Goed"; }), questions, true, false},
        {"a comment of spaces is not confirmed", with(partial, [](Student& s) { s.generalComment = "  \n"; }), questions, true, true},
        {"partial allowed, nothing graded", graded("Jan", {}), questions, true, false},
        {"fully graded with pages", full, questions, false, true},
        {"not fully graded", partial, questions, false, false},
        {"no pages", with(full, [](Student& s) { s.pages.clear(); }), questions, false, false},
        {"a full proposal blocks", with(full, [](Student& s) { s.generalCommentProposal = "Voorstel"; }), questions, false, false},
        {"a partial proposal does not",
         with(full, [](Student& s) { s.generalCommentProposal = "Voorstel"; s.generalCommentProposalWasPartial = true; }),
         questions, false, true},
        {"cleared at these scores", with(full, [&](Student& s) { s.generalCommentResetScores = s.feedbackScoreSnapshot(questions); }),
         questions, false, false},
        {"cleared at other scores",
         with(full, [](Student& s) { s.generalCommentResetScores = QMap<QString, qint64>{{"1", 3}, {"2", 0}, {"3", 2}}; }),
         questions, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StudentFeedbackEvidence::canPropose(c.pupil, c.questions, c.allowPartial), c.expected);
    }
}

// Shows why the snapshot needs a value of its own for a question that was not attempted: if it
// were stored as 0, or left out, a later change of that question could go unnoticed.
TEST(FeedbackEvidence, AClearedNotAttemptedQuestionStaysClearedUntilItChanges)
{
    const QList<Question> questions = threeQuestions();
    Student s = graded("Jan de Vries", {{"1", 4}, {"3", 2}}, {"2"});
    // The stored snapshot is now 4 for question 1, -1 for question 2 and 2 for question 3, the
    // same as the current one, which keeps the gate closed.
    s.generalCommentResetScores = s.feedbackScoreSnapshot(questions);
    EXPECT_EQ(s.generalCommentResetScores->value("2"), -1);
    EXPECT_FALSE(StudentFeedbackEvidence::canPropose(s, questions, false));
    // Graded 0 instead of not attempted: a change, so a comment is due again.
    s.notAttempted.reset();
    // Both steps are needed. With the not-attempted mark still in place the new score would be
    // ignored and the snapshot would stay at -1. Now question 2 goes from -1 to 0 and the
    // snapshots differ.
    s.scores.insert("2", 0);
    EXPECT_TRUE(StudentFeedbackEvidence::canPropose(s, questions, false));
}

// The two lists are not complements. Result b, with 13 of 20, is in both: it is high enough for a
// strength, yet short of full marks. Result g is in neither, because an answer that was not
// attempted says nothing about practice.
TEST(FeedbackEvidence, StrengthsAndAreasForPractice)
{
    const StudentFeedbackEvidence e = evidenceOf({
        result("a", 1, 0),      // maximum 0: a strength with fraction 1
        result("b", 13, 20),    // 0.65: a strength
        result("c", 12, 20),    // 0.6: not a strength
        result("d", 0, 4),      // zero is never a strength
        result("e", 4, 4),      // full marks: no area
        result("f", 2, 4),      // 0.5
        result("g", 0, 4, std::nullopt, true),
        result("h", 1, 4),      // 0.25
    });
    // Highest fraction first, and equal fractions keep the order of the input: a and e both have
    // 1.0, then b follows with 0.65.
    EXPECT_EQ(questionsOf(e.strengths()), (QStringList{"a", "e", "b"}));
    // A maximum of 0 cannot be divided by, so the fraction is fixed at 1.
    EXPECT_DOUBLE_EQ(e.strengths().first().fraction(), 1.0);
    // Lowest fraction first: 0, 0.25, 0.5, 0.6 and 0.65.
    EXPECT_EQ(questionsOf(e.areasForPractice()), (QStringList{"d", "h", "f", "c", "b"}));
    const StudentFeedbackEvidence ties = evidenceOf({result("1", 2, 4), result("2", 1, 4), result("3", 2, 4)});
    // Results 1 and 3 tie at 0.5 and must stay in the order of the input, which calls for a stable
    // sort.
    EXPECT_EQ(questionsOf(ties.areasForPractice()), (QStringList{"2", "1", "3"}));
}

// A contrast needs a strong and a weak category that both have at least two eligible questions and
// lie far enough apart. Each row except the two positive ones breaks one of these conditions, or
// one of the limits on the strength and practice fractions.
TEST(FeedbackEvidence, RTTIContrast)
{
    // Makes two results because a category with a single question is left out. The fraction
    // follows from both together: scores 2 and 1 of 2 points each give 3 of 4, or 0.75.
    const auto pair = [](const char* code, qint64 first, qint64 second, qint64 maximum = 2) {
        return QList<Result>{result("x", first, maximum, QString::fromUtf8(code)),
                             result("y", second, maximum, QString::fromUtf8(code))};
    };
    using C = RTTICategory;
    // The first row sits on the limit: 0.75 and 0.5 are exact in binary, so the difference is
    // exactly 0.25 and still counts. Its code " t 2" also shows that spaces and case are ignored.
    // In the row with equal highest categories T1 comes first in the input, yet R wins, so the
    // order of the categories decides and not that of the results. In the last row only one T2
    // result remains eligible, which is too few.
    const struct {
        const char* name;
        QList<Result> results;
        std::optional<std::pair<C, C>> contrast;
    } cases[] = {
        {"R 0.75 over T2 0.5 (exactly 0.25 apart)", pair("R", 2, 1) + pair(" t 2", 1, 1), std::pair{C::R, C::T2}},
        {"R 0.75, T2 0.55: too close", pair("R", 15, 15, 20) + pair("T2", 11, 11, 20), std::nullopt},
        {"R 0.8, T1 0.65: practice above 0.6", pair("R", 8, 8, 10) + pair("T1", 13, 13, 20), std::nullopt},
        {"R 0.65, T2 0.3: strength below 0.7", pair("R", 13, 13, 20) + pair("T2", 3, 3, 10), std::nullopt},
        {"a category of one question takes no part",
         pair("R", 2, 2) + QList<Result>{result("z", 0, 2, QStringLiteral("I"))}, std::nullopt},
        {"equal highest: the earlier is the strength", pair("T1", 2, 2) + pair("R", 2, 2) + pair("I", 0, 1),
         std::pair{C::R, C::I}},
        {"not attempted and bonus results are not eligible",
         pair("R", 2, 2) + QList<Result>{result("n", 0, 2, QStringLiteral("T2"), true), result("b", 3, 2, QStringLiteral("T2")),
                                         result("t", 0, 2, QStringLiteral("T2"))},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto contrast = evidenceOf(c.results).rttiContrast();
        // Stops here on a mismatch, since the comparisons below read both optionals.
        ASSERT_EQ(contrast.has_value(), c.contrast.has_value());
        if (contrast) {
            EXPECT_EQ(contrast->strength.code, c.contrast->first);
            EXPECT_EQ(contrast->practice.code, c.contrast->second);
            EXPECT_EQ(contrast->strength.attemptedQuestions, 2);
        }
    }
}

// A category of several words is used as the topic itself. Otherwise a keyword is looked for in
// the category and in the excerpts of the question, and the topic is the fixed phrase that belongs
// to it.
TEST(FeedbackEvidence, Topics)
{
    const StudentFeedbackEvidence e = evidenceOf({});
    // The excerpts are keyed by question number, so only results 4, 5 and 6 have any; for 1 and 7
    // the category alone decides. For question 5 the topic comes from the second excerpt, so the
    // order of the excerpts does not settle it.
    const FeedbackExcerpts references{{"4", {QStringLiteral("Bereken de Breuken.")}},
                                      {"5", {QStringLiteral("Teken de grafiek"), QStringLiteral("Los de vergelijking op")}},
                                      {"6", {QStringLiteral("Los het vergelijkingsstelsel op")}}};
    const struct {
        const char* name;
        Result r;
        std::optional<QString> topic;
    } cases[] = {
        {"descriptive category, trimmed", result("1", 1, 2, QStringLiteral("  kwadratische vergelijkingen ")),
         QStringLiteral("kwadratische vergelijkingen")},
        {"a one-word category does not qualify", result("1", 1, 2, QStringLiteral("Algebra")), std::nullopt},
        {"an RTTI code does not qualify", result("1", 1, 2, QStringLiteral("T1")), std::nullopt},
        {"a keyword in the category", result("1", 1, 2, QStringLiteral("Hoeken")), QStringLiteral("het berekenen van hoeken")},
        {"a keyword in an excerpt, any case", result("4", 1, 2), QStringLiteral("het werken met breuken")},
        {"the first row wins", result("5", 1, 2), QStringLiteral("het oplossen van vergelijkingen")},
        {"a keyword inside a longer word", result("6", 1, 2), std::nullopt},
        {"accents are folded", result("7", 1, 2, QStringLiteral("Differentiëren")), QStringLiteral("differentiëren")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.topic(c.r, references), c.topic);
    }
}

} // namespace feedback_evidence_test
