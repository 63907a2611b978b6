#include "LocalQwenVLM/ModelContainer.h"

#include "LocalQwenVLM/LocalQwenVLM.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace LocalQwen {

namespace {

void checkChatTemplate(const std::string& folder, const Tokenizer& tokenizer)
{
    QFile file(QString::fromStdString(folder + "/chat_template.jinja"));
    if (!file.open(QIODevice::ReadOnly))
        throw LoadError("cannot read chat_template.jinja");
    const QByteArray text = file.readAll();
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
    if (m_tokenizer.size() > m_config.text.vocab)
        throw LoadError("the tokenizer has more tokens than the model");
    const int imagePad = *m_tokenizer.tokenId("<|image_pad|>");
    if (m_config.imageTokenId >= 0 && m_config.imageTokenId != imagePad)
        throw LoadError("config.json and the tokenizer disagree on the image token");
    m_config.imageTokenId = imagePad;
    for (const char* stop : {"<|im_end|>", "<|endoftext|>"}) {
        const auto id = m_tokenizer.tokenId(stop);
        if (!id)
            throw LoadError(std::string("the tokenizer lacks ") + stop);
        m_stopIds.push_back(*id);
    }
    m_text = std::make_unique<TextModel>(m_config, m_weights, m_kernels);
}

std::string ModelContainer::respond(const std::string& instructions, const std::string& prompt,
                                    const std::vector<QImage>& images, int maxTokens) const
{
    if (!images.empty())
        throw std::runtime_error("images are not supported by this runtime yet");
    const Generation g = generate(chatPrompt(instructions, prompt, {}), images, maxTokens);
    return m_tokenizer.decode(g.tokens);
}

ModelContainer::Generation ModelContainer::generate(const std::string& promptText, const std::vector<QImage>& images,
                                                    int maxTokens) const
{
    Generation g;
    g.promptIds = m_tokenizer.encode(promptText);
    const int n = int(g.promptIds.size());
    if (n == 0 || std::int64_t(n) + maxTokens > kMaxPositions)
        throw std::length_error("the prompt is too long");
    const TextConfig& c = m_config.text;
    auto session = m_text->newSession(n + maxTokens);
    std::vector<float> embeds(std::size_t(kPrefillBlock) * c.hidden);
    std::vector<int> positions(std::size_t(3) * kPrefillBlock);
    std::vector<float> logits(std::size_t(c.vocab));
    for (int start = 0; start < n; start += kPrefillBlock) {
        const int count = std::min(kPrefillBlock, n - start);
        for (int i = 0; i < count; ++i) {
            m_text->embed(g.promptIds[std::size_t(start + i)], embeds.data() + std::size_t(i) * c.hidden);
            for (int a = 0; a < 3; ++a)
                positions[std::size_t(a) * count + i] = start + i;
        }
        m_text->forward(*session, embeds.data(), count, positions.data(), nullptr,
                        start + count == n ? logits.data() : nullptr);
    }
    g.firstLogits = logits;
    int position = n;
    while (int(g.tokens.size()) < maxTokens) {
        const int next = argmax(logits.data(), c.vocab);
        if (std::find(m_stopIds.begin(), m_stopIds.end(), next) != m_stopIds.end())
            break;
        g.tokens.push_back(next);
        if (int(g.tokens.size()) == maxTokens)
            break;
        m_text->embed(next, embeds.data());
        const int pos[3] = {position, position, position};
        m_text->forward(*session, embeds.data(), 1, pos, nullptr, logits.data());
        ++position;
    }
    return g;
}

} // namespace LocalQwen
