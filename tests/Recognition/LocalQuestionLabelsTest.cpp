/*
 * Follows question labels from recognized text to a place on the page, using pages and candidates
 * built by hand, without rendering or recognition. Text boxes become candidates either by looking
 * like a label or by matching a question's wording; near duplicates are merged, and bare subpart
 * letters are completed from the question before them. The remaining tests cover the helpers
 * around this: which labels are allowed, which rows count as work, the text about labels on other
 * pages, and whether a cue fits a question.
 */
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace local_question_labels_test {

const PageRef pageRef{QUuid("{11111111-2222-4333-8444-555555555555}"), 0};

// A page as the label code expects it after preparation, with the body starting at 0.145. Boxes
// placed above that line count as header, so tests that want a box used must put it lower.
Page labelPage(std::optional<double> margin = 0.125, std::optional<double> split = std::nullopt)
{
    Page page;
    page.ref = pageRef;
    page.margin = margin;
    page.columnSplit = split;
    page.bodyTop = 0.145;
    page.hasBodyWork = true;
    return page;
}

PDFTextBox box(const QString& text, float confidence, double x, double y, double w = 0.02, double h = 0.015)
{
    return PDFTextBox{text, confidence, QRectF(x, y, w, h)};
}

// Takes the centre of the label, not its corner, because the merging and lane tests reason in
// distances between centres.
QuestionCandidate candidate(const QList<QString>& readings, double confidence, double cx, double cy,
                            std::optional<double> end = std::nullopt)
{
    return QuestionCandidate{pageRef, QRectF(cx - 0.01, cy - 0.0075, 0.02, 0.015), readings, confidence, end};
}

const QList<QString> classNumbers{"1", "2a", "2b", "3", "4a", "4b", "5", "6"};

TEST(LocalQuestionLabels, OpticalLabelConfidences)
{
    // A wide line of writing beside the label row at y 0.3.
    const PDFTextBox writing = box("3x - 12 = 2x + 5", 0.8f, 0.16, 0.295, 0.3, 0.02);
    struct Case {
        const char* what;
        PDFTextBox label;
        std::optional<double> margin;
        std::optional<QString> reading; // none: no candidate
        double confidence;
    };
    // Most rejected cases keep a confidence of 0.95, so it is the position, the missing
    // punctuation or the question list that rules them out, not a weak reading. Right of the zone
    // a punctuated label survives at a reduced value, 0.80 × 0.83 = 0.664, while an unpunctuated
    // one is dropped.
    const Case cases[] = {
        {"3. in the zone with work beside it", box("3.", 0.95f, 0.05, 0.295), 0.125, QString("3"), 0.97},
        {"the same on a page without margin or split", box("3.", 0.95f, 0.05, 0.295), std::nullopt, QString("3"), 0.91},
        {"an explicit marker anywhere on the row", box("Opgave 3", 0.9f, 0.4, 0.295, 0.1), 0.125, QString("3"), 0.97},
        {"unpunctuated inside the zone, never strong", box("3 (x+1)", 0.95f, 0.05, 0.295, 0.08), 0.125, QString("3"), 0.91},
        {"unpunctuated right of the zone", box("3 (x+1)", 0.95f, 0.2, 0.295, 0.08), 0.125, std::nullopt, 0},
        {"2a) right of the zone", box("2a)", 0.80f, 0.2, 0.295), 0.125, QString("2a"), 0.80 * 0.83},
        {"a bare letter of a subpart", box("b)", 0.7f, 0.05, 0.295), 0.125, QString("b"), 0.7},
        {"a number that is not expected", box("12", 0.95f, 0.05, 0.295), 0.125, std::nullopt, 0},
        {"below the lowest label line", box("3.", 0.95f, 0.05, 0.958), 0.125, std::nullopt, 0},
        {"above the body top", box("3.", 0.95f, 0.05, 0.12), 0.125, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page = labelPage(c.margin);
        page.labels = {c.label};
        // The label is among the answer lines too, as on a real page where one reading yields
        // both, so it must not be taken for the work beside itself.
        page.answerLines = {c.label, writing};
        // The question list is chosen by the wording of the case, so rewording "not expected"
        // would silently give that case the full list.
        const QList<QString> numbers = QString(c.what).contains("not expected") ? QList<QString>{"1", "2"} : classNumbers;
        const QList<QuestionCandidate> found = opticalLabels(page, numbers);
        if (!c.reading) {
            EXPECT_TRUE(found.isEmpty());
            continue;
        }
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].readings, QList<QString>{*c.reading});
        // Box confidences are floats and the expected values doubles, so 0.7f differs slightly
        // from 0.7 and an exact comparison would fail.
        EXPECT_NEAR(found[0].confidence, c.confidence, 1e-6);
        EXPECT_EQ(found[0].page, pageRef);
        EXPECT_FALSE(found[0].answerEnd);
    }
}

TEST(LocalQuestionLabels, AllowedLabels)
{
    // A number matches when it is the whole base of a question, as 2 is of 2a or 3 of 3.1, and a
    // letter when it is a subpart. It is no plain prefix test: 1 must not match 10.
    EXPECT_TRUE(allowed("2", {"2a"}));
    EXPECT_TRUE(allowed("3", {"3.1"}));
    EXPECT_TRUE(allowed("a", {"2a"}));
    EXPECT_TRUE(allowed("2a", {"2A"}));
    EXPECT_FALSE(allowed("1", {"10"}));
    EXPECT_FALSE(allowed("12", {"1", "2"}));
    EXPECT_FALSE(allowed("b", {"2a"}));
}

TEST(LocalQuestionLabels, NearCandidatesMergeIntoTheStrongerOne)
{
    // The centres lie 0.04 apart across and 0.01 down. The stronger candidate keeps its place and
    // puts its reading first; the weaker one adds its reading and the answer end the stronger
    // lacks.
    const QList<QuestionCandidate> merged =
        deduplicated({candidate({"2"}, 0.6, 0.10, 0.30, 0.4), candidate({"2a"}, 0.9, 0.14, 0.31)});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].readings, (QList<QString>{"2a", "2"}));
    EXPECT_DOUBLE_EQ(merged[0].confidence, 0.9);
    EXPECT_DOUBLE_EQ(merged[0].bounds.center().x(), 0.14);
    EXPECT_EQ(merged[0].answerEnd, 0.4);
    // Straight below each other but 0.014 apart is already too far to be the same label.
    EXPECT_EQ(deduplicated({candidate({"2"}, 0.6, 0.10, 0.30), candidate({"2a"}, 0.9, 0.10, 0.314)}).size(), 2);
}

TEST(LocalQuestionLabels, WorkRowsLeaveOutHeaderWordsAndSingleCharacters)
{
    Page page = labelPage();
    page.answerLines = {box("Naam: Sem", 1, 0.1, 0.5, 0.2), box("Ex. nr 4", 1, 0.1, 0.52, 0.2),
                        box("Pagina 2", 1, 0.1, 0.54, 0.2), box("Class 3B", 1, 0.1, 0.56, 0.2),
                        box("x", 1, 0.1, 0.58, 0.2),        box("Classificatie", 1, 0.1, 0.7, 0.2),
                        box("x = 17", 1, 0.1, 0.6, 0.2),    box("narrow", 1, 0.1, 0.62, 0.01),
                        box("header", 1, 0.1, 0.05, 0.2)};
    // The rows come back ordered by height, not in list order: 0.6 before 0.7. "Classificatie"
    // stays because a header word has to be a word of its own, not just the start of one.
    const QList<PDFTextBox> rows = workRows(page);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].text, "x = 17");
    EXPECT_EQ(rows[1].text, "Classificatie");
}

TEST(LocalQuestionLabels, BareSubpartLettersTakeTheirNumber)
{
    const QList<QString> numbers{"2a", "2b", "2c", "3a", "3b"};
    // Keys are the questions the places were assigned to, while the readings hold what was seen.
    // 3a has no place at all, so nothing vouches for the b found at 3b.
    QMap<QString, QuestionCandidate> positions{{"2a", candidate({"2a"}, 0.97, 0.05, 0.2)},
                                               {"2b", candidate({"b"}, 0.97, 0.05, 0.3, 0.35)},
                                               {"2c", candidate({"c"}, 0.97, 0.05, 0.4)},
                                               {"3b", candidate({"b"}, 0.97, 0.05, 0.6)}};
    const auto completed = contextualSubparts(positions, numbers, {}, {});
    EXPECT_EQ(completed["2b"].readings, QList<QString>{"2b"});
    // The end at 0.35 is dropped once the letter has been completed to 2b.
    EXPECT_FALSE(completed["2b"].answerEnd);
    EXPECT_EQ(completed["2c"].readings, QList<QString>{"2c"});
    EXPECT_EQ(completed["3b"].readings, QList<QString>{"b"}); // a new base starts unarmed

    QMap<QString, QuestionCandidate> weak = positions;
    // At 0.9 the reading of 2a is too weak to vouch for the letter below it; at 0.97 it was
    // enough.
    weak["2a"].confidence = 0.9;
    EXPECT_EQ(contextualSubparts(weak, numbers, {}, {})["2b"].readings, QList<QString>{"b"});
    // The teacher confirmed 2a with page and anchor.
    weak.remove("2a");
    const auto confirmed = contextualSubparts(weak, numbers, {{"2a", pageRef}}, {{"2a", QRectF(0.05, 0.2, 0.02, 0.01)}});
    EXPECT_EQ(confirmed["2b"].readings, QList<QString>{"2b"});
    // A confirmed page without an anchor does not say where on the page 2a stands, so the letter
    // stays bare.
    EXPECT_EQ(contextualSubparts(weak, numbers, {{"2a", pageRef}}, {})["2b"].readings, QList<QString>{"b"});
}

TEST(LocalQuestionLabels, NeighbourText)
{
    const PageRef p0{pageRef.scanID, 0}, p1{pageRef.scanID, 1}, p2{pageRef.scanID, 2};
    const QHash<PageRef, qsizetype> ranks{{p0, 0}, {p1, 1}, {p2, 2}};
    const QList<QString> numbers{"1", "2a", "2b", "2c", "3", "4", "5", "6"};
    EXPECT_EQ(neighboringLabels(1, numbers, {}, ranks), "");
    const QMap<QString, PageRef> known{{"1", p0}, {"2a", p0}, {"2b", p0}, {"2c", p0}, {"3", p0},
                                       {"4", p1}, {"5", p2},  {"6", p2}};
    // Five labels lie on the earlier page, but only the last three in question order are named.
    // Label 4 is on the page itself and is left out.
    EXPECT_EQ(neighboringLabels(1, numbers, known, ranks), "Earlier-page labels: 2b, 2c, 3. Later-page labels: 5, 6.");
    EXPECT_EQ(neighboringLabels(0, numbers, known, ranks), "Later-page labels: 4, 5, 6.");
}

TEST(LocalQuestionLabels, ContentCandidatesFromTheWording)
{
    const QuestionContentEvidence evidence({{"4", {"Los op: 4x + 7 = 31"}}, {"5", {"De oppervlakte is 12,5 cm2"}}});
    Page page = labelPage();
    const PDFTextBox telling = box("4x + 7 = 31", 0.8f, 0.16, 0.30, 0.3, 0.02);
    page.answerLines = {telling};
    // No label near: the small box just left of the row.
    QList<QuestionCandidate> found = contentCandidates(page, {}, evidence);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].readings, QList<QString>{"4"});
    EXPECT_DOUBLE_EQ(found[0].confidence, 0.91);
    // The box starts 0.014 left of the row: 0.16 - 0.014 = 0.146. Its centre is that of the row,
    // 0.30 + 0.02 / 2 = 0.31.
    EXPECT_NEAR(found[0].bounds.left(), 0.146, 1e-9);
    EXPECT_NEAR(found[0].bounds.center().y(), 0.31, 1e-9);
    // A label of the same lane 0.02 higher lends its bounds.
    const QuestionCandidate label = candidate({"3"}, 0.6, 0.05, 0.29);
    found = contentCandidates(page, {label}, evidence);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].bounds, label.bounds);
    // Rows pointing to the same question 0.03 apart give one candidate, 0.06 apart two.
    PDFTextBox again = telling;
    again.bounds.moveTop(0.33);
    page.answerLines = {telling, again};
    EXPECT_EQ(contentCandidates(page, {}, evidence).size(), 1);
    again.bounds.moveTop(0.36);
    // The list holds a copy of the box, so it has to be built again after each move.
    page.answerLines = {telling, again};
    EXPECT_EQ(contentCandidates(page, {}, evidence).size(), 2);
    // Rows naming nothing give nothing.
    page.answerLines = {box("x = 17", 0.8f, 0.16, 0.3, 0.3, 0.02)};
    EXPECT_TRUE(contentCandidates(page, {}, evidence).isEmpty());
}

TEST(LocalQuestionLabels, CueSupport)
{
    const Reference area{"5", std::nullopt, {"De oppervlakte is 2,45 m2", "Teken de driehoek ABC"}};
    // The Dutch texts do not contain "area"; the match comes from 2,45.
    EXPECT_TRUE(supportsCue("area 2,45 m", area));
    EXPECT_FALSE(supportsCue("same formula", area));
    EXPECT_TRUE(supportsCue("driehoek ABC", area));
    // One shared word is too little by itself. A second shared word is enough, and so is a number
    // beside it, even though 12 occurs in neither text.
    EXPECT_FALSE(supportsCue("driehoek", area));
    EXPECT_TRUE(supportsCue("driehoek 12", area));
}

} // namespace local_question_labels_test
