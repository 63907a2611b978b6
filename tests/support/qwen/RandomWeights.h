#pragma once
// Random 4-bit and bf16 weights made in memory, in the model folder's own layout.
#include "LocalQwenVLM/ModelConfig.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QwenTest {

struct Q4Storage {
    std::vector<unsigned char> q, scales, biases;
    LocalQwen::Q4Matrix matrix;
};

// Weights of about the given standard deviation; scales may be negative.
void fillQ4(Q4Storage& s, int rows, int cols, std::uint64_t seed, float std);
std::vector<float> dequantize(const LocalQwen::Q4Matrix& m);

struct Bf16Storage {
    std::vector<unsigned char> data;
    LocalQwen::Bf16Tensor tensor;
};
void fillBf16(Bf16Storage& s, std::vector<std::int64_t> shape, std::uint64_t seed, float mean, float std);

// A whole model of the given configuration with random weights (no file).
class RandomModel {
public:
    RandomModel(const LocalQwen::ModelConfig& config, std::uint64_t seed, bool withVision = true);
    const LocalQwen::ModelWeights& weights() const { return m_weights; }
    const LocalQwen::ModelConfig& config() const { return m_config; }
    std::size_t textWeightBytes() const { return m_textBytes; }
    std::size_t weightBytes() const { return m_allBytes; }

private:
    LocalQwen::Q4Matrix q4(int rows, int cols, float std);
    LocalQwen::Bf16Tensor bf16(std::vector<std::int64_t> shape, float mean, float std, bool text);

    LocalQwen::ModelConfig m_config;
    LocalQwen::ModelWeights m_weights;
    std::vector<std::unique_ptr<Q4Storage>> m_q4;
    std::vector<std::unique_ptr<Bf16Storage>> m_bf16;
    std::uint64_t m_seed;
    std::size_t m_textBytes = 0;
    std::size_t m_allBytes = 0;
};

// The real 4B model's configuration.
LocalQwen::ModelConfig qwen3vl4bConfig();

} // namespace QwenTest
