#pragma once
// The vision tower: the patch embedding as one linear map (temporal weights summed), interpolated
// position embeddings, 2-D rotary positions, pre-LayerNorm blocks with attention tiled over keys,
// the merger and the deepstack mergers.
#include "LocalQwenVLM/ImageProcessor.h"
#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/ModelConfig.h"

#include <vector>

namespace LocalQwen {

class VisionModel {
public:
    VisionModel(const ModelConfig& config, const ModelWeights& weights, const Kernels& kernels);

    struct Features {
        int tokens = 0;                         // merged tokens
        int mergedRows = 0;                     // the merged grid, row-major
        int mergedCols = 0;
        std::vector<float> merged;              // tokens x text hidden
        std::vector<std::vector<float>> deepstack; // per level: tokens x text hidden
    };
    Features encode(const ImagePatches& patches) const;

    // Multiply-adds of encoding an image of `patches` patches (for the benchmark).
    double multiplyAdds(int patches) const;

private:
    void linear(const Bf16Tensor& w, const Bf16Tensor& b, int rows, int cols, const float* x, int tokens,
                float* y, Bf16Output output = Bf16Output::Store) const;
    // Floats of attention's scratch for n patches.
    std::size_t attentionScratch(int n) const;
    void attention(const float* qkv, int n, const std::vector<float>& cosTable, const std::vector<float>& sinTable,
                   float* scratch, float* out) const;
    void mergerForward(const MergerWeights& m, bool postShuffleNorm, const std::vector<float>& x, int patches,
                       std::vector<float>& out) const;

    VisionConfig m_config;
    int m_textHidden = 0;
    const ModelWeights& m_weights;
    const Kernels& m_kernels;
    std::vector<float> m_patchWeight; // hidden x (patch * patch * 3), rows (y, x, channel), frames summed
};

} // namespace LocalQwen
