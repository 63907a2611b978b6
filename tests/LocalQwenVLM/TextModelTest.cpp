#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/LocalQwenVLM.h"
#include "LocalQwenVLM/ModelContainer.h"
#include "LocalQwenVLM/TextModel.h"
#include "tests/support/qwen/QwenFixtures.h"
#include "tests/support/qwen/RandomWeights.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

using namespace LocalQwen;

namespace {

std::vector<int> intList(const QJsonValue& v)
{
    std::vector<int> out;
    for (const QJsonValue& x : v.toArray())
        out.push_back(x.toInt());
    return out;
}

class QwenTinyModel : public ::testing::TestWithParam<KernelTier> {
protected:
    void SetUp() override
    {
        if (!tierSupported(GetParam()))
            GTEST_SKIP() << "this CPU has no " << tierName(GetParam()) << " instructions; the tier is not checked here";
        model = std::make_unique<ModelContainer>(QwenTest::tinyModelDir().toStdString(), kernelsFor(GetParam()));
    }
    std::unique_ptr<ModelContainer> model;
};

} // namespace

// The tiny folder against the generator's plain float forward pass: prompt ids, the logits after
// the prompt, the greedy answer.
TEST_P(QwenTinyModel, TextPromptsMatchTheReferenceForwardPass)
{
    const QJsonArray cases = QwenTest::tinyExpected().value(QStringLiteral("text")).toArray();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& v : cases) {
        const QJsonObject c = v.toObject();
        const std::string instructions = c.value(QStringLiteral("instructions")).toString().toStdString();
        const std::string prompt = c.value(QStringLiteral("prompt")).toString().toStdString();
        const std::vector<int> expectedTokens = intList(c.value(QStringLiteral("tokens")));
        const ModelContainer::Generation g =
            model->generate(instructions, prompt, {}, int(expectedTokens.size()));
        EXPECT_EQ(g.promptIds, intList(c.value(QStringLiteral("ids")))) << prompt;
        const QJsonArray logits = c.value(QStringLiteral("logits")).toArray();
        ASSERT_EQ(std::size_t(logits.size()), std::size_t(model->config().text.vocab));
        double top = 0, worst = 0;
        for (qsizetype i = 0; i < logits.size(); ++i) {
            top = std::max(top, std::fabs(logits[i].toDouble()));
            worst = std::max(worst, std::fabs(logits[i].toDouble() - g.firstLogits[std::size_t(i)]));
        }
        EXPECT_LT(worst, 0.02 * top) << prompt;
        EXPECT_EQ(g.tokens, expectedTokens) << prompt;
        EXPECT_EQ(model->respond(instructions, prompt, {}, int(expectedTokens.size())),
                  c.value(QStringLiteral("answer")).toString().toStdString());
    }
}

// Every SIMD tier gives the scalar tier's logits and greedy tokens.
TEST_P(QwenTinyModel, TiersAgreeWithTheScalarTier)
{
    if (GetParam() == KernelTier::Scalar)
        GTEST_SKIP() << "the scalar tier is the oracle";
    const ModelContainer scalar(QwenTest::tinyModelDir().toStdString(), kernelsFor(KernelTier::Scalar));
    const std::string instructions = "Lees de naam.", text = "Welke naam staat er? Geef alleen de naam.";
    const ModelContainer::Generation a = scalar.generate(instructions, text, {}, 16);
    const ModelContainer::Generation b = model->generate(instructions, text, {}, 16);
    EXPECT_EQ(a.tokens, b.tokens);
    // Summation order may move an activation across an int8 rounding step in a later block.
    float top = 0;
    for (float v : a.firstLogits)
        top = std::max(top, std::fabs(v));
    for (std::size_t i = 0; i < a.firstLogits.size(); ++i)
        ASSERT_NEAR(b.firstLogits[i], a.firstLogits[i], 0.01f * top);
    const std::vector<QImage> images {QImage(QwenTest::fixturesDir() + QStringLiteral("/images/gradient.png")),
                                      QImage(QwenTest::fixturesDir() + QStringLiteral("/images/badge.png"))};
    const ModelContainer::Generation ai = scalar.generate(instructions, text, images, 8);
    const ModelContainer::Generation bi = model->generate(instructions, text, images, 8);
    EXPECT_EQ(ai.tokens, bi.tokens);
    for (std::size_t i = 0; i < ai.firstLogits.size(); ++i)
        ASSERT_NEAR(bi.firstLogits[i], ai.firstLogits[i], 0.01f * top);
}

INSTANTIATE_TEST_SUITE_P(Tiers, QwenTinyModel,
                         ::testing::Values(KernelTier::Scalar, KernelTier::Avx2, KernelTier::Avx512Vnni),
                         [](const auto& info) { return std::string(tierName(info.param)); });

// Prompts longer than one prefill block, and requests that follow each other.
TEST(QwenTinyModelSessions, RequestsDoNotSeeEachOther)
{
    const ModelContainer model(QwenTest::tinyModelDir().toStdString(), selectKernels());
    std::string longPrompt;
    for (int i = 0; i < 40; ++i)
        longPrompt += "Vraag " + std::to_string(i) + ": de naam is Jan. ";
    const std::string first = model.respond("", longPrompt, {}, 8);
    const std::string other = model.respond("Antwoord kort.", "Hallo", {}, 8);
    EXPECT_EQ(model.respond("", longPrompt, {}, 8), first);
    EXPECT_EQ(model.respond("Antwoord kort.", "Hallo", {}, 8), other);
    const ModelContainer::Generation g = model.generate("", longPrompt, {}, 1);
    EXPECT_GT(g.promptIds.size(), std::size_t(ModelContainer::kPrefillBlock * 2));
    EXPECT_EQ(g.tokens.size(), 1u);
}

namespace {

// The 4B model's layout at widths large enough for the threaded layer jobs to split.
ModelConfig threadedShapes()
{
    ModelConfig config = QwenTest::qwen3vl4bConfig();
    config.text.hidden = 1024;
    config.text.layers = 2;
    config.text.heads = 8;
    config.text.kvHeads = 2;
    config.text.intermediate = 2048;
    config.text.vocab = 4096;
    return config;
}

} // namespace

// Shapes large enough for the threaded layer jobs (keys and values stored by some chunks while
// others attend, SwiGLU and its quantization per chunk): a block of prompt tokens and then single
// tokens give on four threads what they give on one, also the steps that try two of the four.
TEST(QwenTextModelThreads, LayerJobsOnThreadsMatchOneThread)
{
    const ModelConfig config = threadedShapes();
    const QwenTest::RandomModel weights(config, 5, false);
    const TextModel model(weights.config(), weights.weights(), selectKernels());
    const int H = config.text.hidden, prompt = 19, steps = 6;
    auto run = [&](int threads) {
        setThreadCount(threads);
        auto session = model.newSession(prompt + steps);
        std::vector<float> embeds(std::size_t(prompt) * H), logits(std::size_t(config.text.vocab));
        std::vector<int> positions(3 * prompt);
        for (int i = 0; i < prompt; ++i) {
            model.embed(i * 37 % config.text.vocab, embeds.data() + std::size_t(i) * H);
            for (int a = 0; a < 3; ++a)
                positions[std::size_t(a * prompt + i)] = i;
        }
        model.forward(*session, embeds.data(), prompt, positions.data(), nullptr, logits.data());
        std::vector<float> all = logits;
        for (int i = 0; i < steps; ++i) {
            model.embed(argmax(logits.data(), config.text.vocab), embeds.data());
            const int pos[3] = {prompt + i, prompt + i, prompt + i};
            model.forward(*session, embeds.data(), 1, pos, nullptr, logits.data());
            all.insert(all.end(), logits.begin(), logits.end());
        }
        return all;
    };
    const int before = threadCount();
    const std::vector<float> one = run(1), four = run(4);
    setThreadCount(before);
    EXPECT_EQ(four, one);
}

// The prompt path (tiles of tokens, attention per head and block of tokens, the heads' output
// quantized and interleaved by whichever chunk completes them) against decoding the same tokens
// one at a time, at head width 128 where heads cover whole groups of 64. The scalar tier gives
// the same logits both ways; in a SIMD tier the products' float order differs, which flips a few
// activations' int8 rounding, and random weights carry that to about 0.5% of the largest logit
// (as scaling the inputs by 1 + 1e-6 does); an output interleaved before all its heads are in
// is off by a third of it.
TEST(QwenTextModelThreads, APromptBlockMatchesItsTokensOneByOne)
{
    const ModelConfig config = threadedShapes();
    const QwenTest::RandomModel weights(config, 6, false);
    const TextModel model(weights.config(), weights.weights(), selectKernels());
    const int H = config.text.hidden, prompt = 21;
    std::vector<float> embeds(std::size_t(prompt) * H);
    std::vector<int> positions(3 * prompt);
    for (int i = 0; i < prompt; ++i) {
        model.embed(i * 53 % config.text.vocab, embeds.data() + std::size_t(i) * H);
        for (int a = 0; a < 3; ++a)
            positions[std::size_t(a * prompt + i)] = i;
    }
    const int before = threadCount();
    setThreadCount(4);
    std::vector<float> block(std::size_t(config.text.vocab)), single(block.size());
    auto whole = model.newSession(prompt);
    model.forward(*whole, embeds.data(), prompt, positions.data(), nullptr, block.data());
    auto oneByOne = model.newSession(prompt);
    for (int i = 0; i < prompt; ++i) {
        const int pos[3] = {i, i, i};
        model.forward(*oneByOne, embeds.data() + std::size_t(i) * H, 1, pos, nullptr, single.data());
    }
    setThreadCount(before);
    float top = 0, worst = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        top = std::max(top, std::fabs(single[i]));
        worst = std::max(worst, std::fabs(block[i] - single[i]));
    }
    EXPECT_LT(worst, 0.02f * top) << "of " << top;
}

namespace {

std::vector<QImage> caseImages(const QJsonObject& c)
{
    std::vector<QImage> images;
    for (const QJsonValue& name : c.value(QStringLiteral("images")).toArray())
        images.emplace_back(QwenTest::fixturesDir() + QStringLiteral("/images/") + name.toString());
    return images;
}

double worstLogit(const QJsonArray& expected, const std::vector<float>& actual, double* top)
{
    double worst = 0;
    *top = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        *top = std::max(*top, std::fabs(expected[i].toDouble()));
        worst = std::max(worst, std::fabs(expected[i].toDouble() - actual[std::size_t(i)]));
    }
    return worst;
}

} // namespace

// One image, two images, an image between text: the vision tower, the deepstack features and the
// multimodal positions against the reference.
TEST_P(QwenTinyModel, ImagePromptsMatchTheReferenceForwardPass)
{
    const QJsonArray cases = QwenTest::tinyExpected().value(QStringLiteral("images")).toArray();
    ASSERT_EQ(cases.size(), 3);
    for (const QJsonValue& v : cases) {
        const QJsonObject c = v.toObject();
        const std::vector<QImage> images = caseImages(c);
        for (const QImage& image : images)
            ASSERT_FALSE(image.isNull());
        const std::vector<int> expectedTokens = intList(c.value(QStringLiteral("tokens")));
        const ModelContainer::Generation g =
            model->generate(c.value(QStringLiteral("instructions")).toString().toStdString(),
                            c.value(QStringLiteral("prompt")).toString().toStdString(), images, int(expectedTokens.size()));
        EXPECT_EQ(g.promptIds, intList(c.value(QStringLiteral("ids"))));
        double top = 0;
        const double worst = worstLogit(c.value(QStringLiteral("logits")).toArray(), g.firstLogits, &top);
        EXPECT_LT(worst, 0.02 * top) << "largest logit " << top;
        EXPECT_EQ(g.tokens, expectedTokens);
    }
}

TEST(QwenTinyModelImages, PositionsOfAnImageFollowItsMergedGrid)
{
    const ModelContainer model(QwenTest::tinyModelDir().toStdString(), selectKernels());
    const QImage image(QwenTest::fixturesDir() + QStringLiteral("/images/gradient.png")); // 150 x 100: 5 x 3 merged
    const ModelContainer::Generation g = model.generate("", "Hallo", {image}, 1);
    const int n = int(g.promptIds.size());
    const int pad = model.config().imageTokenId;
    const auto first = std::find(g.promptIds.begin(), g.promptIds.end(), pad) - g.promptIds.begin();
    const int s = g.positions[std::size_t(first)];
    EXPECT_EQ(s, int(first));
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(g.positions[std::size_t(first + k)], s);
        EXPECT_EQ(g.positions[std::size_t(n + first + k)], s + k / 5);
        EXPECT_EQ(g.positions[std::size_t(2 * n + first + k)], s + k % 5);
    }
    // <|vision_end|> resumes past the largest position of the image.
    EXPECT_EQ(g.positions[std::size_t(first + 15)], s + 5);
}
