/*
 * Turns the pixel patches of one image into rows of the text model's width. encode embeds the
 * patches, adds positions, then lets the blocks update one running array x, and last folds each
 * merge x merge group of patches into one token; selected blocks also pass x through a merger of
 * their own. The steps share one patch order in which the patches of a group are neighbours, so a
 * group can be read as one long row without copying. Parallel jobs write disjoint parts of their
 * output, so they need no locks.
 */
#include "LocalQwenVLM/VisionModel.h"

#include "LocalQwenVLM/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace LocalQwen {

namespace {

constexpr float kNormEps = 1e-6f;

// Storage written in full before it is read: no zeroing pass on one thread, and its pages are
// first touched by the threads that write them.
std::unique_ptr<float[]> uninitialised(std::size_t n)
{
    return std::make_unique_for_overwrite<float[]>(n);
}

// Runs body(r) once for each row, in contiguous chunks of nearly equal size. With 10 rows and 8
// chunks, chunk 3 covers rows 3 and 4 (3 * 10 / 8 = 3, 4 * 10 / 8 = 5). Bodies run at the same
// time on several threads, so a body may write only what belongs to its row. Zero rows do nothing.
template<typename F>
void perRow(int rows, F&& body)
{
    if (rows > 1)
        WorkerPool::instance().run(std::min(rows, threadCount() * 8), [&](int chunk) {
            // Must equal the count given to run above: with another divisor the chunk bounds would
            // skip or repeat rows.
            const int chunks = std::min(rows, threadCount() * 8);
            for (int r = chunk * rows / chunks; r < (chunk + 1) * rows / chunks; ++r)
                body(r);
        });
    else if (rows == 1)
        body(0);
}

} // namespace

// The vision config is copied, but weights and kernels are kept by reference and must outlive the
// model. Summing the frames once here replaces a pass per frame, since w0 * x + w1 * x = (w0 + w1)
// * x when both frames are the same.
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
    // Per block: the fused projection (3 * H * H), the output projection (H * H) and two MLP
    // layers, all linear in n; then n * n * H each for the scores and for the weighted sum of
    // values. The arithmetic is in double because n * n * H can exceed an int.
    double perBlock = n * (H * 3 * H + H * H + 2 * H * v.intermediate) + 2.0 * n * double(n) * H;
    return n * H * v.patch * v.patch * 3 + v.depth * perBlock
        + tokens * (M * M + M * m_textHidden) * (1 + v.deepstack.size());
}

void VisionModel::linear(const Bf16Tensor& w, const Bf16Tensor& b, int rows, int cols, const float* x, int tokens,
                         float* y, Bf16Output output) const
{
    bf16Matmul(m_kernels, w, b, rows, cols, x, cols, tokens, y, rows, output);
}

// Has to match how attention divides the buffer: n * H queries, n * H values, then keys rounded up
// to whole tiles.
std::size_t VisionModel::attentionScratch(int n) const
{
    const std::size_t H = std::size_t(m_config.hidden), tiles = std::size_t(n + kKeyTile - 1) / kKeyTile;
    return 2 * std::size_t(n) * H + tiles * kKeyTile * H;
}

// Full attention within the image, per head and block of queries, over tiles of transposed keys:
// no n x n matrix is ever held.
void VisionModel::attention(const float* qkv, int n, const std::vector<float>& cosTable,
                            const std::vector<float>& sinTable, float* scratch, float* out) const
{
    const int H = m_config.hidden, heads = m_config.heads, hd = H / heads, half = hd / 2;
    const float scale = 1.0f / std::sqrt(float(hd));
    constexpr int kQueries = 64;
    const int tiles = (n + kKeyTile - 1) / kKeyTile;
    // Rotated queries and the values head-major, [head][patch][hd]; the rotated keys per head and
    // tile transposed, [head][tile][hd][kKeyTile] (zero past the last key), so that a tile's
    // element e of its keys is one contiguous vector run. (Rows of the fused projection are
    // 3 * hidden apart, a stride that maps every row to the same cache set.) All three live in
    // `scratch`, kept from block to block.
    float* const q = scratch;
    float* const vals = q + std::size_t(n) * H;
    float* const kt = vals + std::size_t(n) * H;
    // The scratch starts uninitialised and the loop below writes only real keys, so the unused end
    // of each head's last tile is cleared here. When n is a multiple of kKeyTile there is no such
    // end.
    if (n % kKeyTile != 0)
        for (int h = 0; h < heads; ++h)
            for (int e = 0; e < hd; ++e) {
                float* row = kt + ((std::size_t(h) * tiles + tiles - 1) * hd + e) * kKeyTile;
                std::fill(row + n % kKeyTile, row + kKeyTile, 0.0f);
            }
    perRow(n, [&](int i) {
        const float* row = qkv + std::size_t(i) * 3 * H;
        const float* cs = cosTable.data() + std::size_t(i) * half;
        const float* sn = sinTable.data() + std::size_t(i) * half;
        thread_local std::vector<float> keys;
        keys.resize(std::size_t(H));
        // The output stride of n * hd places each head's rotated query straight into the
        // head-major layout. The keys go through a small buffer per thread instead, because they
        // still have to be transposed.
        m_kernels.rotaryHalves(row, heads, half, cs, sn, q + std::size_t(i) * hd, std::size_t(n) * hd);
        m_kernels.rotaryHalves(row + H, heads, half, cs, sn, keys.data(), std::size_t(hd));
        for (int h = 0; h < heads; ++h) {
            // Patch i takes lane i % kKeyTile of tile i / kKeyTile, and its successive elements
            // lie kKeyTile floats apart. Patches that share a tile write different lanes, so the
            // rows can run in parallel.
            float* ko = kt + ((std::size_t(h) * tiles + i / kKeyTile) * hd) * kKeyTile + i % kKeyTile;
            for (int e = 0; e < hd; ++e)
                ko[std::size_t(e) * kKeyTile] = keys[std::size_t(h) * hd + e];
            std::copy(row + 2 * H + h * hd, row + 2 * H + (h + 1) * hd, vals + (std::size_t(h) * n + i) * hd);
        }
    });
    const int queryBlocks = (n + kQueries - 1) / kQueries;
    // One job is one head with up to 64 queries. For n = 100 there are 2 blocks per head, so job 3
    // is head 1 with queries 64 to 99. It writes only columns h * hd to (h + 1) * hd of its own
    // patch rows, which leaves the heads side by side in out.
    WorkerPool::instance().run(heads * queryBlocks, [&](int job) {
        const int h = job / queryBlocks, q0 = (job % queryBlocks) * kQueries, q1 = std::min(n, q0 + kQueries);
        m_kernels.attendF32(q + (std::size_t(h) * n + q0) * hd, hd, q1 - q0,
                            kt + std::size_t(h) * tiles * hd * kKeyTile, vals + std::size_t(h) * n * hd, hd,
                            n, hd, scale, out + std::size_t(q0) * H + h * hd, H);
    });
}

// Projects each group of patches to one row of text width through two linear layers with a GELU
// between them. postShuffleNorm selects what is normalised: the joined row of M values, or each
// patch's H values separately. The norm weights must have the matching length. Both ways leave the
// same layout in normed, so the layers after them are shared.
void VisionModel::mergerForward(const MergerWeights& m, bool postShuffleNorm, const std::vector<float>& x, int n,
                                std::vector<float>& out) const
{
    const int H = m_config.hidden, group = m_config.merge * m_config.merge, M = H * group, tokens = n / group;
    const auto normed = uninitialised(std::size_t(n) * H);
    if (postShuffleNorm)
        perRow(tokens, [&](int t) {
            m_kernels.layerNorm(x.data() + std::size_t(t) * M, m.normW.data, m.normB.data, M, kNormEps,
                                normed.get() + std::size_t(t) * M);
        });
    else
        perRow(n, [&](int i) {
            m_kernels.layerNorm(x.data() + std::size_t(i) * H, m.normW.data, m.normB.data, H, kNormEps,
                                normed.get() + std::size_t(i) * H);
        });
    const auto hidden = uninitialised(std::size_t(tokens) * M);
    linear(m.fc1W, m.fc1B, M, M, normed.get(), tokens, hidden.get(), Bf16Output::GeluErf);
    out.assign(std::size_t(tokens) * m_textHidden, 0.0f);
    linear(m.fc2W, m.fc2B, m_textHidden, M, hidden.get(), tokens, out.data());
}

// Expects gridH and gridW to be multiples of merge, patchValues to equal the length of one row of
// m_patchWeight, and the patches to arrive group by group in the order built for rowOf and colOf
// below.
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
    constexpr int kPatchTile = 16;
    // Per job a tile of patches, in cache while every output passes; each job writes its own rows.
    WorkerPool::instance().run((n + kPatchTile - 1) / kPatchTile, [&](int tile) {
        // The last tile may be short: 100 patches make 7 tiles, and the last starts at 96 with a
        // count of 4.
        const int i0 = tile * kPatchTile, count = std::min(kPatchTile, n - i0);
        float s[kPatchTile];
        for (int o = 0; o < H; ++o) {
            m_kernels.scoresF32(m_patchWeight.data() + std::size_t(o) * values,
                                p.values.data() + std::size_t(i0) * values, values, count, values, 1.0f, s);
            const float b = m_weights.patchB.at(std::size_t(o));
            for (int i = 0; i < count; ++i)
                x[std::size_t(i0 + i) * H + o] = s[i] + b;
        }
    });
    // The position table is a square stored row by row. Rounding keeps a root that falls just
    // under a whole number from losing a row.
    const int side = int(std::lround(std::sqrt(double(v.positions))));
    std::vector<int> rowOf(static_cast<std::size_t>(n)), colOf(static_cast<std::size_t>(n));
    {
        // Walks the groups in row order and the patches inside each group. With merge 2 and a grid
        // 4 wide, patches 0 to 3 sit at (0,0), (0,1), (1,0), (1,1) and patch 4 at (0,2).
        int i = 0;
        for (int bh = 0; bh < p.gridH / M; ++bh)
            for (int bw = 0; bw < p.gridW / M; ++bw)
                for (int ih = 0; ih < M; ++ih)
                    for (int iw = 0; iw < M; ++iw, ++i) {
                        rowOf[std::size_t(i)] = bh * M + ih;
                        colOf[std::size_t(i)] = bw * M + iw;
                    }
    }
    // Stretches the patch grid over the table so that the first and last patches meet its edges.
    // With side 48 and count 24, index 23 gives 47 and index 1 about 2.04. A single row or column
    // maps to 0, which avoids dividing by zero.
    auto grid = [&](int index, int count) {
        return count > 1 ? double(index) * (side - 1) / double(count - 1) : 0.0;
    };
    perRow(n, [&](int i) {
        const double hy = grid(rowOf[std::size_t(i)], p.gridH), wx = grid(colOf[std::size_t(i)], p.gridW);
        // On the last row or column the next neighbour would lie outside the table. The clamp
        // keeps the index valid, and its weight is zero there because the fraction is 0.
        const int y0 = int(hy), x0 = int(wx), y1 = std::min(y0 + 1, side - 1), x1 = std::min(x0 + 1, side - 1);
        const float dy = float(hy - y0), dx = float(wx - x0);
        const int idx[4] = {y0 * side + x0, y0 * side + x1, y1 * side + x0, y1 * side + x1};
        // Bilinear weights, which add up to 1: dy = 0.25 and dx = 0.5 give 0.375, 0.375, 0.125,
        // 0.125.
        const float wt[4] = {(1 - dy) * (1 - dx), (1 - dy) * dx, dy * (1 - dx), dy * dx};
        float* xi = x.data() + std::size_t(i) * H;
        for (int c = 0; c < 4; ++c)
            for (int e = 0; e < H; ++e)
                xi[e] += wt[c] * m_weights.posEmbed.at(std::size_t(idx[c]) * H + e);
    });
    // 2-D rotary angles: the first half of the slots follow the row, the second the column.
    std::vector<float> cosTable(std::size_t(n) * half), sinTable(std::size_t(n) * half);
    const int quarter = half / 2;
    std::vector<float> invFreq(static_cast<std::size_t>(half));
    // Both halves use the same frequencies. With half = 32, slots 1 and 17 both get 10000^(-2/32),
    // about 0.56; one multiplies the row, the other the column.
    for (int j = 0; j < half; ++j)
        invFreq[std::size_t(j)] = float(1.0 / std::pow(10000.0, double(2 * (j < quarter ? j : j - quarter)) / half));
    perRow(n, [&](int i) {
        for (int j = 0; j < half; ++j) {
            const float angle = float(j < quarter ? rowOf[std::size_t(i)] : colOf[std::size_t(i)]) * invFreq[std::size_t(j)];
            cosTable[std::size_t(i) * half + j] = std::cos(angle);
            sinTable[std::size_t(i) * half + j] = std::sin(angle);
        }
    });

    // Allocated once and overwritten by each block. The rotary tables are shared as well, since
    // they depend only on patch positions.
    const auto normed = uninitialised(std::size_t(n) * H), qkv = uninitialised(std::size_t(n) * 3 * H),
               attn = uninitialised(std::size_t(n) * H), mlp = uninitialised(std::size_t(n) * v.intermediate);
    const auto scratch = uninitialised(attentionScratch(n));
    // Writes to normed and leaves x untouched, because the block's output is later added to the
    // unnormalised x.
    auto norm = [&](const Bf16Tensor& weight, const Bf16Tensor& bias) {
        perRow(n, [&](int i) {
            m_kernels.layerNorm(x.data() + std::size_t(i) * H, weight.data, bias.data, H, kNormEps,
                                normed.get() + std::size_t(i) * H);
        });
    };
    for (int b = 0; b < v.depth; ++b) {
        const VisionBlockWeights& w = m_weights.visionBlocks[std::size_t(b)];
        norm(w.norm1w, w.norm1b);
        linear(w.qkvW, w.qkvB, 3 * H, H, normed.get(), n, qkv.get());
        attention(qkv.get(), n, cosTable, sinTable, scratch.get(), attn.get());
        // Add accumulates into x, forming the residual connection. The second norm must come after
        // it so that the MLP sees the attention's result.
        linear(w.projW, w.projB, H, H, attn.get(), n, x.data(), Bf16Output::Add);
        norm(w.norm2w, w.norm2b);
        linear(w.fc1W, w.fc1B, v.intermediate, H, normed.get(), n, mlp.get(), Bf16Output::GeluTanh);
        linear(w.fc2W, w.fc2B, H, v.intermediate, mlp.get(), n, x.data(), Bf16Output::Add);
        // The position in the config's list picks the merger: with {5, 11, 17}, block 11 uses
        // merger 1. The features themselves are appended in block order, so they line up with the
        // list when it ascends.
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
