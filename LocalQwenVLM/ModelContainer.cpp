/*
 * Loads a model folder and answers chat requests with images by greedy generation. The constructor
 * reads configuration, weights and tokenizer in an order that lets later steps be checked against
 * earlier ones, then builds the text and vision models over them. A request encodes its images,
 * builds a prompt with room for their tokens, assigns three-axis positions and feeds the text
 * model block by block before choosing answer tokens one at a time. What grows during a request
 * lives in a session made for it, not in the container.
 */
#include "LocalQwenVLM/ModelContainer.h"

#include "LocalQwenVLM/LocalQwenVLM.h"
#include "LocalQwenVLM/WorkerPool.h"

#include <algorithm>
#include <stdexcept>

namespace LocalQwen {

namespace {

// The template is only searched for the markers, not rendered. Each marker must also be a token of
// the tokenizer; the constructor later dereferences the id of <|image_pad|> on the strength of
// this check.
void checkChatTemplate(const std::string& folder, const Tokenizer& tokenizer)
{
    const QByteArray text = ModelFile(folder + "/chat_template.jinja", "chat_template.jinja", kSettingsFileLimit).readAll();
    for (const char* marker : {"<|im_start|>", "<|im_end|>", "<|vision_start|>", "<|image_pad|>", "<|vision_end|>"}) {
        if (!text.contains(marker))
            throw LoadError(std::string("chat_template.jinja lacks ") + marker);
        if (!tokenizer.tokenId(marker))
            throw LoadError(std::string("the tokenizer lacks ") + marker);
    }
}

} // namespace

ModelContainer::ModelContainer(const std::string& folder, const Kernels& kernels)
    : m_kernels(kernels)
{
    m_config = parseModelConfig(folder + "/config.json");
    m_file = std::make_unique<SafeTensorsFile>(folder + "/model.safetensors");
    m_weights = bindWeights(*m_file, m_config);
    m_tokenizer = Tokenizer::loadFolder(folder);
    checkChatTemplate(folder, m_tokenizer);
    // Ids index the embedding rows, and embed() throws for one past the vocabulary. A tokenizer
    // with fewer tokens than the model is accepted.
    if (m_tokenizer.size() > m_config.text.vocab)
        throw LoadError("the tokenizer has more tokens than the model");
    const int imagePad = *m_tokenizer.tokenId("<|image_pad|>");
    // A negative id in the configuration skips the comparison. The tokenizer's id is stored either
    // way, and generate() finds image tokens by it.
    if (m_config.imageTokenId >= 0 && m_config.imageTokenId != imagePad)
        throw LoadError("config.json and the tokenizer disagree on the image token");
    m_config.imageTokenId = imagePad;
    for (const char* stop : {"<|im_end|>", "<|endoftext|>"}) {
        const auto id = m_tokenizer.tokenId(stop);
        if (!id)
            throw LoadError(std::string("the tokenizer lacks ") + stop);
        m_stopIds.push_back(*id);
    }
    m_preprocessor = parsePreprocessorConfig(folder + "/preprocessor_config.json");
    if (m_preprocessor.patch != m_config.vision.patch || m_preprocessor.merge != m_config.vision.merge
        || m_preprocessor.temporalPatch != m_config.vision.temporalPatch)
        throw LoadError("preprocessor_config.json and config.json disagree on the patches");
    m_text = std::make_unique<TextModel>(m_config, m_weights, m_kernels);
    m_vision = std::make_unique<VisionModel>(m_config, m_weights, m_kernels);
}

std::string ModelContainer::respond(const std::string& instructions, const std::string& prompt,
                                    const std::vector<QImage>& images, int maxTokens) const
{
    return m_tokenizer.decode(generate(instructions, prompt, images, maxTokens).tokens);
}

ModelContainer::Generation ModelContainer::generate(const std::string& instructions, const std::string& prompt,
                                                    const std::vector<QImage>& images, int maxTokens) const
{
    const TextConfig& c = m_config.text;
    // Images and the prompt on every thread (the last request's answer may have run on fewer).
    threadCount();
    WorkerPool::instance().setActive(WorkerPool::instance().threads());
    std::vector<VisionModel::Features> features;
    std::vector<int> counts;
    int imageTokens = 0;
    for (const QImage& image : images) {
        // Images are encoded before the prompt is built, because chatPrompt() needs to know how
        // many tokens each of them takes.
        features.push_back(m_vision->encode(preprocessImage(image, m_preprocessor, imageTokenBudget())));
        counts.push_back(features.back().tokens);
        imageTokens += counts.back();
    }
    Generation g;
    g.promptIds = m_tokenizer.encode(chatPrompt(instructions, prompt, counts));
    const int n = int(g.promptIds.size());
    // The sum is taken in 64 bits, so a huge maxTokens cannot wrap past the limit. A prompt of
    // 32000 tokens leaves room for an answer of 768.
    if (n == 0 || std::int64_t(n) + maxTokens > kMaxPositions)
        throw std::length_error("the prompt is too long");

    // Positions: text counts up on all three axes; an image starting at s takes time s, row s + r
    // and column s + c over its merged grid; the text after it resumes past its largest position.
    g.positions.assign(std::size_t(3) * n, 0);
    // For each prompt token, its row in the images' concatenated features, or -1 for text.
    std::vector<int> imageRow(static_cast<std::size_t>(n), -1);
    // With three text tokens and then an image of 2 rows by 4 columns, the text takes 0, 1, 2 and
    // the image starts at 3. Its token 5 gets time 3, row 3 + 5 / 4 = 4 and column 3 + 5 % 4 = 4.
    // The text after it resumes at 3 + max(2, 4) = 7.
    int next = 0, image = -1, within = 0, start = 0, row = 0;
    for (int i = 0; i < n; ++i) {
        if (g.promptIds[std::size_t(i)] != m_config.imageTokenId) {
            for (int a = 0; a < 3; ++a)
                g.positions[std::size_t(a) * n + i] = next;
            ++next;
            continue;
        }
        // Images are told apart by their token counts alone, so two of them may follow each other
        // without text between.
        if (within == 0) {
            if (++image >= int(features.size()))
                throw std::invalid_argument("more image tokens than images");
            start = next;
        }
        const VisionModel::Features& f = features[std::size_t(image)];
        g.positions[std::size_t(i)] = start;
        g.positions[std::size_t(n) + i] = start + within / f.mergedCols;
        g.positions[std::size_t(2) * n + i] = start + within % f.mergedCols;
        imageRow[std::size_t(i)] = row++;
        if (++within == f.tokens) {
            next = start + std::max(f.mergedRows, f.mergedCols);
            within = 0;
        }
    }
    // The first test catches images that got no tokens in the prompt, the second a last image cut
    // short.
    if (row != imageTokens || within != 0)
        throw std::invalid_argument("the prompt's image tokens do not match the images");

    // The images' features, concatenated, for the embeddings and the deepstack levels.
    std::vector<float> merged;
    // One array per deepstack level, in the same row order as merged, so that one row index serves
    // them all.
    std::vector<std::vector<float>> levels(m_config.vision.deepstack.size());
    for (const VisionModel::Features& f : features) {
        merged.insert(merged.end(), f.merged.begin(), f.merged.end());
        for (std::size_t l = 0; l < levels.size(); ++l)
            levels[l].insert(levels[l].end(), f.deepstack[l].begin(), f.deepstack[l].end());
    }

    auto session = m_text->newSession(n + maxTokens);
    std::vector<float> embeds(std::size_t(kPrefillBlock) * c.hidden);
    std::vector<int> positions(std::size_t(3) * kPrefillBlock);
    std::vector<float> logits(std::size_t(c.vocab));
    for (int begin = 0; begin < n; begin += kPrefillBlock) {
        // A prompt of 150 tokens goes in as blocks of 64, 64 and 22.
        const int count = std::min(kPrefillBlock, n - begin);
        bool hasImage = false;
        for (int i = 0; i < count; ++i) {
            const int r = imageRow[std::size_t(begin + i)];
            float* e = embeds.data() + std::size_t(i) * c.hidden;
            if (r >= 0) {
                std::copy_n(merged.data() + std::size_t(r) * c.hidden, c.hidden, e);
                hasImage = true;
            } else {
                m_text->embed(g.promptIds[std::size_t(begin + i)], e);
            }
            // forward() expects the three axes `count` apart, so the positions are repacked for
            // each block, the short last one included.
            for (int a = 0; a < 3; ++a)
                positions[std::size_t(a) * count + i] = g.positions[std::size_t(a) * n + begin + i];
        }
        DeepstackInput deepstack;
        if (hasImage) {
            for (const auto& level : levels)
                deepstack.levels.push_back(level.data());
            // Shifted to the block's first token, while the values in it still index the features
            // of the whole request.
            deepstack.rowOf = imageRow.data() + begin;
        }
        // Only the last block asks for logits; earlier blocks just fill the session's cache.
        m_text->forward(*session, embeds.data(), count, positions.data(), hasImage ? &deepstack : nullptr,
                        begin + count == n ? logits.data() : nullptr);
    }
    g.firstLogits = logits;
    // The answer continues from the position after the prompt, which can be below n: the 11 tokens
    // of the example above end with next at 7.
    int position = next;
    while (int(g.tokens.size()) < maxTokens) {
        const int token = argmax(logits.data(), c.vocab);
        if (std::find(m_stopIds.begin(), m_stopIds.end(), token) != m_stopIds.end())
            break;
        g.tokens.push_back(token);
        // The last allowed token is not run through the model, since nothing would read its
        // logits.
        if (int(g.tokens.size()) == maxTokens)
            break;
        m_text->embed(token, embeds.data());
        const int pos[3] = {position, position, position};
        m_text->forward(*session, embeds.data(), 1, pos, nullptr, logits.data());
        ++position;
    }
    return g;
}

} // namespace LocalQwen
