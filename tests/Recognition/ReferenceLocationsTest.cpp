/*
 * Checks how question headings on a page become one location per question. The first tests feed
 * hand-made text boxes to the internal steps: scanLines reads headings, part markers and the
 * footer, orderedHeadings turns them into a sorted list, headingRegions cuts the page into
 * regions, and chooseLocations picks a place per question from the FoundLocations. The later tests
 * run the whole path through Recognition::referenceLocations, on drawn PDFs and on class documents
 * with a truth file. Positions and sizes are fractions of the page, with y growing downwards.
 */
#include "Zervikon/Recognition/ReferenceLocations.h"
#include "Zervikon/Recognition/ReferenceLocations_p.h"

#include "tests/support/ReferencePdfs.h"
#include "tests/support/ClassProject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::Recognition::Internal;

namespace {

// The default height matters to the tests on bare part letters, where the distance kept above a
// heading depends on its height.
PDFTextBox headingLine(const QString& text, double x, double y, double height = 0.015, double width = 0.2)
{
    return PDFTextBox{text, 1, QRectF(x, y, width, height)};
}

// Keeps the order of the headings, so comparing the result checks their sequence as well as their
// labels.
QStringList labelsOf(const QList<ReferenceHeading>& headings)
{
    QStringList labels;
    for (const auto& h : headings)
        labels.append(h.label);
    return labels;
}

// A page of recognised lines through every step but the ink.
QList<ReferenceHeading> linesHeadings(const QList<PDFTextBox>& lines, const QStringList& numbers)
{
    // The question numbers take part in both steps: they decide which bare numbers count as
    // headings while scanning, and which part letters are promoted while ordering.
    const ReferenceLabels labels = ReferenceLabels::of(test::numberedQuestions(numbers));
    return orderedHeadings(scanLines(lines, labels), labels);
}

QJsonObject classTruth()
{
    // An unreadable file gives an empty object, which the tests refuse with an ASSERT before they
    // look anything up in it.
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}


QRectF truthRect(const QJsonValue& value)
{
    // The four numbers are x, y, width and height, not two corners.
    const QJsonArray r = value.toArray();
    return QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
}

QStringList truthLabels(const QJsonObject& truth)
{
    QStringList labels;
    for (const QJsonValue& q : truth.value("test").toObject().value("questions").toArray())
        labels.append(q.toObject().value("label").toString());
    return labels;
}

} // namespace

TEST(ReferenceHeadings, PatternsReadHeadingsNumbersPartsAndFooters)
{
    // One line of text per case, always at the same place, so only the wording and the known
    // question numbers decide what is found.
    struct Case {
        QString text;
        QStringList numbers;
        QStringList labels; // headings found on the line
    };
    // A line with a word such as "Opgave" in front gives a label even when no question has it. A
    // line that opens with just a number needs a matching question: "4. Bereken" counts for
    // question 4 and not for 5. "3.1 Bereken" gives nothing even when both 3 and 3.1 exist, so a
    // dot followed by a digit does not end a heading number. Letters come out in lower case, and
    // points such as "2p" or "(4p)" are left out of the label.
    const QList<Case> cases = {
        {"2p Opgave 3a", {"1"}, {"3a"}},
        {"OPGAVE 3A", {"1"}, {"3a"}},
        {"Opgave 12 (4p)", {"1"}, {"12"}}, // taken without a question 12
        {"3 p Vraag 5: bereken", {"5"}, {"5"}},
        {"Exercise 2b", {"2b"}, {"2b"}},
        {"4. Bereken", {"4"}, {"4"}},
        {"4. Bereken", {"5"}, {}},
        {"3.1 Bereken", {"3", "3.1"}, {}},
        {"3. Gegeven", {"3a", "3b"}, {"3"}}, // opens the parts of 3
        {"3a (2p) Bereken", {"3a"}, {"3a"}},
        {"3a (2p) Bereken", {"3b"}, {}},
        {"12b", {"12b"}, {"12b"}},
        {"Opgave 99999999999999999999999", {"1"}, {"99999999999999999999999"}}, // a label, never a number
    };
    for (const Case& c : cases) {
        const auto headings = linesHeadings({headingLine(c.text, 0.1, 0.3)}, c.numbers);
        EXPECT_EQ(labelsOf(headings), c.labels) << c.text.toStdString();
    }

    // Part questions have to exist here, since a marker is a letter that may open one of them.
    const ReferenceLabels labels = ReferenceLabels::of(test::numberedQuestions({"3a", "3b"}));
    struct MarkerCase {
        QString text;
        double x;
        bool marker;
    };
    // A letter counts when it opens the line, also in brackets or after the points. Followed by
    // "=" or "≤" it is a formula, and as the start of "ab" it is part of a word. "b Teken" fails
    // on its position alone: the same opening at x 0.1 becomes part b in the test on bare letters.
    for (const MarkerCase& m : QList<MarkerCase>{{"a) Bereken", 0.1, true},
                                                {"(a) Bereken", 0.1, true},
                                                {"2p a. Bereken", 0.1, true},
                                                {"a = 5", 0.1, false},
                                                {"a ≤ 5", 0.1, false},
                                                {"b Teken", 0.56, false},
                                                {"ab", 0.1, false}}) {
        const HeadingScan scan = scanLines({headingLine(m.text, m.x, 0.4)}, labels);
        EXPECT_EQ(scan.markers.size(), m.marker ? 1 : 0) << m.text.toStdString();
    }

    // footerY is the top of the line with the page count, and 1, the foot of the page, when none
    // is recognised. The same text counts at 0.95 and not at 0.80, so a fraction higher up in the
    // text does not cut the page short.
    EXPECT_DOUBLE_EQ(scanLines({headingLine("2/4 vervolg", 0.4, 0.95)}, labels).footerY, 0.95);
    EXPECT_DOUBLE_EQ(scanLines({headingLine("Pagina 3 / 8 einde", 0.4, 0.9)}, labels).footerY, 0.9);
    EXPECT_DOUBLE_EQ(scanLines({headingLine("2/4 vervolg", 0.4, 0.80)}, labels).footerY, 1);
    EXPECT_DOUBLE_EQ(scanLines({headingLine("pagina 2 van 4", 0.4, 0.95)}, labels).footerY, 1);
}

TEST(ReferenceHeadings, RegionsRunToTheNextHeadingOrTheFooterShrunkToTheInk)
{
    // Each heading holds its label, the number it belongs to, its bounds and whether it is a bare
    // part letter. The null ink passed below switches the shrinking off, so the plain bands can be
    // checked first.
    const QList<ReferenceHeading> headings = {{"1", "1", QRectF(0.1, 0.10, 0.1, 0.02), false},
                                              {"2", "2", QRectF(0.1, 0.50, 0.1, 0.02), false}};
    const QList<QRectF> bands = headingRegions(headings, 1, nullptr);
    ASSERT_EQ(bands.size(), 2);
    EXPECT_DOUBLE_EQ(bands[0].top(), 0.094);
    // A region starts 0.006 above its heading and ends 0.002 before the next region starts: 0.5 -
    // 0.006 = 0.494, less 0.002 is 0.492. The last region ends 0.002 above the footer, so at 0.998
    // for a footer of 1 and at 0.948 for 0.95.
    EXPECT_DOUBLE_EQ(bands[0].bottom(), 0.5 - 0.006 - 0.002);
    EXPECT_DOUBLE_EQ(bands[0].left(), 0);
    EXPECT_DOUBLE_EQ(bands[0].width(), 1);
    EXPECT_DOUBLE_EQ(bands[1].bottom(), 0.998);
    EXPECT_DOUBLE_EQ(headingRegions(headings, 0.95, nullptr)[1].bottom(), 0.948);

    // Ink: a 100 × 100 page with a dark block at columns 30…59, rows 20…29 and one at row 70.
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (int y = 20; y < 30; ++y)
        for (int x = 30; x < 60; ++x)
            page.setPixel(x, y, qRgb(223, 223, 223)); // the lightest dark grey
    page.setPixel(40, 70, qRgb(224, 224, 224));       // light enough to be paper
    const auto ink = ReferenceInk::of(page);
    ASSERT_TRUE(ink);
    // A row of the ink may be padded, so its length in bytes can exceed the width of 100 pixels,
    // and pixels have to be addressed through this value.
    EXPECT_GE(ink->bytesPerRow, 100);
    // The dark block covers x 0.3 to 0.6 and y 0.2 to 0.3, the first heading x 0.1 to 0.2 from y
    // 0.1. Joined, they run from (0.1, 0.1) to (0.6, 0.3). Without the join the region would lose
    // its own heading wherever the image shows no ink there.
    const QList<QRectF> tight = headingRegions(headings, 1, &*ink);
    EXPECT_DOUBLE_EQ(tight[0].left(), 0.1) << "joined with the heading";
    EXPECT_DOUBLE_EQ(tight[0].top(), 0.1);
    EXPECT_DOUBLE_EQ(tight[0].right(), 0.6);
    EXPECT_DOUBLE_EQ(tight[0].bottom(), 0.3);
    EXPECT_EQ(tight[1], bands[1]) << "no ink below the second heading: the band stays";

    // A heading on the same line as another is passed over as the next one.
    const QList<ReferenceHeading> sameLine = {{"1", "1", QRectF(0.1, 0.10, 0.1, 0.02), false},
                                              {"7", "7", QRectF(0.5, 0.101, 0.1, 0.02), false}};
    // Taken as the next heading, 7 would end this region at 0.101 - 0.006 - 0.002 = 0.093, above
    // its own top of 0.094, and leave it with a negative height.
    EXPECT_DOUBLE_EQ(headingRegions(sameLine, 1, nullptr)[0].bottom(), 0.998);
}

TEST(ReferenceHeadings, BarePartLettersUnderAHeadingBecomeHeadings)
{
    const QStringList numbers = {"3", "3a", "3b"};
    const PDFTextBox heading = headingLine("Opgave 3", 0.1, 0.2, 0.02);
    const auto headings = linesHeadings({heading, headingLine("a Bereken x.", 0.1, 0.25, 0.02),
                                         headingLine("b Teken de grafiek.", 0.1, 0.35, 0.02)},
                                        numbers);
    EXPECT_EQ(labelsOf(headings), (QStringList{"3", "3a", "3b"}));
    // The flag is what gives such a heading its own distance above the letter in headingRegions.
    EXPECT_TRUE(headings[1].isBarePart);
    // A bare part's region starts min(0.55 × its height, 0.012) above it.
    const QList<QRectF> regions = headingRegions(headings, 1, nullptr);
    // With a height of 0.02 the product 0.011 is the smaller of the two, so region a starts at
    // 0.239 and the region of 3 ends at 0.237.
    EXPECT_NEAR(regions[1].top(), 0.25 - 0.011, 1e-12);
    EXPECT_NEAR(regions[0].bottom(), 0.25 - 0.011 - 0.002, 1e-12);

    struct Case {
        QString name;
        QList<PDFTextBox> letters;
        QStringList labels;
        std::optional<double> aLeft; // the min x of part a when found
    };
    // Letters are grouped in columns by their x. A b that is 0.06 to the right of a falls outside
    // the column, while a whole column 0.054 to the right of the heading is still accepted. The
    // column with the most different letters wins: a and b at 0.14 and 0.141 beat the single a at
    // 0.1. On a tie the left one wins, even when its letter stands lower on the page.
    const QList<Case> cases = {
        {"too far right", {headingLine("a", 0.1, 0.25), headingLine("b", 0.16, 0.35)}, {"3", "3a"}, 0.1},
        {"within reach", {headingLine("a", 0.154, 0.25), headingLine("b", 0.154, 0.35)}, {"3", "3a", "3b"}, 0.154},
        {"more letters win",
         {headingLine("a", 0.1, 0.25), headingLine("a", 0.14, 0.27), headingLine("b", 0.141, 0.35)},
         {"3", "3a", "3b"},
         0.14},
        {"equal columns: the left one",
         {headingLine("a", 0.14, 0.25), headingLine("a", 0.1, 0.27)},
         {"3", "3a"},
         0.1},
        {"below the footer", {headingLine("a", 0.1, 0.25), headingLine("b", 0.1, 0.97)}, {"3", "3a"}, 0.1},
    };
    for (const Case& c : cases) {
        QList<PDFTextBox> lines{heading};
        lines += c.letters;
        // Every case gets a footer at 0.95; only the last case has a letter below it, at 0.97,
        // which is therefore dropped.
        lines.append(headingLine("3/4 vervolg", 0.4, 0.95));
        const auto found = linesHeadings(lines, numbers);
        EXPECT_EQ(labelsOf(found), c.labels) << c.name.toStdString();
        // When part a is absent the comparison of labels has already failed, and the check on
        // cend() keeps the iterator from being dereferenced.
        const auto a = std::find_if(found.cbegin(), found.cend(), [](const auto& h) { return h.label == "3a"; });
        if (a != found.cend() && c.aLeft) {
            EXPECT_DOUBLE_EQ(a->bounds.left(), *c.aLeft) << c.name.toStdString();
        }
    }
    // Without part questions nothing is made of letters.
    EXPECT_EQ(labelsOf(linesHeadings({heading, headingLine("a", 0.1, 0.25)}, {"3"})), QStringList{"3"});
}

TEST(ReferenceHeadings, PartLettersReadTwiceAreRepaired)
{
    // `gap` is the white space between the bottom of one heading and the top of the next;
    // `expected` lists the parts the questions call for, `result` the labels afterwards.
    struct Case {
        QStringList read;
        double gap;
        QStringList expected;
        QStringList result;
    };
    // Only the second of two equal labels is replaced, and only when the series then matches the
    // expected one. A gap of 0.035 is enough and 0.03 is not, so a label read twice at nearly the
    // same place stays as it is. In the third case the first label would have to change, in the
    // fourth a part would still be absent, and in the last the repetition is what was expected.
    const QList<Case> cases = {
        {{"3a", "3a", "3c"}, 0.035, {"3a", "3b", "3c"}, {"3a", "3b", "3c"}},
        {{"3a", "3a", "3c"}, 0.03, {"3a", "3b", "3c"}, {"3a", "3a", "3c"}},
        {{"3b", "3b", "3c"}, 0.05, {"3a", "3b", "3c"}, {"3b", "3b", "3c"}}, // the first one wrong
        {{"3a", "3a"}, 0.05, {"3a", "3b", "3c"}, {"3a", "3a"}},             // fewer than expected
        {{"3a", "3a"}, 0.05, {"3a", "3a"}, {"3a", "3a"}},                   // expected twice
    };
    for (const Case& c : cases) {
        QList<ReferenceHeading> headings;
        double y = 0.1;
        for (const QString& label : c.read) {
            headings.append({label, "3", QRectF(0.1, y, 0.05, 0.02), false});
            // Adding the height of 0.02 turns the gap into a distance between tops: a gap of 0.035
            // puts the headings at 0.1, 0.155 and 0.21.
            y += 0.02 + c.gap;
        }
        // The list is changed in place; order and bounds do not matter to the check, which reads
        // the labels only.
        recoverRepeatedReferenceParts(headings, c.expected);
        EXPECT_EQ(labelsOf(headings), c.result) << c.read.join(',').toStdString() << " gap " << c.gap;
    }
    // Another heading between the parts stops the repair.
    QList<ReferenceHeading> split = {{"3a", "3", QRectF(0.1, 0.1, 0.05, 0.02), false},
                                     {"4", "4", QRectF(0.1, 0.2, 0.05, 0.02), false},
                                     {"3a", "3", QRectF(0.1, 0.3, 0.05, 0.02), false}};
    // The two parts of 3 are 0.18 apart, well beyond the gap needed, so the distance is not what
    // holds the repair back.
    recoverRepeatedReferenceParts(split, {"3a", "3b", "4"});
    EXPECT_EQ(labelsOf(split), (QStringList{"3a", "4", "3a"}));
}

TEST(ReferenceHeadings, OneLocationPerQuestion)
{
    // The regions of 3, a and b lie directly below each other on page 1, so their union is easy to
    // follow: y 0.1 to 0.5 over the full width.
    const ReferenceLocation q3page1{1, QRectF(0, 0.1, 1, 0.1)}, a{1, QRectF(0.1, 0.2, 0.8, 0.1)},
        b{1, QRectF(0.1, 0.3, 0.8, 0.2)}, q3page2{2, QRectF(0, 0.1, 1, 0.1)}, five{0, QRectF(0, 0.4, 1, 0.1)};
    const QList<Question> questions = test::numberedQuestions({"3", "3A", "3b", "5a", "6"});
    const ReferenceLabels labels = ReferenceLabels::of(questions);

    // The headings carry empty bounds, because the places expected below are those given as the
    // second argument.
    FoundLocations once;
    once.add({"3", "3", {}, false}, q3page1);
    once.add({"3a", "3", {}, true}, a);
    once.add({"3b", "3", {}, true}, b);
    once.add({"5", "5", {}, false}, five);
    const auto result = chooseLocations(questions, once, labels);
    ASSERT_TRUE(result.contains("3"));
    EXPECT_EQ(result["3"].pageIndex, 1);
    // A question that has parts as well as a heading of its own gets the region of its heading
    // joined with those of its parts.
    EXPECT_EQ(result["3"].bounds, q3page1.bounds.united(a.bounds).united(b.bounds));
    EXPECT_EQ(result.value("3A"), a) << "matched lower-cased, keyed as written";
    EXPECT_EQ(result.value("3b"), b);
    EXPECT_EQ(result.value("5a"), five) << "the only part of 5 takes the heading of 5";
    EXPECT_FALSE(result.contains("6"));

    // Added to a copy, so the single change is the second heading of 3. Part 3A keeps its place,
    // as its own heading still occurs once.
    FoundLocations twice = once;
    twice.add({"3", "3", {}, false}, q3page2);
    const auto repeated = chooseLocations(questions, twice, labels);
    EXPECT_FALSE(repeated.contains("3")) << "a heading printed on two pages places nothing";
    EXPECT_TRUE(repeated.contains("3A"));
}

TEST(ReferenceHeadings, TextLayerPdf)
{
    // The first page holds only a title, so a page index of 1 shows that pages are counted from 0
    // and that pages without headings still count.
    const QByteArray pdf = test::referencePdf(
        {{{"Toets wiskunde", 0.1, 0.05}},
         {{"Opgave 1 (3p)", 0.1, 0.12}, {"Los op: 3x = 12.", 0.1, 0.16}, {"Opgave 2", 0.1, 0.5},
          {"a) Bereken de top.", 0.1, 0.55}, {"b) Teken de grafiek.", 0.1, 0.65}, {"1/2 vervolg", 0.45, 0.96}}});
    const QList<Question> questions = test::numberedQuestions({"1", "2a", "2b"});
    const QMap<QString, ReferenceLocation> found = Recognition::referenceLocations(pdf, questions);
    // "Opgave 2" is a heading on the page but no question has number 2, so it gets no key; its
    // place serves only to end the region of question 1.
    ASSERT_EQ(found.keys(), (QStringList{"1", "2a", "2b"}));
    for (const ReferenceLocation& l : found)
        EXPECT_EQ(l.pageIndex, 1);
    // Question 1: from its heading to just above "Opgave 2", tightened to the two printed lines.
    const QRectF one = found["1"].bounds;
    EXPECT_NEAR(one.left(), 0.1, 0.01);
    // The band would run across the full width; a right edge below 0.5 shows that it was shrunk to
    // the print.
    EXPECT_LT(one.right(), 0.5);
    EXPECT_GT(one.top(), 0.1);
    EXPECT_LT(one.bottom(), 0.17);
    EXPECT_LT(found["2a"].bounds.bottom(), found["2b"].bounds.top());
    EXPECT_LT(found["2b"].bounds.bottom(), 0.94) << "the footer is left out";

    EXPECT_TRUE(Recognition::referenceLocations(pdf, {}).isEmpty());
    EXPECT_TRUE(Recognition::referenceLocations("geen pdf", questions).isEmpty());
    const QByteArray twoPages = test::referencePdf({{{"Opgave 1", 0.1, 0.1}}, {{"Opgave 2", 0.1, 0.1}}});
    const QList<Question> both = test::numberedQuestions({"1", "2"});
    // The callback is asked whether to stop, so one that returns false lets the search run to its
    // end.
    EXPECT_EQ(Recognition::referenceLocations(twoPages, both, [] { return false; }).size(), 2);
    int asked = 0;
    // The first call returns false and the second true, so the search is stopped after it has
    // begun. An empty result keeps callers from taking a partial search for a complete one.
    EXPECT_TRUE(Recognition::referenceLocations(twoPages, both, [&] { return ++asked > 1; }).isEmpty())
        << "a stop before page 2 drops page 1's results too";
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(Recognition::referenceLocations(pdf, questions, stopped.get_token()).isEmpty());
}

TEST(ReferenceHeadings, ClassTestAndSolutionsAsInTheTruth)
{
    const QJsonObject truth = classTruth();
    ASSERT_FALSE(truth.isEmpty());
    const QList<Question> questions = test::numberedQuestions(truthLabels(truth));
    for (const QString name : {"toets.pdf", "uitwerkingen.pdf"}) {
        const QJsonObject document = truth.value("documents").toObject().value(name).toObject();
        const QJsonObject headings = document.value("headings").toObject();
        const QJsonObject regions = document.value("question_regions").toObject();
        const auto found = Recognition::referenceLocations(classFile(name), questions);
        // Equal sizes together with the lookup of each label below rule out extra locations as
        // well as absent ones.
        EXPECT_EQ(found.size(), regions.size()) << name.toStdString();
        for (auto it = regions.constBegin(); it != regions.constEnd(); ++it) {
            const QString label = it.key();
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(name, label).toStdString());
            ASSERT_TRUE(found.contains(label));
            // A question may have regions on several pages in the truth; referenceLocations gives
            // one place, which is compared with the first.
            const QJsonObject expected = it.value().toArray().first().toObject();
            const ReferenceLocation& location = found[label];
            EXPECT_EQ(location.pageIndex, expected.value("page").toInt());
            // From just above the printed heading (inside the region) ...
            const QString headingKey = label.size() == 1 ? QStringLiteral("Opgave ") + label : label;
            // The truth names a whole question by its printed heading, "Opgave 1", and a part by
            // its label, "2a". The length of the label tells them apart, which works for question
            // numbers of one digit.
            const QRectF heading = truthRect(headings.value(headingKey).toObject().value("rect"));
            EXPECT_TRUE(location.bounds.adjusted(-0.004, -0.004, 0.004, 0.004).contains(heading));
            EXPECT_NEAR(location.bounds.top(), heading.top(), 0.012);
            // ... down to the end of the question's text, which the truth pads a little ...
            const QRectF region = truthRect(expected.value("rect"));
            // Only a lower limit: how far down the region may reach is checked against the
            // headings that follow it.
            EXPECT_GE(location.bounds.bottom(), region.bottom() - 0.03);
            EXPECT_GE(location.bounds.left(), region.left() - 0.01);
            EXPECT_LE(location.bounds.right(), region.right() + 0.01);
            // ... and never into the next heading.
            for (auto other = headings.constBegin(); other != headings.constEnd(); ++other) {
                const QJsonObject h = other.value().toObject();
                const QRectF r = truthRect(h.value("rect"));
                // The margin of 0.005 skips the question's own heading and others on its line,
                // which its region may overlap.
                if (h.value("page").toInt() == location.pageIndex && r.top() > heading.top() + 0.005) {
                    EXPECT_FALSE(location.bounds.intersects(r)) << other.key().toStdString();
                }
            }
        }
    }
}

TEST(ReferenceHeadings, ScannedTestWithoutTextLayerThroughTextRecognition)
{
    const QJsonObject truth = classTruth();
    ASSERT_FALSE(truth.isEmpty());
    const QByteArray scanned = test::rasterisedPdf(classFile("toets.pdf"), 200);
    // A blank text layer has to be established first, otherwise the locations could come from
    // embedded text and the recognition would go untested.
    ASSERT_TRUE(pdf::PageText::of(*pdf::Document::open(scanned).page(0)).isBlank());
    const auto found = Recognition::referenceLocations(scanned, test::numberedQuestions(truthLabels(truth)));
    const QJsonObject regions =
        truth.value("documents").toObject().value("toets.pdf").toObject().value("question_regions").toObject();
    for (auto it = regions.constBegin(); it != regions.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(found.contains(it.key()));
        const QJsonObject expected = it.value().toArray().first().toObject();
        EXPECT_EQ(found[it.key()].pageIndex, expected.value("page").toInt());
        const QRectF region = truthRect(expected.value("rect"));
        // Positions read from an image vary more than those in a text layer, so the top gets a
        // margin of 0.02 and the rest only has to overlap.
        EXPECT_NEAR(found[it.key()].bounds.top(), region.top(), 0.02);
        EXPECT_TRUE(found[it.key()].bounds.intersects(region));
    }
}
