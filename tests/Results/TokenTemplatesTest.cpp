/*
 * Checks the rendering of {{id}} markers, the catalogues of known ids, the values computed for
 * them, and the class summary text built from a template. Most report-based cases use a
 * ResultsReport filled in by hand, so each expected string depends on numbers visible in the test.
 * SummaryValuesOfProject instead starts from a Project with scores and goes through the
 * calculation. An en dash stands for a value that is missing, while an empty string is a value of
 * its own. The tests share constants and builder functions but no changing state, so their order
 * does not matter.
 */
#include "Zervikon/Model/Project.h"
#include "Zervikon/Results/ResultsClassSummary.h"
#include "Zervikon/Results/TokenTemplates.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zv;

namespace TokenTemplatesTest {

const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
const QLocale english(QLocale::English, QLocale::UnitedKingdom);

// Without points the student counts as not completely graded. The default maximum of 40 equals the
// 30 + 10 of the two questions in reportOf, so the report stays consistent.
ResultsStudentResult result(std::optional<qint64> points, qint64 maximum = 40)
{
    ResultsStudentResult r;
    r.name = QStringLiteral("x");
    r.earnedPoints = points;
    r.maxPoints = maximum;
    return r;
}

// The average is set by hand and not derived from the points. Points 31 and 12 would average 21.5,
// so an expected "20,50" shows that the report's own field is used.
ResultsReport reportOf(QList<std::optional<qint64>> points, std::optional<double> average = 20.5)
{
    ResultsReport r;
    for (const auto& p : points)
        r.students.append(result(p));
    ResultsQuestionResult q1, q2;
    q1.maxPoints = 30;
    q2.maxPoints = 10;
    r.questions = {q1, q2};
    r.averagePoints = average;
    return r;
}

} // namespace TokenTemplatesTest

using namespace TokenTemplatesTest;

TEST(TokenTemplates, RenderTable)
{
    // An id with an empty value differs from an absent id: {{empty}} renders as nothing, {{grade}}
    // as an en dash.
    const TokenValues values{{"class", "4B"}, {"score", "12"}, {"empty", ""}};
    struct Case {
        const char* text;
        const char* expected;
    };
    // An id is a letter followed by letters or digits. Spaces, a leading digit, an underscore or a
    // hyphen leave the text untouched, whereas a well-formed but unknown id such as {{Class}}
    // becomes a dash, as ids are case-sensitive. With three braces the inner pair forms the
    // marker, so one brace remains on each side.
    const Case cases[] = {
        {"{{class}} | {{score}}", "4B | 12"},
        {"{{class}} | {{grade}}", "4B | \u2013"},
        {"{{class}}{{class}}", "4B4B"},
        {"{{ class }} {{1a}} {class} {{cl_ass}} {{a-b}} {{{class}}}", "{{ class }} {{1a}} {class} {{cl_ass}} {{a-b}} {4B}"},
        {"{{Class}}", "\u2013"},
        {"", ""},
        {"no markers\n  at all  ", "no markers\n  at all  "},
        {"[{{empty}}] | [{{empty}}]", "[] | []"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenTemplates::render(QString::fromUtf8(c.text), values), QString::fromUtf8(c.expected)) << c.text;
    EXPECT_EQ(TokenTemplates::render("{{a}} {{b}}", {}), QString::fromUtf8("\u2013 \u2013"));
}

TEST(TokenTemplates, ValuesAreInsertedAsPlainText)
{
    // A value that looks like a marker or markup is copied as it is and never rendered again.
    const TokenValues values{{"class", "{{score}}"}, {"score", "<b>12</b> & \"x\""}};
    EXPECT_EQ(TokenTemplates::render("{{class}} {{score}}", values), QStringLiteral("{{score}} <b>12</b> & \"x\""));
}

TEST(TokenTemplates, MarkersInUtf16Positions)
{
    // Positions count UTF-16 units, as QString does. The emoji takes two units (4 and 5), so
    // {{class}} starts at 7; counting code points would give 6 and UTF-8 bytes 10. Nine units and
    // the "!" at 16 put the second marker at 17.
    const QList<TokenTemplates::Marker> markers = TokenTemplates::markers(QString::fromUtf8("Zo\u00eb \U0001F600 {{class}}!{{x1}}"));
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0], (TokenTemplates::Marker{7, 9, "class"}));
    EXPECT_EQ(markers[1], (TokenTemplates::Marker{17, 6, "x1"}));
}

TEST(TokenTemplates, DefaultsByLanguage)
{
    EXPECT_TRUE(TokenTemplates::defaultSummary(QLocale(QLocale::English, QLocale::UnitedStates)).startsWith("{{class}}: average"));
    EXPECT_TRUE(TokenTemplates::defaultSummary(english).contains("({{norm}}), average"));
    // Dutch is also the fallback: German and the C locale get the same text.
    for (const QLocale& l : {dutch, QLocale(QLocale::German, QLocale::Germany), QLocale::c()})
        EXPECT_TRUE(TokenTemplates::defaultSummary(l).contains("({{norm}}) gemiddeld {{averageGrade}} ({{gradeRange}}) met"))
            << qPrintable(l.name());
    EXPECT_EQ(TokenTemplates::defaultFooter(),
              "{{student}} | {{class}} | {{pageLabel}} | {{scoreLabel}} | {{gradeLabel}} | N={{nTerm}} ({{norm}}) | {{reference}}");
}

TEST(TokenTemplates, Catalogues)
{
    // The values fill the example column of a fixed list. The unknown id "other" adds no row, and
    // "student", which has no value here, shows the dash.
    const QList<TemplateToken> footer = TokenTemplates::footerTokens({{"class", "4B"}, {"other", "x"}});
    ASSERT_EQ(footer.size(), 11);
    EXPECT_EQ(footer[0], (TemplateToken{"student", "Leerling", "\u2013"}));
    EXPECT_EQ(footer[1], (TemplateToken{"class", "Klas", "4B"}));
    EXPECT_EQ(footer[10].id, "reference");
    const QList<TemplateToken> summary = TokenTemplates::summaryTokens({});
    ASSERT_EQ(summary.size(), 13);
    EXPECT_EQ(summary[10], (TemplateToken{"fourThreshold", "Grens 4,0", "\u2013"}));
    EXPECT_EQ(summary[12].id, "students");
}

TEST(TokenTemplates, SummaryValues)
{
    // Three students, two grades: the third cannot count; the second has no points.
    const ResultsReport report = reportOf({31, std::nullopt, 12});
    // Grades belong to students by index. Only index 0 has both points and a grade, so one student
    // is assessed out of three.
    TokenValues v = TokenTemplates::summaryValues("4B", report, {5.449, 5.45}, 0.5, ProvisionalGradeMethod::cito, dutch);
    EXPECT_EQ(v["class"], "4B");
    EXPECT_EQ(v["averagePoints"], "20,50");
    EXPECT_EQ(v["maximumPoints"], "40");
    EXPECT_EQ(v["pointsRange"], QString::fromUtf8("12\u201331"));
    EXPECT_EQ(v["nTerm"], "0,5");
    EXPECT_EQ(v["norm"], "Cito-norm");
    EXPECT_EQ(v["averageGrade"], "5,4");
    EXPECT_EQ(v["gradeRange"], QString::fromUtf8("5,4\u20135,4")) << "5.449 rounds down, 5.45 does not count (no points)";
    EXPECT_EQ(v["insufficient"], "1/1");
    EXPECT_EQ(v["assessed"], "1");
    EXPECT_EQ(v["students"], "3");
    EXPECT_EQ(v["fourThreshold"], "4,0");
    EXPECT_EQ(v.size(), 13);

    // With points for both students, 5.45 counts and rounds to 5.5, which is sufficient. Comparing
    // the unrounded grade with 5.5 would give 2/2.
    v = TokenTemplates::summaryValues("4B", reportOf({31, 20}), {5.449, 5.45}, 1.0, ProvisionalGradeMethod::standard, dutch);
    EXPECT_EQ(v["insufficient"], "1/2");
    EXPECT_EQ(v["nTerm"], "1");
    EXPECT_EQ(v["norm"], "Standaard-norm");
    // The count below four uses the unrounded grade, unlike the insufficient count: 3.99 is
    // included although it prints as 4.0, and 4.0 itself is not.
    v = TokenTemplates::summaryValues("4B", reportOf({31, 20}), {3.99, 4.0}, 1.37, ProvisionalGradeMethod::standard, english);
    EXPECT_EQ(v["belowFour"], "1");
    EXPECT_EQ(v["nTerm"], "1.37");
    EXPECT_EQ(v["norm"], "Standard norm");

    // An infinite N-term is shown as missing, never as text. Counts have no missing state and stay
    // at 0.
    v = TokenTemplates::summaryValues("4B", reportOf({}, std::nullopt), {}, std::numeric_limits<double>::infinity(),
                                      ProvisionalGradeMethod::cito, dutch);
    for (const char* key : {"averagePoints", "pointsRange", "nTerm", "averageGrade", "gradeRange"})
        EXPECT_EQ(v[key], "\u2013") << key;
    EXPECT_EQ(v["insufficient"], "0/0");
    EXPECT_EQ(v["belowFour"], "0");
    EXPECT_EQ(v["assessed"], "0");
}

TEST(TokenTemplates, SummaryValuesOfProject)
{
    EXPECT_TRUE(TokenTemplates::summaryValues(nullptr, dutch).isEmpty());
    Project p = test::classProject({"Anouk", "Bram"}, {"1", "2"}); // maxima 2 and 3
    // The totals are 5 and 2 out of 5, so the average is 3.5 points.
    p.students[0].scores = {{"1", 2}, {"2", 3}};
    p.students[1].scores = {{"1", 1}, {"2", 1}};
    TokenValues v = TokenTemplates::summaryValues(&p, dutch);
    EXPECT_EQ(v["class"], "Klas");
    EXPECT_EQ(v["averagePoints"], "3,50");
    EXPECT_EQ(v["nTerm"], "0,5");
    EXPECT_EQ(v["averageGrade"], "\u2013") << "an unset N-term reaches the calculation as absent";
    p.provisionalNorm = 1.0;
    p.className = QString();
    v = TokenTemplates::summaryValues(&p, dutch);
    EXPECT_EQ(v["class"], "") << "an empty class name stays empty";
    // At N = 1 the grades are 9 * 5/5 + 1 = 10 and 9 * 2/5 + 1 = 4.6, which average 7.3.
    EXPECT_EQ(v["averageGrade"], "7,3");
    // Nine points exceed the question's maximum of 3, which makes the whole calculation fail.
    p.students[1].scores["2"] = 9;
    v = TokenTemplates::summaryValues(&p, dutch);
    EXPECT_EQ(v, (TokenValues{{"class", ""}})) << "a failed calculation leaves the class only";
}

TEST(ResultsClassSummary, TemplateChoice)
{
    const ResultsReport report = reportOf({31, 12});
    const auto text = [&](QList<std::optional<double>> grades, std::optional<QString> stored, const QLocale& locale) {
        return ResultsClassSummary::text("4B", report, grades, 1.0, locale, ProvisionalGradeMethod::cito, stored);
    };
    // Without any grade the default summary is a shorter, points-only text, so no dashes appear in
    // it.
    EXPECT_EQ(text({std::nullopt, std::nullopt}, std::nullopt, dutch), QString::fromUtf8("4B: gemiddeld 20,50 punten (12\u201331)"));
    EXPECT_EQ(text({std::nullopt, std::nullopt}, std::nullopt, english), QString::fromUtf8("4B: average 20.50 points (12\u201331)"));
    // The grade 4.0 is insufficient but not below four, hence 1/2 and 0.
    EXPECT_EQ(text({7.0, 4.0}, std::nullopt, dutch),
              QString::fromUtf8("4B: gemiddeld 20,50 punten (12\u201331) met N=1 (Cito-norm) gemiddeld 5,5 (4,0\u20137,0) met "
                                "1/2 onvoldoende (0 onder de 4,0)"));
    // Absent and empty differ here: std::nullopt selects the default template, a stored blank one
    // switches the summary off.
    EXPECT_EQ(text({7.0, 4.0}, QString(), dutch), std::nullopt) << "a stored empty template yields no summary";
    EXPECT_EQ(text({7.0, 4.0}, QString(" \n "), dutch), std::nullopt);
    EXPECT_EQ(text({7.0, 4.0}, QString(" {{nope}} "), dutch), QString::fromUtf8(" \u2013 ")) << "kept as rendered";
    EXPECT_EQ(ResultsClassSummary::text("4B", reportOf({std::nullopt}, std::nullopt), {}, 1.0, dutch,
                                        ProvisionalGradeMethod::cito, QString("{{class}}")),
              std::nullopt)
        << "no completely graded student: no summary, even with a stored template";
}
