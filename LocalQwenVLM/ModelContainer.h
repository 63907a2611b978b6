#pragma once
// A loaded model folder: the mapped weights checked against config.json, the tokenizer, the text
// model and the greedy generation of one request.
#include "LocalQwenVLM/ImageProcessor.h"
#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/ModelConfig.h"
#include "LocalQwenVLM/SafeTensors.h"
#include "LocalQwenVLM/TextModel.h"
#include "LocalQwenVLM/Tokenizer.h"
#include "LocalQwenVLM/VisionModel.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace LocalQwen {

class ModelContainer {
public:
    // Loads the folder strictly; throws LoadError.
    ModelContainer(const std::string& folder, const Kernels& kernels);

    const ModelConfig& config() const { return m_config; }
    const Tokenizer& tokenizer() const { return m_tokenizer; }
    const TextModel& text() const { return *m_text; }
    const VisionModel& vision() const { return *m_vision; }
    const PreprocessorConfig& preprocessor() const { return m_preprocessor; }
    const ModelWeights& weights() const { return m_weights; }

    struct Generation {
        std::vector<int> promptIds;
        std::vector<int> positions; // 3 x prompt length: time, row, column
        std::vector<int> tokens;     // the answer's ids, without the stop token
        std::vector<float> firstLogits; // the logits after the prompt
    };
    // One request: the chat prompt, greedy generation, the decoded answer.
    std::string respond(const std::string& instructions, const std::string& prompt, const std::vector<QImage>& images,
                        int maxTokens) const;

    // Greedy generation of at most maxTokens tokens after the chat prompt of the request.
    Generation generate(const std::string& instructions, const std::string& prompt, const std::vector<QImage>& images,
                        int maxTokens) const;

    // The largest number of positions one request may use (prompt and answer).
    static constexpr int kMaxPositions = 32768;
    static constexpr int kPrefillBlock = 64;

private:
    ModelConfig m_config;
    std::unique_ptr<SafeTensorsFile> m_file;
    ModelWeights m_weights;
    Tokenizer m_tokenizer;
    std::unique_ptr<TextModel> m_text;
    std::unique_ptr<VisionModel> m_vision;
    PreprocessorConfig m_preprocessor;
    std::vector<int> m_stopIds;
    const Kernels& m_kernels;
};

} // namespace LocalQwen
