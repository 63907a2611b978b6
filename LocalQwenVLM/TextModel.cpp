#include "LocalQwenVLM/TextModel.h"

#include "LocalQwenVLM/Numeric.h"
#include "LocalQwenVLM/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace LocalQwen {

void rmsNorm(const float* x, const Bf16Tensor& weight, int n, float eps, float* out)
{
    double ss = 0;
    for (int i = 0; i < n; ++i)
        ss += double(x[i]) * x[i];
    const float r = float(1.0 / std::sqrt(ss / n + eps));
    for (int i = 0; i < n; ++i)
        out[i] = x[i] * r * weight.at(std::size_t(i));
}

int argmax(const float* values, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] > values[best])
            best = i;
    return best;
}

TextModel::TextModel(const ModelConfig& config, const ModelWeights& weights, const Kernels& kernels)
    : m_config(config.text), m_weights(weights), m_kernels(kernels)
{
    const int slots = m_config.headDim / 2;
    m_invFreq.resize(std::size_t(slots));
    m_slotAxis.resize(std::size_t(slots));
    for (int j = 0; j < slots; ++j) {
        m_invFreq[std::size_t(j)] = double(float(1.0 / std::pow(m_config.ropeTheta, double(2 * j) / m_config.headDim)));
        int axis = 0;
        if (j % 3 == 1 && j < 3 * m_config.mropeSection[1])
            axis = 1;
        else if (j % 3 == 2 && j < 3 * m_config.mropeSection[2])
            axis = 2;
        m_slotAxis[std::size_t(j)] = axis;
    }
}

std::size_t TextModel::cacheBytesPerPosition() const
{
    return std::size_t(m_config.layers) * 2 * std::size_t(m_config.kvHeads) * std::size_t(m_config.headDim)
        * sizeof(std::uint16_t);
}

std::unique_ptr<TextModel::Session> TextModel::newSession(int capacity) const
{
    auto s = std::make_unique<Session>();
    s->m_capacity = capacity;
    const std::size_t kv = std::size_t(m_config.kvHeads) * std::size_t(m_config.headDim);
    s->m_keys.resize(std::size_t(m_config.layers) * std::size_t(capacity) * kv);
    s->m_values.resize(s->m_keys.size());
    return s;
}

void TextModel::embed(int token, float* out) const
{
    const Q4Matrix& e = m_weights.embed;
    if (token < 0 || token >= e.rows)
        throw std::out_of_range("token outside the vocabulary");
    const unsigned char* row = e.q + std::size_t(token) * e.rowBytes();
    const unsigned char* sc = e.scales + std::size_t(token) * e.groups() * 2;
    const unsigned char* bi = e.biases + std::size_t(token) * e.groups() * 2;
    for (int g = 0; g < e.groups(); ++g) {
        const float s = loadBf16(sc, std::size_t(g)), b = loadBf16(bi, std::size_t(g));
        for (int j = 0; j < 32; ++j) {
            const unsigned char byte = row[32 * g + j];
            out[64 * g + 2 * j] = s * float(byte & 15) + b;
            out[64 * g + 2 * j + 1] = s * float(byte >> 4) + b;
        }
    }
}

void TextModel::attention(Session& s, int layer, int n) const
{
    const TextConfig& c = m_config;
    const int hd = c.headDim, kvw = c.kvHeads * hd, qw = c.heads * hd, group = c.heads / c.kvHeads;
    const std::size_t layerBase = std::size_t(layer) * std::size_t(s.m_capacity) * std::size_t(kvw);
    const std::uint16_t* keys = s.m_keys.data() + layerBase;
    const std::uint16_t* values = s.m_values.data() + layerBase;
    const float scale = 1.0f / std::sqrt(float(hd));
    const int start = s.m_length;
    const int pairs = n * c.heads;
    // Threads only pay off for enough work: waking them costs more than a small attention.
    const bool parallel = double(pairs) * double(start + n) * hd > double(1 << 18);
    const int chunks = parallel ? std::min(pairs, threadCount() * 4) : 1;
    const std::size_t need = std::size_t(chunks) * std::size_t(s.m_capacity);
    if (s.m_scores.size() < need)
        s.m_scores.resize(need);
    WorkerPool::instance().run(chunks, [&](int chunk) {
        float* scores = s.m_scores.data() + std::size_t(chunk) * std::size_t(s.m_capacity);
        for (int p = chunk * pairs / chunks; p < (chunk + 1) * pairs / chunks; ++p) {
            const int i = p / c.heads, h = p % c.heads, kh = h / group;
            const float* q = s.m_q.data() + std::size_t(i) * qw + std::size_t(h) * hd;
            const int keysSeen = start + i + 1;
            float top = -INFINITY;
            for (int j = 0; j < keysSeen; ++j) {
                const float v = m_kernels.dotF16(q, keys + std::size_t(j) * kvw + std::size_t(kh) * hd, hd) * scale;
                scores[j] = v;
                top = std::max(top, v);
            }
            const float sum = m_kernels.expShifted(scores, keysSeen, top);
            float* out = s.m_attn.data() + std::size_t(i) * qw + std::size_t(h) * hd;
            std::fill(out, out + hd, 0.0f);
            const float inv = 1.0f / sum;
            for (int j = 0; j < keysSeen; ++j)
                m_kernels.axpyF16(scores[j] * inv, values + std::size_t(j) * kvw + std::size_t(kh) * hd, out, hd);
        }
    });
}

void TextModel::forward(Session& s, const float* embeds, int n, const int* positions, const DeepstackInput* deepstack,
                        float* logits) const
{
    const TextConfig& c = m_config;
    if (n <= 0)
        return;
    if (s.m_length + n > s.m_capacity)
        throw std::length_error("the conversation is longer than its session");
    const int H = c.hidden, hd = c.headDim, qw = c.heads * hd, kvw = c.kvHeads * hd, I = c.intermediate;
    const int slots = hd / 2;
    s.m_x.assign(embeds, embeds + std::size_t(n) * H);
    s.m_norm.resize(std::size_t(n) * std::max(H, qw));
    s.m_q.resize(std::size_t(n) * qw);
    s.m_k.resize(std::size_t(n) * kvw);
    s.m_v.resize(std::size_t(n) * kvw);
    s.m_attn.resize(std::size_t(n) * qw);
    s.m_gate.resize(std::size_t(n) * I);
    s.m_up.resize(std::size_t(n) * I);
    s.m_cos.resize(std::size_t(n) * slots);
    s.m_sin.resize(std::size_t(n) * slots);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < slots; ++j) {
            const double angle = double(float(positions[m_slotAxis[std::size_t(j)] * n + i])) * m_invFreq[std::size_t(j)];
            s.m_cos[std::size_t(i) * slots + j] = float(std::cos(angle));
            s.m_sin[std::size_t(i) * slots + j] = float(std::sin(angle));
        }
    }
    auto rope = [&](float* v, int i) {
        const float* cs = s.m_cos.data() + std::size_t(i) * slots;
        const float* sn = s.m_sin.data() + std::size_t(i) * slots;
        for (int j = 0; j < slots; ++j) {
            const float a = v[j], b = v[j + slots];
            v[j] = a * cs[j] - b * sn[j];
            v[j + slots] = b * cs[j] + a * sn[j];
        }
    };
    // Per-token work goes to the workers only for a block of tokens.
    auto perToken = [&](int count, auto&& body) {
        if (count > 1)
            WorkerPool::instance().run(count, body);
        else
            body(0);
    };
    for (int l = 0; l < c.layers; ++l) {
        const TextLayerWeights& w = m_weights.layers[std::size_t(l)];
        perToken(n, [&](int i) {
            rmsNorm(s.m_x.data() + std::size_t(i) * H, w.inputNorm, H, c.rmsEps, s.m_norm.data() + std::size_t(i) * H);
        });
        s.m_qa.quantize(s.m_norm.data(), n, H, H);
        const Q4Product qkv[] = {{&w.q, s.m_q.data(), qw}, {&w.k, s.m_k.data(), kvw}, {&w.v, s.m_v.data(), kvw}};
        q4MatmulMany(m_kernels, qkv, 3, s.m_qa);
        const std::size_t layerBase = std::size_t(l) * std::size_t(s.m_capacity) * std::size_t(kvw);
        perToken(n, [&](int i) {
            std::vector<float> headNorm(static_cast<std::size_t>(hd));
            for (int h = 0; h < c.heads; ++h) {
                float* q = s.m_q.data() + std::size_t(i) * qw + std::size_t(h) * hd;
                rmsNorm(q, w.qNorm, hd, c.rmsEps, headNorm.data());
                std::copy(headNorm.begin(), headNorm.end(), q);
                rope(q, i);
            }
            std::uint16_t* kc = s.m_keys.data() + layerBase + std::size_t(s.m_length + i) * kvw;
            std::uint16_t* vc = s.m_values.data() + layerBase + std::size_t(s.m_length + i) * kvw;
            for (int h = 0; h < c.kvHeads; ++h) {
                float* k = s.m_k.data() + std::size_t(i) * kvw + std::size_t(h) * hd;
                rmsNorm(k, w.kNorm, hd, c.rmsEps, headNorm.data());
                std::copy(headNorm.begin(), headNorm.end(), k);
                rope(k, i);
            }
            for (int e = 0; e < kvw; ++e) {
                kc[e] = floatToHalf(s.m_k[std::size_t(i) * kvw + e]);
                vc[e] = floatToHalf(s.m_v[std::size_t(i) * kvw + e]);
            }
        });
        attention(s, l, n);
        s.m_qa.quantize(s.m_attn.data(), n, qw, qw);
        q4Matmul(m_kernels, w.o, s.m_qa, s.m_norm.data(), H);
        for (std::size_t e = 0; e < std::size_t(n) * H; ++e)
            s.m_x[e] += s.m_norm[e];

        perToken(n, [&](int i) {
            rmsNorm(s.m_x.data() + std::size_t(i) * H, w.postNorm, H, c.rmsEps, s.m_norm.data() + std::size_t(i) * H);
        });
        s.m_qa.quantize(s.m_norm.data(), n, H, H);
        const Q4Product gateUp[] = {{&w.gate, s.m_gate.data(), I}, {&w.up, s.m_up.data(), I}};
        q4MatmulMany(m_kernels, gateUp, 2, s.m_qa);
        perToken(n, [&](int i) {
            for (std::size_t e = std::size_t(i) * I; e < std::size_t(i + 1) * I; ++e) {
                const float g = s.m_gate[e];
                s.m_gate[e] = g / (1.0f + std::exp(-g)) * s.m_up[e];
            }
        });
        s.m_qa.quantize(s.m_gate.data(), n, I, I);
        q4Matmul(m_kernels, w.down, s.m_qa, s.m_norm.data(), H);
        for (std::size_t e = 0; e < std::size_t(n) * H; ++e)
            s.m_x[e] += s.m_norm[e];

        if (deepstack && l < int(deepstack->levels.size())) {
            for (int i = 0; i < n; ++i) {
                const int row = deepstack->rowOf[i];
                if (row < 0)
                    continue;
                const float* f = deepstack->levels[std::size_t(l)] + std::size_t(row) * H;
                float* x = s.m_x.data() + std::size_t(i) * H;
                for (int e = 0; e < H; ++e)
                    x[e] += f[e];
            }
        }
    }
    s.m_length += n;
    if (logits) {
        rmsNorm(s.m_x.data() + std::size_t(n - 1) * H, m_weights.finalNorm, H, c.rmsEps, s.m_norm.data());
        s.m_qa.quantize(s.m_norm.data(), 1, H, H);
        q4Matmul(m_kernels, m_weights.lmHead, s.m_qa, logits, m_weights.lmHead.rows);
    }
}

} // namespace LocalQwen
