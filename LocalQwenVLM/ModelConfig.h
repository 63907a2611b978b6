#pragma once
// The model folder's configuration and its weights as views into the mapped safetensors file.
#include "LocalQwenVLM/SafeTensors.h"

#include <QJsonObject>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LocalQwen {

// One of the folder's JSON settings files (at most kSettingsFileLimit bytes) as an object; `what`
// names it in the error.
QJsonObject readJsonObject(const std::string& path, const char* what);

struct TextConfig {
    int hidden = 0;
    int layers = 0;
    int heads = 0;
    int kvHeads = 0;
    int headDim = 0;
    int intermediate = 0;
    int vocab = 0;
    float rmsEps = 1e-6f;
    double ropeTheta = 0;
    std::array<int, 3> mropeSection {}; // frequency slots of time, row, column
    bool tiedEmbeddings = true;
};

struct VisionConfig {
    int depth = 0;
    int hidden = 0;
    int intermediate = 0;
    int heads = 0;
    int patch = 0;
    int temporalPatch = 0;
    int merge = 0;
    int positions = 0; // learned position embeddings, a square grid
    int outHidden = 0;
    int inChannels = 3;
    std::vector<int> deepstack; // vision blocks whose output feeds a deepstack merger
};

struct ModelConfig {
    TextConfig text;
    VisionConfig vision;
    int groupSize = 64;
    int bits = 4;
    int imageTokenId = -1;
    int visionStartTokenId = -1;
    int visionEndTokenId = -1;
};

// Reads config.json; throws LoadError on a model it does not know.
ModelConfig parseModelConfig(const std::string& path);

// An affine 4-bit matrix in the folder's own layout: row r holds cols/2 bytes, element 2j in the
// low nibble of byte j and 2j+1 in its high nibble; bf16 scale and bias per 64 columns.
struct Q4Matrix {
    int rows = 0;
    int cols = 0;
    const unsigned char* q = nullptr;
    const unsigned char* scales = nullptr; // bf16 [rows, cols/64], unaligned
    const unsigned char* biases = nullptr;
    std::size_t rowBytes() const { return std::size_t(cols) / 2; }
    int groups() const { return cols / 64; }
};

// A bf16 tensor (vision weights, norms), unaligned.
struct Bf16Tensor {
    std::vector<std::int64_t> shape;
    const unsigned char* data = nullptr;
    float at(std::size_t i) const;
};

struct TextLayerWeights {
    Bf16Tensor inputNorm, postNorm, qNorm, kNorm;
    Q4Matrix q, k, v, o, gate, up, down;
};

struct VisionBlockWeights {
    Bf16Tensor norm1w, norm1b, norm2w, norm2b;
    Bf16Tensor qkvW, qkvB, projW, projB, fc1W, fc1B, fc2W, fc2B;
};

struct MergerWeights {
    Bf16Tensor normW, normB, fc1W, fc1B, fc2W, fc2B;
};

struct ModelWeights {
    Q4Matrix embed;
    Q4Matrix lmHead; // the embedding itself when tied
    std::vector<TextLayerWeights> layers;
    Bf16Tensor finalNorm;
    Bf16Tensor patchW, patchB, posEmbed;
    std::vector<VisionBlockWeights> visionBlocks;
    MergerWeights merger;
    std::vector<MergerWeights> deepstackMergers;
};

// Checks every tensor of the file against the configuration (names, shapes, dtypes; nothing
// missing, nothing extra) and returns views into the mapping. Throws LoadError.
ModelWeights bindWeights(const SafeTensorsFile& file, const ModelConfig& config);

} // namespace LocalQwen
