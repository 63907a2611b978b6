// The info panel's content per step: the grade step's score, points and correction details, the
// assign and link steps' scan and progress rows, and the class results of analysis.
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/ProjectWindow/InfoPanelSnapshot.h"
#include "Zervikon/Results/ResultsSummary.h"
#include "tests/support/DefaultLocale.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace InfoPanelSnapshotTest {

// Finds a row by the section's id and the row's visible Dutch label, so a changed label fails here
// too. A missing row gives a text of its own, which can't be mistaken for an empty value or for
// the dash that the panel shows.
QString infoRowValue(const InfoPanelSnapshot& s, const QString& section, const QString& label)
{
    for (const InfoPanelSnapshot::Section& sec : s.sections)
        if (sec.id == section)
            for (const InfoPanelSnapshot::Row& r : sec.rows)
                if (r.label == label)
                    return r.value;
    return QStringLiteral("<none>");
}

// The pointer leads into the snapshot that was passed, so it is valid as long as that snapshot
// lives and isn't assigned again.
const InfoPanelSnapshot::Section* infoSectionOf(const InfoPanelSnapshot& s, const QString& id)
{
    for (const InfoPanelSnapshot::Section& sec : s.sections)
        if (sec.id == id)
            return &sec;
    return nullptr;
}

// Names the Dutch locale itself, so 7.5 becomes "7,5" whatever the default locale is.
QString infoOneDigit(double v) { return QLocale(QLocale::Dutch).toString(v, 'f', 1); }

} // namespace InfoPanelSnapshotTest

using namespace InfoPanelSnapshotTest;

TEST(InfoPanelSnapshot, GradeStepScoreDetailAndFinalGrades)
{
    // Numbers are Dutch on an English system too.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Five questions of 4 points give 20 in all, the total that the final grade uses further down.
    Project p = classProject({"Sem Bakker"}, {"1", "2", "3", "4", "5"});
    for (Question& q : p.questions)
        q.maxPoints = 4;
    Student& sem = p.students[0];
    sem.scores.insert("1", 4);
    sem.scores.insert("2", 2);
    // Question 3 gets no score but does count as assessed. That makes 4 + 2 + 0 = 6 points out of
    // 3 * 4 = 12.
    sem.notAttempted = QSet<QString>{"3"};
    sem.generalComment = QString("Netjes");

    // Without a student: only the heading.
    const InfoPanelSnapshot none = InfoPanelSnapshot::marking(p, nullptr, nullptr);
    EXPECT_EQ(none.title, "Zervikon");
    EXPECT_EQ(none.context, "Geen leerling");
    EXPECT_TRUE(none.sections.isEmpty());
    EXPECT_FALSE(none.studentComment);

    // Three of five assessed (not attempted counts, with 0 points).
    InfoPanelSnapshot s = InfoPanelSnapshot::marking(p, &sem, &p.questions[1]);
    EXPECT_EQ(s.context, "Sem Bakker \u00b7 " + p.questions[1].displayLabel());
    ASSERT_TRUE(s.studentComment);
    EXPECT_EQ(s.studentComment->text, "Netjes");
    EXPECT_EQ(s.studentComment->studentID, sem.id);
    ASSERT_EQ(s.sections.size(), 3);
    EXPECT_EQ(s.sections[0].id, "score");
    // The score section starts open and the one after it closed.
    EXPECT_TRUE(s.sections[0].expanded);
    EXPECT_FALSE(s.sections[1].expanded);
    EXPECT_EQ(infoRowValue(s, "score", "Beoordeelde punten"), "6/12");
    EXPECT_EQ(infoRowValue(s, "score", "Beoordeelde opgaven"), "3/5");
    // A provisional grade counts the assessed questions alone, so 6 out of 12. The expected value
    // comes from ResultsSummary, so this checks which numbers go in and not the formula itself.
    EXPECT_EQ(infoRowValue(s, "score", "Voorlopige score"),
              infoOneDigit(*ResultsSummary::provisionalGrade(6, 12, 0.5, ProvisionalGradeMethod::cito)));
    EXPECT_EQ(infoRowValue(s, "score", "Normering"), "Cito");
    // The comma shows that the panel doesn't follow the default locale, which is English here.
    EXPECT_EQ(infoRowValue(s, "score", "N-term"), "0,50");
    EXPECT_EQ(s.sections[0].detail, "Op basis van 3 van 5 opgaven.");
    // N marks a question that was not attempted, and a dash one that is not assessed yet; both
    // still show the maximum.
    EXPECT_EQ(infoRowValue(s, "pointsByQuestion", p.questions[2].displayLabel()), "N/4");
    EXPECT_EQ(infoRowValue(s, "pointsByQuestion", p.questions[3].displayLabel()), "\u2013/4");
    EXPECT_EQ(infoRowValue(s, "correctionDetails", "Niet gemaakt (N)"), "1");

    // Final grades: the grade counts all five maxima while the points show the assessed ones.
    p.gradesFinalized = true;
    p.provisionalGradeMethod = ProvisionalGradeMethod::standard;
    s = InfoPanelSnapshot::marking(p, &p.students[0], nullptr);
    // Without a question the context is just the pupil's name, with no separator.
    EXPECT_EQ(s.context, "Sem Bakker");
    EXPECT_EQ(infoRowValue(s, "score", "Beoordeelde punten"), "6/12");
    EXPECT_EQ(infoRowValue(s, "score", "Cijfer"),
              infoOneDigit(*ResultsSummary::provisionalGrade(6, 20, 0.5, ProvisionalGradeMethod::standard)));
    EXPECT_EQ(infoRowValue(s, "score", "Normering"), "Standaard");

    // Every question assessed: no detail; no questions at all: dashes and no detail.
    for (const QString n : {"3", "4", "5"})
        p.students[0].scores.insert(n, 1);
    // With 5 of 5 assessed there is nothing left to explain, so the detail is absent rather than
    // an empty text.
    EXPECT_FALSE(InfoPanelSnapshot::marking(p, &p.students[0], nullptr).sections[0].detail);
    // Without questions there is no maximum to divide by: points and score become dashes, but the
    // count of questions can still be shown as 0/0.
    Project bare = classProject({"Sem Bakker"}, {});
    s = InfoPanelSnapshot::marking(bare, &bare.students[0], nullptr);
    EXPECT_EQ(infoRowValue(s, "score", "Beoordeelde punten"), "\u2014");
    EXPECT_EQ(infoRowValue(s, "score", "Beoordeelde opgaven"), "0/0");
    EXPECT_EQ(infoRowValue(s, "score", "Voorlopige score"), "\u2014");
    EXPECT_FALSE(s.sections[0].detail);
}

TEST(InfoPanelSnapshot, AssignAndLinkStepsShowTheScanOrTheReference)
{
    Project p = classProject({"Sem Bakker"}, {"1"});
    p.scans.append(ScanFile(QUuid::createUuid(), "scans-a4.pdf", blankPages(QList<QSizeF>(4, a4Points))));
    // A reference into the project's list, which holds because no scan is added or removed after
    // this.
    const ScanFile& scan = p.scans[0];
    // Page indices start at 0, so index 2 of four pages is shown as 3/4.
    const PageRef page{scan.id, 2};
    PageAnalysis analysis;
    analysis.suggestedNames = QList<QString>{"Sem Bakker", "Sem Bakkers"};
    // Anchors are given in fractions of the page. The one for question 2 starts at 2, beyond the
    // edge at 1, so it lies off the page.
    analysis.proposedQuestionAnchors = QMap<QString, QRectF>{{"1", QRectF(0.1, 0.1, 0.2, 0.05)},
                                                             {"2", QRectF(2, 2, 0.1, 0.1)}};
    p.ocr.insert(page, analysis);

    // The flag chooses the step: true gives the title "Toewijzen" with an assignments section,
    // false gives "Koppelen" with a links section. The last pair is the progress, done and total,
    // and is shown as 1/3.
    InfoPanelSnapshot s = InfoPanelSnapshot::linking(p, &p.students[0], &scan, page, std::nullopt, true, {1, 3});
    EXPECT_EQ(s.title, "Toewijzen");
    EXPECT_EQ(s.context, "Sem Bakker");
    ASSERT_EQ(s.sections.size(), 2);
    EXPECT_EQ(s.sections[0].id, "scan");
    EXPECT_EQ(s.sections[1].id, "assignments");
    EXPECT_EQ(infoRowValue(s, "assignments", "Toegewezen sets"), "1/3");
    EXPECT_EQ(infoRowValue(s, "scan", "Bestand"), "scans-a4.pdf");
    EXPECT_EQ(infoRowValue(s, "scan", "Scanpagina\u2019s"), "4");
    EXPECT_EQ(infoRowValue(s, "scan", "Pagina"), "3/4");
    EXPECT_EQ(infoRowValue(s, "scan", "Naamsuggesties"), "2");
    // An anchor off the page no longer counts.
    EXPECT_EQ(infoRowValue(s, "scan", "Opgavesuggesties"), "1");
    // A question suppressed on this page no longer counts as a suggestion. Only question 1 was
    // left, so the count goes from 1 to 0.
    p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{page, {"1"}}};
    EXPECT_EQ(infoRowValue(InfoPanelSnapshot::linking(p, nullptr, &scan, page, std::nullopt, false, {0, 1}), "scan",
                       "Opgavesuggesties"),
              "0");

    s = InfoPanelSnapshot::linking(p, nullptr, nullptr, std::nullopt, std::nullopt, false, {2, 5});
    EXPECT_EQ(s.title, "Koppelen");
    EXPECT_EQ(s.context, "Geen leerling");
    EXPECT_FALSE(s.studentComment);
    // Without a scan its section is left out altogether, and just the progress remains.
    ASSERT_EQ(s.sections.size(), 1);
    EXPECT_EQ(infoRowValue(s, "links", "Gekoppelde opgaven"), "2/5");

    // A reference document shown: its page, and nothing of the student or scan.
    s = InfoPanelSnapshot::linking(p, &p.students[0], &scan, page, InfoPanelSnapshot::Reference{"Uitwerkingen", 1, 3},
                                   false, {2, 5});
    // The reference wins although a pupil, a scan and a page were passed as well.
    EXPECT_EQ(s.context, "Uitwerkingen");
    EXPECT_FALSE(s.studentComment);
    ASSERT_EQ(s.sections.size(), 2);
    // The reference's page index starts at 0 too: index 1 of 3 is page 2.
    EXPECT_EQ(infoRowValue(s, "reference", "Pagina"), "2/3");
    s = InfoPanelSnapshot::linking(p, nullptr, nullptr, std::nullopt, InfoPanelSnapshot::Reference{"Toets", 0, 0}, false,
                                   {0, 0});
    // A document with zero pages shows a dash and not 1/0.
    EXPECT_EQ(infoRowValue(s, "reference", "Pagina"), "\u2014");
}

TEST(InfoPanelSnapshot, AnalysisShowsProgressAndClassResults)
{
    Project p = classProject({"Sem Bakker", "Daan de Boer", "Eva Smit"}, {"1", "2"});
    for (Question& q : p.questions)
        q.maxPoints = 5;
    // Sem has 10 of 10 points and Daan 5 of 10. Eva has one of two questions graded, so she counts
    // in the progress but not in the averages.
    p.students[0].scores = {{"1", 5}, {"2", 5}};
    p.students[1].scores = {{"1", 2}, {"2", 3}};
    p.students[2].scores = {{"1", 1}};

    // The caller passes the progress: 2 + 2 + 1 = 5 scores out of 3 pupils * 2 questions = 6.
    InfoPanelSnapshot s = InfoPanelSnapshot::analysis(p, 5, 6);
    EXPECT_EQ(s.title, "Analyseren");
    EXPECT_FALSE(s.context);
    ASSERT_EQ(s.sections.size(), 2);
    EXPECT_EQ(infoRowValue(s, "progress", "Beoordeelde opgaven"), "5/6");
    EXPECT_EQ(infoRowValue(s, "results", "Volledig nagekeken"), "2/3");
    // (10 + 5) / 2 = 7.5, over the two fully graded pupils. Eva's single point would pull it down
    // to 16 / 3.
    EXPECT_EQ(infoRowValue(s, "results", "Gemiddelde punten"), infoOneDigit(7.5));
    // The mean of the two grades, each computed on its own, and not the grade of the mean points.
    const double mean = (*ResultsSummary::provisionalGrade(10, 10, 0.5, ProvisionalGradeMethod::cito) +
                         *ResultsSummary::provisionalGrade(5, 10, 0.5, ProvisionalGradeMethod::cito)) /
                        2;
    EXPECT_EQ(infoRowValue(s, "results", "Gemiddeld voorlopig cijfer"), infoOneDigit(mean));
    ASSERT_TRUE(infoSectionOf(s, "results"));

    // Nobody graded: dashes.
    for (Student& st : p.students)
        st.scores.clear();
    s = InfoPanelSnapshot::analysis(p, 0, 6);
    // The class size still shows when nobody is graded. The averages have nobody to divide by, so
    // they become dashes and not 0, which would read as a real result.
    EXPECT_EQ(infoRowValue(s, "results", "Volledig nagekeken"), "0/3");
    EXPECT_EQ(infoRowValue(s, "results", "Gemiddeld voorlopig cijfer"), "\u2014");
    EXPECT_EQ(infoRowValue(s, "results", "Gemiddelde punten"), "\u2014");
}
