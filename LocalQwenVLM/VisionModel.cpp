#include "LocalQwenVLM/VisionModel.h"

#include "LocalQwenVLM/WorkerPool.h"

#include <algorithm>
#include <cmath>

namespace LocalQwen {

namespace {

void layerNorm(const float* x, const Bf16Tensor& w, const Bf16Tensor& b, int n, float* out)
{
    double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += x[i];
    mean /= n;
    double var = 0;
    for (int i = 0; i < n; ++i)
        var += (x[i] - mean) * (x[i] - mean);
    var /= n;
    const float r = float(1.0 / std::sqrt(var + 1e-6));
    for (int i = 0; i < n; ++i)
        out[i] = float(x[i] - mean) * r * w.at(std::size_t(i)) + b.at(std::size_t(i));
}

float geluTanh(float x)
{
    return 0.5f * x * (1.0f + std::tanh(0.7978845608028654f * (x + 0.044715f * x * x * x)));
}

float geluErf(float x) { return 0.5f * x * (1.0f + std::erf(x * 0.7071067811865476f)); }

template<typename F>
void perRow(int rows, F&& body)
{
    if (rows > 1)
        WorkerPool::instance().run(std::min(rows, threadCount() * 8), [&](int chunk) {
            const int chunks = std::min(rows, threadCount() * 8);
            for (int r = chunk * rows / chunks; r < (chunk + 1) * rows / chunks; ++r)
                body(r);
        });
    else if (rows == 1)
        body(0);
}

} // namespace

VisionModel::VisionModel(const ModelConfig& config, const ModelWeights& weights, const Kernels& kernels)
    : m_config(config.vision), m_textHidden(config.text.hidden), m_weights(weights), m_kernels(kernels)
{
    const VisionConfig& v = m_config;
    const int P = v.patch, C = v.inChannels, T = v.temporalPatch;
    m_patchWeight.assign(std::size_t(v.hidden) * P * P * C, 0.0f);
    // The MLX weight is [hidden, frames, y, x, channel]; a still image repeats its frame.
    for (int o = 0; o < v.hidden; ++o)
        for (int t = 0; t < T; ++t)
            for (int e = 0; e < P * P * C; ++e)
                m_patchWeight[std::size_t(o) * P * P * C + e] +=
                    weights.patchW.at((std::size_t(o) * T + t) * std::size_t(P * P * C) + e);
}

double VisionModel::multiplyAdds(int n) const
{
    const VisionConfig& v = m_config;
    const double H = v.hidden, M = H * v.merge * v.merge, tokens = n / double(v.merge * v.merge);
    double perBlock = n * (H * 3 * H + H * H + 2 * H * v.intermediate) + 2.0 * n * double(n) * H;
    return n * H * v.patch * v.patch * 3 + v.depth * perBlock
        + tokens * (M * M + M * m_textHidden) * (1 + v.deepstack.size());
}

void VisionModel::linear(const Bf16Tensor& w, const Bf16Tensor& b, int rows, int cols, const float* x, int tokens,
                         float* y) const
{
    bf16Matmul(m_kernels, w, b, rows, cols, x, cols, tokens, y, rows);
}

// Full attention within the image, per head, over key tiles with a running softmax: no n x n
// matrix is ever held. Four queries at a time share every loaded key and value vector.
void VisionModel::attention(const float* qkv, int n, const std::vector<float>& cosTable,
                            const std::vector<float>& sinTable, float* out) const
{
    const int H = m_config.hidden, heads = m_config.heads, hd = H / heads, half = hd / 2;
    const float scale = 1.0f / std::sqrt(float(hd));
    constexpr int kQueries = 16, kKeys = 64, kGroup = 4;
    const int tiles = (n + kKeys - 1) / kKeys;
    // Rotated queries and the values head-major, [head][patch][hd]; the rotated keys per head and
    // tile of 64 transposed, [head][tile][hd][64] (zero past the last key), so that a tile's
    // element e of 64 keys is one contiguous vector run. (Rows of the fused projection are
    // 3 * hidden apart, a stride that maps every row to the same cache set.)
    std::vector<float> q(std::size_t(n) * H), kt(std::size_t(heads) * tiles * hd * kKeys, 0.0f),
        vals(std::size_t(n) * H);
    perRow(n, [&](int i) {
        const float* row = qkv + std::size_t(i) * 3 * H;
        const float* cs = cosTable.data() + std::size_t(i) * half;
        const float* sn = sinTable.data() + std::size_t(i) * half;
        for (int h = 0; h < heads; ++h) {
            float* qo = q.data() + (std::size_t(h) * n + i) * hd;
            float* ko = kt.data() + ((std::size_t(h) * tiles + i / kKeys) * hd) * kKeys + i % kKeys;
            const float* qi = row + h * hd;
            const float* ki = row + H + h * hd;
            std::copy(row + 2 * H + h * hd, row + 2 * H + (h + 1) * hd, vals.data() + (std::size_t(h) * n + i) * hd);
            for (int j = 0; j < half; ++j) {
                qo[j] = qi[j] * cs[j] - qi[j + half] * sn[j];
                qo[j + half] = qi[j + half] * cs[j] + qi[j] * sn[j];
                ko[std::size_t(j) * kKeys] = ki[j] * cs[j] - ki[j + half] * sn[j];
                ko[std::size_t(j + half) * kKeys] = ki[j + half] * cs[j] + ki[j] * sn[j];
            }
        }
    });
    const int queryBlocks = (n + kQueries - 1) / kQueries;
    WorkerPool::instance().run(heads * queryBlocks, [&](int job) {
        const int h = job / queryBlocks, q0 = (job % queryBlocks) * kQueries, q1 = std::min(n, q0 + kQueries);
        float scores[kQueries][kKeys];
        float top[kQueries], sum[kQueries], tileTop[kGroup];
        std::vector<float> acc(std::size_t(kQueries) * hd, 0.0f);
        for (int i = 0; i < kQueries; ++i) {
            top[i] = -INFINITY;
            sum[i] = 0;
        }
        for (int t = 0; t < tiles; ++t) {
            const int k0 = t * kKeys, nk = std::min(n, k0 + kKeys) - k0;
            const float* keys = kt.data() + (std::size_t(h) * tiles + t) * hd * kKeys;
            for (int i0 = q0; i0 < q1; i0 += kGroup) {
                const int nq = std::min(kGroup, q1 - i0);
                m_kernels.scoresTileF32(q.data() + (std::size_t(h) * n + i0) * hd, hd, nq, keys, kKeys, nk, hd, scale,
                                        scores[i0 - q0], kKeys, tileTop);
                for (int i = i0; i < i0 + nq; ++i) {
                    const float newTop = std::max(top[i - q0], tileTop[i - i0]);
                    const float rescale = std::exp(top[i - q0] - newTop);
                    float* a = acc.data() + std::size_t(i - q0) * hd;
                    for (int e = 0; e < hd; ++e)
                        a[e] *= rescale;
                    sum[i - q0] = sum[i - q0] * rescale + m_kernels.expShifted(scores[i - q0], nk, newTop);
                    top[i - q0] = newTop;
                }
                m_kernels.weightedSumTileF32(scores[i0 - q0], kKeys, nq, vals.data() + (std::size_t(h) * n + k0) * hd,
                                             hd, nk, hd, acc.data() + std::size_t(i0 - q0) * hd, hd);
            }
        }
        for (int i = q0; i < q1; ++i) {
            const float inv = 1.0f / sum[i - q0];
            const float* a = acc.data() + std::size_t(i - q0) * hd;
            float* o = out + std::size_t(i) * H + h * hd;
            for (int e = 0; e < hd; ++e)
                o[e] = a[e] * inv;
        }
    });
}

void VisionModel::mergerForward(const MergerWeights& m, bool postShuffleNorm, const std::vector<float>& x, int n,
                                std::vector<float>& out) const
{
    const int H = m_config.hidden, group = m_config.merge * m_config.merge, M = H * group, tokens = n / group;
    std::vector<float> normed(std::size_t(n) * H);
    if (postShuffleNorm)
        perRow(tokens, [&](int t) { layerNorm(x.data() + std::size_t(t) * M, m.normW, m.normB, M, normed.data() + std::size_t(t) * M); });
    else
        perRow(n, [&](int i) { layerNorm(x.data() + std::size_t(i) * H, m.normW, m.normB, H, normed.data() + std::size_t(i) * H); });
    std::vector<float> hidden(std::size_t(tokens) * M);
    linear(m.fc1W, m.fc1B, M, M, normed.data(), tokens, hidden.data());
    perRow(tokens, [&](int t) {
        for (int e = 0; e < M; ++e)
            hidden[std::size_t(t) * M + e] = geluErf(hidden[std::size_t(t) * M + e]);
    });
    out.assign(std::size_t(tokens) * m_textHidden, 0.0f);
    linear(m.fc2W, m.fc2B, m_textHidden, M, hidden.data(), tokens, out.data());
}

VisionModel::Features VisionModel::encode(const ImagePatches& p) const
{
    const VisionConfig& v = m_config;
    const int n = p.gridH * p.gridW, H = v.hidden, M = v.merge, hd = H / v.heads, half = hd / 2;
    Features f;
    f.mergedRows = p.gridH / M;
    f.mergedCols = p.gridW / M;
    f.tokens = n / (M * M);

    // Patch embedding and interpolated position embedding.
    std::vector<float> x(std::size_t(n) * H);
    const int values = p.patchValues;
    constexpr int kPatchTile = 64;
    WorkerPool::instance().run(std::min(H, threadCount() * 4), [&](int chunk) {
        const int chunks = std::min(H, threadCount() * 4);
        // A tile of patches stays in cache while every output of the chunk reads it.
        for (int i0 = 0; i0 < n; i0 += kPatchTile) {
            const int count = std::min(kPatchTile, n - i0);
            for (int o = chunk * H / chunks; o < (chunk + 1) * H / chunks; ++o) {
                float s[kPatchTile];
                m_kernels.scoresF32(m_patchWeight.data() + std::size_t(o) * values,
                                    p.values.data() + std::size_t(i0) * values, values, count, values, 1.0f, s);
                const float b = m_weights.patchB.at(std::size_t(o));
                for (int i = 0; i < count; ++i)
                    x[std::size_t(i0 + i) * H + o] = s[i] + b;
            }
        }
    });
    const int side = int(std::lround(std::sqrt(double(v.positions))));
    std::vector<int> rowOf(static_cast<std::size_t>(n)), colOf(static_cast<std::size_t>(n));
    {
        int i = 0;
        for (int bh = 0; bh < p.gridH / M; ++bh)
            for (int bw = 0; bw < p.gridW / M; ++bw)
                for (int ih = 0; ih < M; ++ih)
                    for (int iw = 0; iw < M; ++iw, ++i) {
                        rowOf[std::size_t(i)] = bh * M + ih;
                        colOf[std::size_t(i)] = bw * M + iw;
                    }
    }
    auto grid = [&](int index, int count) {
        return count > 1 ? double(index) * (side - 1) / double(count - 1) : 0.0;
    };
    perRow(n, [&](int i) {
        const double hy = grid(rowOf[std::size_t(i)], p.gridH), wx = grid(colOf[std::size_t(i)], p.gridW);
        const int y0 = int(hy), x0 = int(wx), y1 = std::min(y0 + 1, side - 1), x1 = std::min(x0 + 1, side - 1);
        const float dy = float(hy - y0), dx = float(wx - x0);
        const int idx[4] = {y0 * side + x0, y0 * side + x1, y1 * side + x0, y1 * side + x1};
        const float wt[4] = {(1 - dy) * (1 - dx), (1 - dy) * dx, dy * (1 - dx), dy * dx};
        float* xi = x.data() + std::size_t(i) * H;
        for (int c = 0; c < 4; ++c)
            for (int e = 0; e < H; ++e)
                xi[e] += wt[c] * m_weights.posEmbed.at(std::size_t(idx[c]) * H + e);
    });
    // 2-D rotary angles: the first half of the slots follow the row, the second the column.
    std::vector<float> cosTable(std::size_t(n) * half), sinTable(std::size_t(n) * half);
    const int quarter = half / 2;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < half; ++j) {
            const int slot = j < quarter ? j : j - quarter;
            const float invFreq = float(1.0 / std::pow(10000.0, double(2 * slot) / half));
            const float angle = float(j < quarter ? rowOf[std::size_t(i)] : colOf[std::size_t(i)]) * invFreq;
            cosTable[std::size_t(i) * half + j] = std::cos(angle);
            sinTable[std::size_t(i) * half + j] = std::sin(angle);
        }
    }

    std::vector<float> normed(std::size_t(n) * H), qkv(std::size_t(n) * 3 * H), attn(std::size_t(n) * H),
        mlp(std::size_t(n) * v.intermediate), delta(std::size_t(n) * H);
    for (int b = 0; b < v.depth; ++b) {
        const VisionBlockWeights& w = m_weights.visionBlocks[std::size_t(b)];
        perRow(n, [&](int i) { layerNorm(x.data() + std::size_t(i) * H, w.norm1w, w.norm1b, H, normed.data() + std::size_t(i) * H); });
        linear(w.qkvW, w.qkvB, 3 * H, H, normed.data(), n, qkv.data());
        attention(qkv.data(), n, cosTable, sinTable, attn.data());
        linear(w.projW, w.projB, H, H, attn.data(), n, delta.data());
        for (std::size_t e = 0; e < x.size(); ++e)
            x[e] += delta[e];
        perRow(n, [&](int i) { layerNorm(x.data() + std::size_t(i) * H, w.norm2w, w.norm2b, H, normed.data() + std::size_t(i) * H); });
        linear(w.fc1W, w.fc1B, v.intermediate, H, normed.data(), n, mlp.data());
        perRow(n, [&](int i) {
            float* r = mlp.data() + std::size_t(i) * v.intermediate;
            for (int e = 0; e < v.intermediate; ++e)
                r[e] = geluTanh(r[e]);
        });
        linear(w.fc2W, w.fc2B, H, v.intermediate, mlp.data(), n, delta.data());
        for (std::size_t e = 0; e < x.size(); ++e)
            x[e] += delta[e];
        const auto level = std::find(v.deepstack.begin(), v.deepstack.end(), b);
        if (level != v.deepstack.end()) {
            f.deepstack.emplace_back();
            mergerForward(m_weights.deepstackMergers[std::size_t(level - v.deepstack.begin())], true, x, n,
                          f.deepstack.back());
        }
    }
    mergerForward(m_weights.merger, false, x, n, f.merged);
    return f;
}

} // namespace LocalQwen
