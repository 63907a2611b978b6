/*
 * Runs the text transformer on 4-bit weights, with a session that caches 16-bit keys and values of
 * the tokens seen so far. forward() sizes the scratch buffers and rotary tables with prepare(),
 * then takes the tokens through attention() and mlp() layer by layer, each adding its result to
 * m_x. Much of the work happens in the epilogues of matrix product chunks on the worker threads,
 * where atomic counters decide which chunk finds a head complete and carries on with it. All of
 * that changing state belongs to the Session, so a session can serve only one forward() at a time.
 */
#include "LocalQwenVLM/TextModel.h"

#include "LocalQwenVLM/Numeric.h"
#include "LocalQwenVLM/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace LocalQwen {

// The strict comparison gives ties to the lowest index, which keeps greedy generation repeatable.
int argmax(const float* values, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] > values[best])
            best = i;
    return best;
}

// Each slot stands for one rotated pair of head values and has a frequency and the position axis
// that drives it.
TextModel::TextModel(const ModelConfig& config, const ModelWeights& weights, const Kernels& kernels)
    : m_config(config.text), m_weights(weights), m_kernels(kernels)
{
    const int slots = m_config.headDim / 2;
    m_invFreq.resize(std::size_t(slots));
    m_slotAxis.resize(std::size_t(slots));
    for (int j = 0; j < slots; ++j) {
        // The frequency is rounded to float and only then widened, so the angles in prepare()
        // start from the single-precision value.
        m_invFreq[std::size_t(j)] = double(float(1.0 / std::pow(m_config.ropeTheta, double(2 * j) / m_config.headDim)));
        // The axes interleave as time, row, column. With mropeSection[1] = 20, the row axis takes
        // slots 1, 4, ... 58, twenty in all; slots past the sections fall back to time.
        int axis = 0;
        if (j % 3 == 1 && j < 3 * m_config.mropeSection[1])
            axis = 1;
        else if (j % 3 == 2 && j < 3 * m_config.mropeSection[2])
            axis = 2;
        m_slotAxis[std::size_t(j)] = axis;
    }
}

// Keys and values for every layer: 28 layers, 8 key/value heads and a head size of 128 make 28 * 2
// * 8 * 128 * 2 = 114688 bytes per position.
std::size_t TextModel::cacheBytesPerPosition() const
{
    return std::size_t(m_config.layers) * 2 * std::size_t(m_config.kvHeads) * std::size_t(m_config.headDim)
        * sizeof(std::uint16_t);
}

// The cache is allocated in full here and does not grow later. Its order is layer, key/value head,
// position, so the entry of layer l, head h and position p starts at ((l * kvHeads + h) * capacity
// + p) * headDim, and one head's keys lie side by side for the score kernels.
std::unique_ptr<TextModel::Session> TextModel::newSession(int capacity) const
{
    auto s = std::make_unique<Session>();
    s->m_capacity = capacity;
    const std::size_t kv = std::size_t(m_config.kvHeads) * std::size_t(m_config.headDim);
    s->m_keys.resize(std::size_t(m_config.layers) * std::size_t(capacity) * kv);
    s->m_values.resize(s->m_keys.size());
    return s;
}

// Expands one row of the 4-bit embedding matrix. Each group of 64 values has 32 bytes, a scale and
// a bias, and the low nibble of a byte comes first. With scale 0.5 and bias -4, the byte 0xa3
// gives 0.5 * 3 - 4 = -2.5 and then 0.5 * 10 - 4 = 1.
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

namespace {

// A job whose chunk epilogue is a lambda.
template<typename F>
Q4Job q4Job(const Q4Product* products, int count, int align, bool together, F& done)
{
    Q4Job job;
    job.products = products;
    job.count = count;
    job.align = align;
    job.together = together;
    // The job keeps only the address of the lambda, as it does of the products, so both must
    // outlive the run. Taking `done` as an lvalue reference stops a caller from passing a
    // temporary.
    job.context = &done;
    job.done = [](void* context, int index, int r0, int r1) { (*static_cast<F*>(context))(index, r0, r1); };
    return job;
}

// Per-token work goes to the workers only for a block of tokens.
template<typename F>
void perToken(int count, F&& body)
{
    if (count > 1)
        WorkerPool::instance().run(count, body);
    else
        body(0);
}

} // namespace

// Attention of one token for the query heads h0 to h1, which must all share one key/value head, as
// only the cache of h0's head is read.
void TextModel::attendHeads(Session& s, int layer, int i, int h0, int h1, float* scores) const
{
    const TextConfig& c = m_config;
    // With 16 query heads and 8 key/value heads, query heads 6 and 7 both map to key/value head 3.
    const int hd = c.headDim, qw = c.heads * hd, kh = h0 / (c.heads / c.kvHeads), ld = s.m_capacity, nq = h1 - h0;
    const std::size_t headBase = (std::size_t(layer) * c.kvHeads + std::size_t(kh)) * std::size_t(ld) * hd;
    const float scale = 1.0f / std::sqrt(float(hd));
    const std::size_t first = std::size_t(i) * qw + std::size_t(h0) * hd;
    // The token sees itself as well. m_length does not yet include the current block, so the block
    // index i is added.
    const int keysSeen = s.m_length + i + 1;
    m_kernels.scoresF16(s.m_q.data() + first, hd, nq, s.m_keys.data() + headBase, hd, keysSeen, hd, scale, scores, ld);
    for (int g = 0; g < nq; ++g) {
        float* row = scores + std::size_t(g) * ld;
        // The softmax is taken relative to the largest score, so no exponent is above 0 and large
        // scores cannot overflow.
        const float top = *std::max_element(row, row + keysSeen);
        const float inv = 1.0f / m_kernels.expShifted(row, keysSeen, top);
        for (int j = 0; j < keysSeen; ++j)
            row[j] *= inv;
    }
    float* out = s.m_attn.data() + first;
    // m_attn is reused from layer to layer, so old results are cleared before the weighted sum.
    std::fill(out, out + std::size_t(nq) * hd, 0.0f);
    m_kernels.weightedSumF16(scores, ld, nq, s.m_values.data() + headBase, hd, keysSeen, hd, out, hd);
}

// Attention of one query head for `count` consecutive tokens. Unlike in attendHeads(), the queries
// and outputs lie a whole token row, qw, apart. The keys and values of the entire block must
// already be in the cache.
void TextModel::attendTokens(Session& s, int layer, int i0, int count, int h, float* scores) const
{
    const TextConfig& c = m_config;
    const int hd = c.headDim, qw = c.heads * hd, kh = h / (c.heads / c.kvHeads), ld = s.m_capacity;
    const std::size_t headBase = (std::size_t(layer) * c.kvHeads + std::size_t(kh)) * std::size_t(ld) * hd;
    const float scale = 1.0f / std::sqrt(float(hd));
    const std::size_t first = std::size_t(i0) * qw + std::size_t(h) * hd;
    // Every query of the tile against the keys the last one sees; each query's row then keeps only
    // the keys up to its own position, the rest weighing nothing.
    const int keysSeen = s.m_length + i0 + count;
    m_kernels.scoresF16(s.m_q.data() + first, qw, count, s.m_keys.data() + headBase, hd, keysSeen, hd, scale, scores,
                        ld);
    for (int g = 0; g < count; ++g) {
        float* row = scores + std::size_t(g) * ld;
        // With m_length 64, i0 16 and count 2, keysSeen is 82. The first query, at position 80,
        // keeps 81 keys and the second keeps all 82.
        const int seen = keysSeen - (count - 1 - g);
        const float top = *std::max_element(row, row + seen);
        const float inv = 1.0f / m_kernels.expShifted(row, seen, top);
        for (int j = 0; j < seen; ++j)
            row[j] *= inv;
        // The weighted sum reads keysSeen weights in every row, so the raw scores of later tokens
        // must be replaced by zero to keep attention causal.
        std::fill(row + seen, row + keysSeen, 0.0f);
        std::fill_n(s.m_attn.data() + first + std::size_t(g) * qw, hd, 0.0f);
    }
    m_kernels.weightedSumF16(scores, ld, count, s.m_values.data() + headBase, hd, keysSeen, hd, s.m_attn.data() + first,
                             qw);
}

void TextModel::prepare(Session& s, int n, const int* positions) const
{
    const TextConfig& c = m_config;
    const int H = c.hidden, qw = c.heads * c.headDim, kvw = c.kvHeads * c.headDim, I = c.intermediate;
    const int slots = c.headDim / 2;
    // m_norm serves in turn as the normalised layer input and as the output of the o and down
    // products.
    s.m_norm.resize(std::size_t(n) * std::max(H, qw));
    s.m_q.resize(std::size_t(n) * qw);
    s.m_k.resize(std::size_t(n) * kvw);
    s.m_v.resize(std::size_t(n) * kvw);
    s.m_attn.resize(std::size_t(n) * qw);
    s.m_gate.resize(std::size_t(n) * I);
    s.m_up.resize(std::size_t(n) * I);
    s.m_cos.resize(std::size_t(n) * slots);
    s.m_sin.resize(std::size_t(n) * slots);
    // Atomics cannot be moved, so the counters are plain arrays that are replaced when more are
    // needed. m_rowsDone has one counter for each k head, then each v head, then each q head.
    if (!s.m_ready || s.m_readyCount < c.kvHeads) {
        s.m_ready = std::make_unique<std::atomic<int>[]>(std::size_t(c.kvHeads));
        s.m_headsDone = std::make_unique<std::atomic<int>[]>(std::size_t(c.kvHeads));
        s.m_rowsDone = std::make_unique<std::atomic<int>[]>(std::size_t(2 * c.kvHeads + c.heads));
        s.m_readyCount = c.kvHeads;
    }
    // The angles depend only on the tokens' positions, so they are computed once per forward() and
    // used by all layers.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < slots; ++j) {
            const double angle = double(float(positions[m_slotAxis[std::size_t(j)] * n + i])) * m_invFreq[std::size_t(j)];
            s.m_cos[std::size_t(i) * slots + j] = float(std::cos(angle));
            s.m_sin[std::size_t(i) * slots + j] = float(std::sin(angle));
        }
    }
}

// Normalises one head's vector into a temporary and writes it back to v rotated. Here i is the
// token's index within the block, which selects its row of the rotary tables, not its position in
// the conversation.
void TextModel::normRope(Session& s, float* v, const Bf16Tensor& weight, int i) const
{
    const int hd = m_config.headDim, slots = hd / 2;
    float normed[512];
    std::vector<float> large;
    float* tmp = normed;
    if (hd > 512) {
        large.resize(std::size_t(hd));
        tmp = large.data();
    }
    m_kernels.rmsNorm(v, weight.data, hd, m_config.rmsEps, tmp);
    m_kernels.rotaryHalves(tmp, 1, slots, s.m_cos.data() + std::size_t(i) * slots, s.m_sin.data() + std::size_t(i) * slots,
                           v, std::size_t(hd));
}

void TextModel::normQuantize(Session& s, int n, const Bf16Tensor& weight) const
{
    // One job whose chunks each take a token through the RMSNorm into m_norm, its quantization and
    // (for a block) its interleaving.
    const int H = m_config.hidden;
    s.m_qa.reset(n, H);
    const bool interleave = s.m_qa.prepareInterleave();
    perToken(n, [&](int i) {
        float* out = s.m_norm.data() + std::size_t(i) * H;
        m_kernels.rmsNorm(s.m_x.data() + std::size_t(i) * H, weight.data, H, m_config.rmsEps, out);
        s.m_qa.quantizeGroups(out, i, 0, H / 64);
        if (interleave)
            s.m_qa.interleaveRow(i);
    });
}

// Adds a product's output, which is in m_norm at this point, to the residual stream. Chunks cover
// separate row ranges, so they can add at the same time without touching the same element.
void TextModel::addRows(Session& s, int n, int r0, int r1) const
{
    const int H = m_config.hidden;
    for (int i = 0; i < n; ++i) {
        float* x = s.m_x.data() + std::size_t(i) * H;
        const float* y = s.m_norm.data() + std::size_t(i) * H;
        for (int r = r0; r < r1; ++r)
            x[r] += y[r];
    }
}

// Epilogue of a k, v or q chunk; index is the product's place in the qkv array of attention(), so
// reordering that array would break the branches here.
void TextModel::qkvChunk(Session& s, int layer, int n, int index, int r0, int r1) const
{
    const TextConfig& c = m_config;
    const TextLayerWeights& w = m_weights.layers[std::size_t(layer)];
    const int hd = c.headDim, qw = c.heads * hd, kvw = c.kvHeads * hd, group = c.heads / c.kvHeads;
    thread_local std::vector<float> scores;
    for (int h = r0 / hd; h * hd < r1; ++h) {
        // The part of this chunk that falls into head h. With a head size of 128, rows 96 to 160
        // count 32 towards head 0 and 32 towards head 1.
        const int rows = std::min(r1, (h + 1) * hd) - std::max(r0, h * hd);
        std::atomic<int>& rowsDone = s.m_rowsDone[index * c.kvHeads + h];
        // Only the chunk that brings the count to the full head size goes on, so each head is
        // finished exactly once. The acquire side lets it see the rows that other threads wrote.
        if (rowsDone.fetch_add(rows, std::memory_order_acq_rel) + rows < hd)
            continue;
        if (index == 0 || index == 1) {
            std::vector<std::uint16_t>& cache = index == 0 ? s.m_keys : s.m_values;
            std::uint16_t* head = cache.data()
                + ((std::size_t(layer) * c.kvHeads + std::size_t(h)) * std::size_t(s.m_capacity) + s.m_length) * hd;
            for (int i = 0; i < n; ++i) {
                float* src = (index == 0 ? s.m_k : s.m_v).data() + std::size_t(i) * kvw + std::size_t(h) * hd;
                // Keys are normalised and rotated before they are cached, so later tokens can use
                // them as they are; values are stored unrotated.
                if (index == 0)
                    normRope(s, src, w.kNorm, i);
                for (int e = 0; e < hd; ++e)
                    head[std::size_t(i) * hd + e] = floatToHalf(src[e]);
            }
            // Publishes the cache writes to the thread that waits for this head. The count reaches
            // 2 when both keys and values are stored.
            s.m_ready[h].fetch_add(1, std::memory_order_release);
            continue;
        }
        if (n > 1) {
            // A block of prompt tokens attends in a job of its own (promptAttention).
            for (int i = 0; i < n; ++i)
                normRope(s, s.m_q.data() + std::size_t(i) * qw + std::size_t(h) * hd, w.qNorm, i);
            continue;
        }
        // Decoding: the chunk that rotates the last query head of a group attends for the whole
        // group, so that each key and value is read once for all its heads.
        normRope(s, s.m_q.data() + std::size_t(h) * hd, w.qNorm, 0);
        const int kh = h / group;
        if (s.m_headsDone[kh].fetch_add(1, std::memory_order_acq_rel) + 1 < group)
            continue;
        // The query head may be complete before the matching keys and values are, so this thread
        // spins until both are in the cache. The acquire load pairs with the release above.
        while (s.m_ready[kh].load(std::memory_order_acquire) < 2)
            WorkerPool::relax();
        if (scores.size() < std::size_t(group) * std::size_t(s.m_capacity))
            scores.resize(std::size_t(group) * std::size_t(s.m_capacity));
        attendHeads(s, layer, 0, kh * group, (kh + 1) * group, scores.data());
        // Possible only if the group's output fills whole quantization groups: two heads of 128
        // make 256 values, or 4 groups. Otherwise attention() quantizes the full row after the
        // job.
        if ((hd * group) % 64 == 0)
            s.m_qo.quantizeGroups(s.m_attn.data(), 0, kh * group * hd / 64, (kh + 1) * group * hd / 64);
    }
}

void TextModel::promptAttention(Session& s, int layer, int n) const
{
    // Per query head and block of 16 tokens, the last tokens (which see the most keys) first so
    // that the job ends evenly; within a block in tiles as tall as the scores rows, so that each
    // key and value read serves the whole tile. Each chunk quantizes its head's part of the output
    // where heads cover whole groups of 64, and the chunk that completes a block's heads
    // interleaves its rows for o.
    const TextConfig& c = m_config;
    const int hd = c.headDim, qw = c.heads * hd, group = c.heads / c.kvHeads;
    constexpr int kTokensPerChunk = 16;
    const int blocks = (n + kTokensPerChunk - 1) / kTokensPerChunk;
    const bool headQuantized = hd % 64 == 0, interleave = s.m_qo.prepareInterleave();
    std::unique_ptr<std::atomic<int>[]> headsIn(new std::atomic<int>[std::size_t(blocks)]());
    WorkerPool::instance().run(blocks * c.heads, [&](int chunk) {
        thread_local std::vector<float> scores;
        // Each thread keeps its own buffer between jobs and only enlarges it. Rows are m_capacity
        // apart, and a tile has at most `group` of them.
        if (scores.size() < std::size_t(group) * std::size_t(s.m_capacity))
            scores.resize(std::size_t(group) * std::size_t(s.m_capacity));
        // With 40 tokens and 16 heads there are 3 blocks. Chunks 0 to 15 take tokens 32 to 39, one
        // head each, and chunk 47 takes head 15 of tokens 0 to 15.
        const int h = chunk % c.heads, b = blocks - 1 - chunk / c.heads, i0 = b * kTokensPerChunk;
        const int i1 = std::min(n, i0 + kTokensPerChunk);
        for (int i = i0; i < i1; i += group)
            attendTokens(s, layer, i, std::min(group, i1 - i), h, scores.data());
        if (!headQuantized)
            return;
        for (int i = i0; i < i1; ++i)
            s.m_qo.quantizeGroups(s.m_attn.data() + std::size_t(i) * qw, i, h * hd / 64, (h + 1) * hd / 64);
        // A row can be interleaved only once every head has quantized its part, so the last head
        // to arrive does it for the block.
        if (interleave && headsIn[b].fetch_add(1, std::memory_order_acq_rel) + 1 == c.heads)
            for (int i = i0; i < i1; ++i)
                s.m_qo.interleaveRow(i);
    });
    // If a head does not fill whole groups, neighbouring heads share one, so quantization has to
    // wait until the job above has finished.
    if (!headQuantized)
        perToken(n, [&](int i) {
            s.m_qo.quantizeGroups(s.m_attn.data() + std::size_t(i) * qw, i, 0, qw / 64);
            if (interleave)
                s.m_qo.interleaveRow(i);
        });
}

void TextModel::attention(Session& s, int layer, int n) const
{
    // k and v first: the chunk that completes a key/value head normalises and rotates its keys and
    // stores both in the cache; the chunk that completes a query head rotates it, and when decoding
    // attends over the cache once the heads' keys and values are in. Chunks of 32 rows split heads,
    // so that the job's few rows spread evenly over the threads.
    const TextConfig& c = m_config;
    const TextLayerWeights& w = m_weights.layers[std::size_t(layer)];
    const int hd = c.headDim, qw = c.heads * hd, kvw = c.kvHeads * hd;
    normQuantize(s, n, w.inputNorm);
    // The counters belong to one layer's job and must be back at zero before its chunks start.
    // None is running yet, so relaxed stores are enough.
    for (int h = 0; h < c.kvHeads; ++h) {
        s.m_ready[h].store(0, std::memory_order_relaxed);
        s.m_headsDone[h].store(0, std::memory_order_relaxed);
    }
    for (int h = 0; h < 2 * c.kvHeads + c.heads; ++h)
        s.m_rowsDone[h].store(0, std::memory_order_relaxed);
    // When decoding, the chunks of the job below already quantize into m_qo, so it must be set up
    // before they run.
    s.m_qo.reset(n, qw);
    auto chunk = [&](int index, int r0, int r1) { qkvChunk(s, layer, n, index, r0, r1); };
    const Q4Product qkv[] = {{&w.k, s.m_k.data(), kvw, 32}, {&w.v, s.m_v.data(), kvw, 32}, {&w.q, s.m_q.data(), qw, 32}};
    q4Run(m_kernels, q4Job(qkv, 3, hd, false, chunk), s.m_qa);
    if (n > 1) {
        // The job above has stored the keys and values of the whole block by now, which the tiles
        // in promptAttention() rely on.
        promptAttention(s, layer, n);
    } else {
        if ((hd * (c.heads / c.kvHeads)) % 64 != 0) // the chunks could not quantize by head groups
            s.m_qo.quantize(s.m_attn.data(), 1, qw, qw);
        s.m_qo.interleave();
    }
    auto add = [&](int, int r0, int r1) { addRows(s, n, r0, r1); };
    // The output may overwrite m_norm because the normalised input was already quantized into
    // m_qa.
    const Q4Product o[] = {{&w.o, s.m_norm.data(), c.hidden}};
    q4Run(m_kernels, q4Job(o, 1, 4, false, add), s.m_qo);
}

void TextModel::mlp(Session& s, int layer, int n) const
{
    // Gate and up together, so that each chunk forms and quantizes its own part of SwiGLU.
    const TextLayerWeights& w = m_weights.layers[std::size_t(layer)];
    const int I = m_config.intermediate;
    normQuantize(s, n, w.postNorm);
    s.m_qi.reset(n, I);
    auto swiglu = [&](int, int r0, int r1) {
        for (int i = 0; i < n; ++i) {
            float* g = s.m_gate.data() + std::size_t(i) * I;
            const float* u = s.m_up.data() + std::size_t(i) * I;
            // The product replaces the gate's own rows, which are then quantized from there as the
            // input of the down product.
            m_kernels.siluMul(g + r0, u + r0, r1 - r0);
            s.m_qi.quantizeGroups(g, i, r0 / 64, r1 / 64);
        }
    };
    // The alignment of 64 makes each chunk cover whole quantization groups, so r0 / 64 and r1 / 64
    // are exact and no two chunks write the same group. Running the products together ensures that
    // the gate and up rows are both ready in the epilogue.
    const Q4Product gateUp[] = {{&w.gate, s.m_gate.data(), I}, {&w.up, s.m_up.data(), I}};
    q4Run(m_kernels, q4Job(gateUp, 2, 64, true, swiglu), s.m_qa);
    s.m_qi.interleave();
    auto add = [&](int, int r0, int r1) { addRows(s, n, r0, r1); };
    const Q4Product down[] = {{&w.down, s.m_norm.data(), m_config.hidden}};
    q4Run(m_kernels, q4Job(down, 1, 4, false, add), s.m_qi);
}

// Takes n tokens through all layers and appends them to the session. An empty block changes
// nothing, and a null `logits` skips the output head.
void TextModel::forward(Session& s, const float* embeds, int n, const int* positions, const DeepstackInput* deepstack,
                        float* logits) const
{
    const TextConfig& c = m_config;
    const int H = c.hidden;
    if (n <= 0)
        return;
    // Checked before anything is written, so a refused block leaves the session as it was.
    if (s.m_length + n > s.m_capacity)
        throw std::length_error("the conversation is longer than its session");
    // A block of prompt tokens on every thread; a single token on as many as its steps go fastest on.
    threadCount();
    const auto started = std::chrono::steady_clock::now();
    if (n == 1)
        s.m_decodeThreads.begin();
    else
        WorkerPool::instance().setActive(WorkerPool::instance().threads());
    // The layers add to this copy in place, so the caller's embeddings stay untouched and the
    // buffer can be refilled for the next block.
    s.m_x.assign(embeds, embeds + std::size_t(n) * H);
    prepare(s, n, positions);
    for (int l = 0; l < c.layers; ++l) {
        attention(s, l, n);
        mlp(s, l, n);
        // Level l is added after layer l, so three levels touch layers 0 to 2. Text tokens have
        // row -1 and are passed over.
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
    // Advanced only after the last layer, because every layer stores its keys and values at the
    // old length.
    s.m_length += n;
    if (logits) {
        // Only the block's last token predicts the next one, so the final norm and the output head
        // run for that row alone. m_norm and m_qa are free for reuse once the layers are done.
        m_kernels.rmsNorm(s.m_x.data() + std::size_t(n - 1) * H, m_weights.finalNorm.data, H, c.rmsEps, s.m_norm.data());
        s.m_qa.quantize(s.m_norm.data(), 1, H, H);
        q4Matmul(m_kernels, m_weights.lmHead, s.m_qa, logits, m_weights.lmHead.rows);
    }
    // Closes the begin() above with the time this step took; blocks of several tokens are not
    // reported.
    if (n == 1)
        s.m_decodeThreads.end(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

} // namespace LocalQwen
