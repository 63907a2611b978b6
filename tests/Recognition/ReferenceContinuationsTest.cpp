/*
 * Checks how a question that runs past the foot of a page gets further sections on the pages after
 * it. Small PDFs are drawn line by line, with positions as fractions of the page, and go as bytes
 * to ReferenceContinuations::locations. The result holds a list of sections per question label,
 * and where the question has a primary location that one comes first. The last test compares the
 * page of each section with a truth file for two class documents.
 */
#include "Zervikon/Recognition/ReferenceContinuations.h"

#include "Zervikon/Recognition/ReferenceLocations.h"
#include "tests/support/ReferencePdfs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zv;
using test::ReferenceLine;

namespace {

// Running text from `from` down to `to`, one line every 0.03.
QList<ReferenceLine> runningLines(double from, double to, const QString& text = QStringLiteral("Bereken de lengte."))
{
    QList<ReferenceLine> lines;
    // The 1e-9 keeps the last line when the repeated additions of 0.03 end a rounding error above
    // `to`. From 0.13 to 0.25 this gives five lines; from 0.13 to 0.5 the last one stands at 0.49,
    // as 0.52 is past the limit.
    for (double y = from; y <= to + 1e-9; y += 0.03)
        lines.append({text, 0.12, y});
    return lines;
}

// Page 1: question 1 at the top, question 2 from halfway down to the foot of the page; page 2
// begins with `top`, then question 3.
QByteArray twoPages(const QList<ReferenceLine>& top)
{
    // The same text at the same height on both pages makes this a repeated running header, which a
    // continuation on page 2 has to start below.
    const QString header = QStringLiteral("Toets hoofdstuk 5");
    QList<ReferenceLine> first{{header, 0.1, 0.03}, {"Opgave 1", 0.1, 0.1}};
    first += runningLines(0.13, 0.25);
    first.append({"Opgave 2", 0.1, 0.5});
    first += runningLines(0.53, 0.9);
    first.append({"1", 0.5, 0.97}); // the page number
    QList<ReferenceLine> second{{header, 0.1, 0.03}};
    second += top;
    // This heading closes the space that `top` fills, so the lines passed in have to stay between
    // the header at 0.03 and 0.4.
    second.append({"Opgave 3", 0.1, 0.4});
    second += runningLines(0.43, 0.5);
    return test::referencePdf({first, second});
}

} // namespace

TEST(ReferenceContinuations, RunningTextOnTheNextPageContinuesTheLastQuestion)
{
    const QList<Question> questions = test::numberedQuestions({"1", "2", "3"});
    const QByteArray pdf = twoPages(runningLines(0.08, 0.2, "Gebruik de stelling."));
    const auto sections = ReferenceContinuations::locations(pdf, questions);
    // An ASSERT, because at(1) needs the second entry: index 0 is the place on page 1, index 1 the
    // continuation.
    ASSERT_EQ(sections.value("2").size(), 2);
    const ReferenceLocation next = sections.value("2").at(1);
    EXPECT_EQ(next.pageIndex, 1);
    // Below the repeated running header, down to just above "Opgave 3".
    EXPECT_GT(next.bounds.top(), 0.035);
    // The continuing lines run from 0.08 to 0.2 and the next heading stands at 0.4, so the section
    // starts above the first line, reaches past the last one and ends before the heading.
    EXPECT_LT(next.bounds.top(), 0.08);
    EXPECT_LT(next.bounds.bottom(), 0.39);
    EXPECT_GT(next.bounds.bottom(), 0.2);
    EXPECT_EQ(sections.value("1").size(), 1) << "question 1 ends high on its page";
    EXPECT_EQ(sections.value("3").size(), 1) << "a primary location on the last page";

    // The primary locations passed in are used as they are.
    const auto primary = Recognition::referenceLocations(pdf, questions);
    EXPECT_EQ(ReferenceContinuations::locations(pdf, questions, primary), sections);
    EXPECT_EQ(sections.value("2").first(), primary.value("2"));
}

TEST(ReferenceContinuations, WhereASequenceStops)
{
    // In both cases the question keeps its primary location, so the expected size is 1 and not 0.
    const QList<Question> questions = test::numberedQuestions({"1", "2", "3"});
    // The next page opens with another question's heading.
    EXPECT_EQ(ReferenceContinuations::locations(twoPages({}), questions).value("2").size(), 1);

    // A question whose region stops well above the foot of its page is not continued.
    QList<ReferenceLine> first{{"Opgave 1", 0.1, 0.1}};
    // The text ends at 0.49 while page 2 holds nothing but running text, so only the height at
    // which the region ends can prevent a continuation.
    first += runningLines(0.13, 0.5);
    const QByteArray high = test::referencePdf({first, runningLines(0.05, 0.3)});
    EXPECT_EQ(ReferenceContinuations::locations(high, test::numberedQuestions({"1"})).value("1").size(), 1);
}

TEST(ReferenceContinuations, FooterZoneAndRepeatedHeadings)
{
    // "Pagina 1 van 3" at 0.9 lowers the footer top: the lines below it are no part of the page.
    QList<ReferenceLine> first{{"Opgave 1", 0.1, 0.1}};
    first += runningLines(0.13, 0.85);
    first.append({"Pagina 1 van 3", 0.45, 0.92});
    first.append({"Bereken de lengte.", 0.12, 0.95});
    QList<ReferenceLine> second = runningLines(0.06, 0.3, "Gebruik de stelling.");
    second.append({"Opgave 2", 0.1, 0.5});
    const QByteArray pdf = test::referencePdf({first, second});
    const auto sections = ReferenceContinuations::locations(pdf, test::numberedQuestions({"1", "2"}));
    ASSERT_EQ(sections.value("1").size(), 2);
    EXPECT_EQ(sections.value("1").at(1).pageIndex, 1);
    // Page 2 has no running header and its first line stands at 0.06, so the section begins
    // between 0.02 and 0.05.
    EXPECT_NEAR(sections.value("1").at(1).bounds.top(), 0.035, 0.015);

    // A question without its own first place, whose heading stands on two pages in a row.
    QList<ReferenceLine> a{{"Opgave 5", 0.1, 0.1}};
    a += runningLines(0.13, 0.9);
    // The suffix does not make this another label: both headings read as 5, on consecutive pages.
    QList<ReferenceLine> b{{"Opgave 5 (vervolg)", 0.1, 0.06}};
    b += runningLines(0.09, 0.3);
    const QByteArray repeated = test::referencePdf({a, b});
    const QList<Question> five = test::numberedQuestions({"5"});
    EXPECT_FALSE(Recognition::referenceLocations(repeated, five).contains("5")) << "no first place";
    const auto following = ReferenceContinuations::locations(repeated, five);
    ASSERT_EQ(following.value("5").size(), 2) << "the repeated headings tie the pages together";
    EXPECT_EQ(following["5"][1].pageIndex, 1);

    // Two headings on one page give no pair of pages to tie together. The empty map stands for "no
    // primary locations", so the headings alone decide.
    const QByteArray samePage = test::referencePdf({{{"Opgave 5", 0.1, 0.1}, {"Opgave 5", 0.1, 0.5}}});
    EXPECT_FALSE(ReferenceContinuations::locations(samePage, five, QMap<QString, ReferenceLocation>()).contains("5"));

    // Without questions, or with bytes that are no PDF, the result is empty and no error is
    // raised.
    EXPECT_TRUE(ReferenceContinuations::locations(pdf, {}).isEmpty());
    EXPECT_TRUE(ReferenceContinuations::locations("geen pdf", five).isEmpty());
}

TEST(ReferenceContinuations, ClassDocumentsAsInTheTruth)
{
    QFile truthFile(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    ASSERT_TRUE(truthFile.open(QIODevice::ReadOnly));
    const QJsonObject truth = QJsonDocument::fromJson(truthFile.readAll()).object();
    QStringList labels;
    for (const QJsonValue& q : truth.value("test").toObject().value("questions").toArray())
        labels.append(q.toObject().value("label").toString());
    const QList<Question> questions = test::numberedQuestions(labels);
    for (const QString name : {"toets.pdf", "uitwerkingen.pdf"}) {
        QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto sections = ReferenceContinuations::locations(file.readAll(), questions);
        const QJsonObject regions =
            truth.value("documents").toObject().value(name).toObject().value("question_regions").toObject();
        // The labels come from the truth; one that is absent from the result reads as an empty
        // list and fails on the size.
        for (auto it = regions.constBegin(); it != regions.constEnd(); ++it) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(name, it.key()).toStdString());
            const QJsonArray pages = it.value().toArray();
            // Sizes are compared before the pages, because the loop below indexes the sections
            // with positions taken from the truth.
            ASSERT_EQ(sections.value(it.key()).size(), pages.size());
            for (qsizetype i = 0; i < pages.size(); ++i)
                EXPECT_EQ(sections[it.key()][i].pageIndex, pages[i].toObject().value("page").toInt());
        }
    }
}
