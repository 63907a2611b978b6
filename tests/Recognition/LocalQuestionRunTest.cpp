#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Platform/Tasks/Cancellation.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace local_question_run_test {

const QUuid runScan("{44444444-5555-4666-8777-888888888888}");

// A prepared page with a label box "N." and a line of work beside it at each given height.
Page runPage(qint64 index, const QList<std::pair<QString, double>>& labels)
{
    Page page;
    page.ref = PageRef{runScan, index};
    page.image = QImage(490, 693, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    page.margin = 0.125;
    page.bodyTop = 0.145;
    page.hasBodyWork = true;
    page.strips = {Strip{"A", page.image, QRectF(0.02, 0.136, 0.34, 0.394)}};
    for (const auto& [label, y] : labels) {
        const PDFTextBox box{label + u'.', 0.95f, QRectF(0.05, y, 0.02, 0.015)};
        page.labels.append(box);
        page.answerLines.append(box);
        page.answerLines.append(PDFTextBox{"3x - 12 = 2x + 5", 0.8f, QRectF(0.16, y - 0.003, 0.3, 0.02)});
    }
    return page;
}

// A page with a line of work and no label.
Page unlabelledPage(qint64 index)
{
    Page page = runPage(index, {});
    page.answerLines.append(PDFTextBox{"AB = 14 cm", 0.8f, QRectF(0.16, 0.3, 0.3, 0.02)});
    return page;
}

struct Calls {
    QList<std::pair<qsizetype, bool>> pages;
    QList<QString> prompts;
    qsizetype failing = 0; // calls that throw before answering
    QList<QString> replies;
    PageCallback onPage()
    {
        return [this](qsizetype position, bool comparing) { pages.append({position, comparing}); };
    }
    ModelReader reader()
    {
        return [this](const QString& instructions, const QString& prompt, const QList<QImage>&, int, std::stop_token) {
            prompts.append(instructions.left(20) + u'|' + prompt);
            if (failing > 0) {
                --failing;
                throw std::runtime_error("helper ended");
            }
            return replies.isEmpty() ? QStringLiteral("NONE") : replies.takeFirst();
        };
    }
};

const QList<QString> runNumbers{"1", "2", "3"};

TEST(LocalQuestionRun, WithoutAReaderOnlyTheOpticalPassRuns)
{
    const QList<Page> pages{runPage(0, {{"1", 0.2}, {"2", 0.5}}), runPage(1, {{"3", 0.3}})};
    Calls calls;
    const Result result = evaluate(pages, runNumbers, {}, {}, {}, {}, calls.onPage());
    EXPECT_EQ(calls.pages, (QList<std::pair<qsizetype, bool>>{{0, false}, {1, false}}));
    EXPECT_EQ(result.failures, 0);
    ASSERT_EQ(result.positions.size(), 3);
    EXPECT_EQ(result.positions["3"].page, pages[1].ref);
    EXPECT_DOUBLE_EQ(result.positions["1"].confidence, 0.97);
    // 1 ends above 2; 2 runs to the foot of its page only when the next page starts low enough.
    EXPECT_TRUE(result.positions["1"].answerEnd);
    EXPECT_TRUE(result.knownEnds.isEmpty());
}

TEST(LocalQuestionRun, NothingToPlaceReadsNothing)
{
    const QList<Page> pages{runPage(0, {{"1", 0.2}, {"2", 0.5}})};
    Calls calls;
    Result result = evaluate(pages, {}, {}, {}, {}, calls.reader(), calls.onPage());
    EXPECT_TRUE(result.positions.isEmpty());
    // Every label confirmed: no pass runs, and the confirmed anchors get their ends.
    result = evaluate(pages, {"1", "2"}, {{"1", pages[0].ref}, {"2", pages[0].ref}},
                      {{"1", pages[0].labels[0].bounds}, {"2", pages[0].labels[1].bounds}}, {}, calls.reader(),
                      calls.onPage());
    EXPECT_TRUE(calls.pages.isEmpty());
    EXPECT_TRUE(calls.prompts.isEmpty());
    EXPECT_TRUE(result.knownEnds.contains("1"));
    EXPECT_TRUE(result.positions.isEmpty());
    // A reader, but the optical pass leaves nothing open.
    result = evaluate(pages, {"1", "2"}, {}, {}, {}, calls.reader(), calls.onPage());
    EXPECT_TRUE(calls.pages.isEmpty());
    EXPECT_TRUE(calls.prompts.isEmpty());
    EXPECT_EQ(result.positions.size(), 2);
    // No page with work.
    QList<Page> blank = pages;
    blank[0].hasBodyWork = false;
    result = evaluate(blank, {"1", "2"}, {}, {}, {Reference{"1", std::nullopt, {"x"}}}, calls.reader(), calls.onPage());
    EXPECT_TRUE(calls.prompts.isEmpty());
    EXPECT_EQ(result.failures, 0);
}

TEST(LocalQuestionRun, FailedModelCallsAreCounted)
{
    // 3 is not written: it stays open for the model and the references.
    const QList<Page> pages{runPage(0, {{"1", 0.2}, {"2", 0.5}}), unlabelledPage(1)};
    const QList<Reference> references{{"3", std::nullopt, {"Bereken AB"}}};
    Calls calls;
    calls.failing = 2;
    Result result = evaluate(pages, runNumbers, {}, {}, references, calls.reader(), calls.onPage());
    EXPECT_EQ(result.failures, 2);
    EXPECT_EQ(calls.prompts.size(), 2); // every model-pass call failed: no reference pass
    EXPECT_EQ(calls.pages, (QList<std::pair<qsizetype, bool>>{{0, false}, {1, false}}));

    // One model-pass call fails; the reference pass then compares the page after 2 (and the first
    // page, where 3 may still lie under 2).
    calls = {};
    calls.failing = 1;
    result = evaluate(pages, runNumbers, {}, {}, references, calls.reader(), calls.onPage());
    EXPECT_EQ(result.failures, 1);
    EXPECT_TRUE(calls.pages.contains(std::pair<qsizetype, bool>{1, true}));
    EXPECT_TRUE(calls.prompts.last().startsWith("Find actual handwri"));
    EXPECT_TRUE(calls.prompts.last().contains("Question 3: Bereken AB"));
    EXPECT_FALSE(result.positions.contains("3"));
}

TEST(LocalQuestionRun, AModelLabelAtAConfidentOpticalLabelThatReadsOtherwiseIsDropped)
{
    // The optical label at 0.5 reads 2 with 0.91 (no work beside it); the model reads 3 there.
    Page page = runPage(0, {{"1", 0.2}, {"2", 0.5}});
    page.answerLines.removeLast();
    for (int y = -6; y <= 6; ++y)
        for (int x = -6; x <= 6; ++x)
            page.image.setPixel(int(0.06 * 490) + x, int(0.5075 * 693) + y, qRgb(0, 0, 0));
    const double stripY = (0.5075 - 0.136) / 0.394;
    Calls calls;
    calls.replies = {QStringLiteral("A|%1|%2|3").arg(int((0.06 - 0.02) / 0.34 * 1000)).arg(int(stripY * 1000))};
    const Result result = evaluate({page}, runNumbers, {}, {}, {}, calls.reader(), calls.onPage());
    EXPECT_EQ(calls.prompts.size(), 1);
    EXPECT_FALSE(result.positions.contains("3"));
}

TEST(LocalQuestionRun, OpticalLabelsAndContentCandidatesAtOnePlace)
{
    // A weak label (no margin line: never strong) beside a line that tells question 4.
    const QList<Reference> references{{"4", std::nullopt, {"Los op: 4x + 7 = 31"}}};
    const auto page = [](const QString& label) {
        Page p = runPage(0, {{label, 0.3}});
        p.margin.reset();
        p.labels[0].confidence = 0.8f;
        p.answerLines[1].text = QStringLiteral("4x + 7 = 31");
        return p;
    };
    // A label reading otherwise gives way to the content.
    Result result = evaluate({page("3")}, {"3", "4"}, {}, {}, references, {}, {});
    EXPECT_FALSE(result.positions.contains("3"));
    ASSERT_TRUE(result.positions.contains("4"));
    EXPECT_DOUBLE_EQ(result.positions["4"].confidence, 0.91);
    EXPECT_TRUE(result.referenceMatches.contains("4"));
    // A label reading the same keeps its place and the content candidate goes.
    result = evaluate({page("4")}, {"3", "4"}, {}, {}, references, {}, {});
    ASSERT_TRUE(result.positions.contains("4"));
    EXPECT_DOUBLE_EQ(result.positions["4"].confidence, double(0.8f)); // the label's own OCR confidence
    EXPECT_TRUE(result.referenceMatches.contains("4"));
}

TEST(LocalQuestionRun, AStopEndsTheRun)
{
    const QList<Page> pages{runPage(0, {{"1", 0.2}}), runPage(1, {})};
    std::stop_source stop;
    Calls calls;
    const ModelReader stopping = [&](const QString&, const QString&, const QList<QImage>&, int, std::stop_token) -> QString {
        stop.request_stop();
        throw CancellationError();
    };
    EXPECT_THROW((void)evaluate(pages, runNumbers, {}, {}, {}, stopping, calls.onPage(), stop.get_token()), CancellationError);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)evaluate(pages, runNumbers, {}, {}, {}, {}, {}, stopped.get_token()), CancellationError);
}

TEST(LocalQuestionRun, AtMostFourReferencesPerPage)
{
    const QList<Page> pages{runPage(0, {{"1", 0.2}}), unlabelledPage(1)};
    QList<Reference> references;
    QList<QString> numbers{"1"};
    for (const char* n : {"2", "3", "4", "5", "6"}) {
        numbers.append(n);
        references.append(Reference{n, std::nullopt, {QStringLiteral("Opgave %1").arg(n)}});
    }
    Calls calls;
    (void)evaluate(pages, numbers, {}, {}, references, calls.reader(), calls.onPage());
    const QString last = calls.prompts.last();
    EXPECT_TRUE(last.contains("Question 5:"));
    EXPECT_FALSE(last.contains("Question 6"));
}

} // namespace local_question_run_test
