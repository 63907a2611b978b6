// Content signatures of reference texts and the question a student's text supports.
#include "Zervikon/QuestionLayout/QuestionContentEvidence.h"

#include <gtest/gtest.h>

using namespace zv;

// Signatures are compared in normalised form: blanks vanish, a decimal comma becomes a point, a
// superscript two becomes ^2, and the typographic times and minus signs become * and -. Leading
// question labels are cut off first, so the 3 of "Opgave 3." never enters a formula.
TEST(QuestionContentEvidence, SignaturesAndWeights)
{
    struct Case {
        const char* text;
        // Normalised signature to its weight. The whole map is compared, so a surplus signature
        // fails a case just as a missing one does.
        QHash<QString, int> signatures;
    };
    const Case cases[] = {
        {"2+3", {}},
        {"a+b", {}},
        {"2+3=5", {{"2+3=5", 2}}},
        {"x+y=5", {{"x+y=5", 2}}},
        {"x+y-5", {{"x+y-5", 1}}},
        {"2x + 4 = 10", {{"2x+4=10", 4}}},
        {"x² + 1 = 5", {{"x^2+1=5", 4}}},
        {"Opgave 3. 2x+4=10", {{"2x+4=10", 4}}},
        {"4a) 2x+4=10", {{"2x+4=10", 4}}},
        {"12,5 kg", {{"12.5kg", 2}}},
        {"12.5kg", {{"12.5kg", 2}}},
        {"40 %", {{"40%", 2}}},
        {"3 × 4 − 2 = 10", {{"3*4-2=10", 4}}},
        {"De lengte is 12 cm\nen 2x+4=10 op de tweede regel", {{"12cm", 2}, {"2x+4=10", 4}}},
        {"geen formule hier", {}},
        {"\U0001D7D0+3", {}},                                          // three characters, four UTF-16 units
        {"\U0001D7D0+3=5", {{QString::fromUtf8("\U0001D7D0+3=5"), 2}}}, // a digit outside the BMP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuestionContentEvidence::signatures(QString::fromUtf8(c.text)), c.signatures);
    }
}

// A question wins by the summed weight of its signatures found in the texts, provided it leads
// clearly: 4 against 1 wins, while 5 against 3 and 2 against 1 decide nothing.
TEST(QuestionContentEvidence, SupportedQuestion)
{
    // Question 1: "2x+4=10" 4, "a+b-5" 1; question 2: "12.5kg" and "x+y=5" 2 each; question 3:
    // "x+7-5" 1, "25%" 2; "3x=9.1" stands in 1 and 2 and never counts.
    const QuestionContentEvidence evidence({
        {QStringLiteral("1"), {QStringLiteral("Los op: 2x + 4 = 10"), QStringLiteral("en 3x=9,1\na+b-5")}},
        {QStringLiteral("2"), {QStringLiteral("Hij weegt 12,5 kg"), QStringLiteral("x+y=5"), QStringLiteral("3x=9,1")}},
        {QStringLiteral("3"), {QStringLiteral("x+7-5"), QStringLiteral("korting 25 %")}},
        {QStringLiteral("4"), {}},
    });
    // The lookup uses the normalised spelling with a point, although the reference texts write
    // 3x=9,1 with a comma.
    EXPECT_FALSE(evidence.unique().contains(QStringLiteral("3x=9.1")));
    struct Case {
        const char* what;
        // The texts are scored together: "12.5kg" and "x+y=5" come from separate entries and add
        // up to 4 for question 2.
        QList<QString> texts;
        // Empty when the evidence does not single out one question.
        std::optional<QString> question;
    };
    const Case cases[] = {
        {"4 and no runner-up", {"2x+4=10"}, QStringLiteral("1")},
        {"4 against 4", {"2x+4=10", "12.5kg", "x+y=5"}, std::nullopt},
        {"counted once", {"2x+4=10", "ook 2x + 4 = 10"}, QStringLiteral("1")},
        {"shared signatures never count", {"3x=9,1"}, std::nullopt},
        {"2 alone is too little", {"12,5kg", "x+7-5"}, std::nullopt},
        {"4 against 1 is enough", {"12.5kg", "x+y=5", "x+7-5"}, QStringLiteral("2")},
        {"5 against 3 is not", {"2x+4=10 en a+b-5", "x+7-5", "25%"}, std::nullopt},
        {"nothing", {}, std::nullopt},
        {"no formula", {"zie blad 2"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(evidence.supportedQuestion(c.texts), c.question);
    }
}
