#pragma once
// The text model on the CPU: embeddings from the 4-bit table, RMSNorm, attention with per-head
// q/k norms and interleaved multimodal rotary positions over a 16-bit KV cache, SwiGLU, the tied
// 4-bit output head.
#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/ModelConfig.h"
#include "LocalQwenVLM/WorkerPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace LocalQwen {

// Features added to the hidden states after the first text blocks, at the image positions.
struct DeepstackInput {
    std::vector<const float*> levels; // per level: [image tokens][hidden]
    const int* rowOf = nullptr;       // per token of the block: its image row, or -1
};

class TextModel {
public:
    TextModel(const ModelConfig& config, const ModelWeights& weights, const Kernels& kernels);

    class Session {
    public:
        int length() const { return m_length; }
        int capacity() const { return m_capacity; }
        std::size_t cacheBytes() const { return (m_keys.size() + m_values.size()) * sizeof(std::uint16_t); }
        // The threads its single-token steps run on between checks.
        int decodeThreads() const { return m_decodeThreads.chosen(); }

    private:
        friend class TextModel;
        int m_capacity = 0;
        int m_length = 0;
        std::vector<std::uint16_t> m_keys, m_values; // [layer][kv head][position][head dim]
        std::vector<float> m_x, m_norm, m_q, m_k, m_v, m_attn, m_gate, m_up, m_cos, m_sin;
        Q8Rows m_qa, m_qo, m_qi; // the quantized inputs of q/k/v and gate/up, of o, of down
        std::unique_ptr<std::atomic<int>[]> m_ready;     // per key/value head: its parts in the cache
        std::unique_ptr<std::atomic<int>[]> m_headsDone; // per key/value head: query heads rotated
        std::unique_ptr<std::atomic<int>[]> m_rowsDone;  // per k, v and q head: its rows computed
        int m_readyCount = 0;
        ThreadChoice m_decodeThreads;
    };

    // A fresh conversation with room for `capacity` positions.
    std::unique_ptr<Session> newSession(int capacity) const;
    std::size_t cacheBytesPerPosition() const;

    void embed(int token, float* out) const;
    // Appends n tokens (their input embeddings, n x hidden) at the given positions (3 x n: time,
    // row, column) and, when `logits` is given, writes the logits of the last one.
    void forward(Session& s, const float* embeds, int n, const int* positions, const DeepstackInput* deepstack,
                 float* logits) const;

    const TextConfig& config() const { return m_config; }
    const Kernels& kernels() const { return m_kernels; }

private:
    // The steps of one forward call over a block of n tokens: the session's buffers and the
    // rotary angles; the per-head norm and rotation of a q or k head of token i in place; the
    // block's RMSNorm into the quantized inputs of the products; a product's rows r0..r1 added to
    // the residual stream; the attention half of a layer with its chunk epilogue and its prompt
    // job; the MLP half of a layer.
    void prepare(Session& s, int n, const int* positions) const;
    void normRope(Session& s, float* v, const Bf16Tensor& weight, int i) const;
    void normQuantize(Session& s, int n, const Bf16Tensor& weight) const;
    void addRows(Session& s, int n, int r0, int r1) const;
    void attention(Session& s, int layer, int n) const;
    void qkvChunk(Session& s, int layer, int n, int index, int r0, int r1) const;
    void promptAttention(Session& s, int layer, int n) const;
    void mlp(Session& s, int layer, int n) const;
    // Query heads h0 <= h < h1 (of one key/value head) of token i of the block against the cache
    // into the attention output; `scores` holds a row of the session's capacity per query head.
    void attendHeads(Session& s, int layer, int i, int h0, int h1, float* scores) const;
    // Query head h of the prompt tokens i0 <= i < i0 + count (at most the scores rows) against the
    // keys each of them sees.
    void attendTokens(Session& s, int layer, int i0, int count, int h, float* scores) const;

    TextConfig m_config;
    const ModelWeights& m_weights;
    const Kernels& m_kernels;
    std::vector<double> m_invFreq;
    std::vector<int> m_slotAxis; // per frequency slot: 0 time, 1 row, 2 column
};

int argmax(const float* values, int n);

} // namespace LocalQwen
