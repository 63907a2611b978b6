/*
 * Makes reproducible pseudo-random weights by hashing a seed with an element's index, so no
 * generator state is carried and the parallel loops give the same values with any number of
 * threads. fillQ4 and fillBf16 fill byte buffers and point a matrix or tensor view at them.
 * RandomModel calls them through q4 and bf16, which keep the buffers alive, count their bytes and
 * hand out the views that make up the model. Those views are valid only as long as the RandomModel
 * that owns the buffers.
 */
#include "tests/support/qwen/RandomWeights.h"

#include "LocalQwenVLM/Numeric.h"

#include <cmath>
#include <cstring>

namespace QwenTest {

namespace {

// The SplitMix64 step: neighbouring inputs give unrelated outputs, and the unsigned arithmetic
// wraps by design.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A uniform number in [-1, 1) from a counter.
float uniform(std::uint64_t seed, std::uint64_t i)
{
    // The shift keeps 53 bits, as many as a double holds exactly. Half of that range, 2^52,
    // becomes 0.5 and then 0.
    return float(double(mix(seed * 0x100000001b3ull + i) >> 11) / double(1ull << 53) * 2.0 - 1.0);
}

// Keeps the upper half of the float, rounded to nearest with ties to even. The tie 0x3f808000
// becomes 0x3f80ffff and yields 0x3f80, while 0x3f818000 becomes 0x3f820000 and yields 0x3f82.
std::uint16_t toBf16(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    bits += 0x7fff + ((bits >> 16) & 1);
    return std::uint16_t(bits >> 16);
}

void putBf16(std::vector<unsigned char>& out, std::size_t i, float f)
{
    const std::uint16_t h = toBf16(f);
    std::memcpy(out.data() + 2 * i, &h, 2);
}

} // namespace

// Two 4-bit codes share a byte, and each run of 64 columns has one bf16 scale and bias. `cols`
// must be a multiple of 64, or the last columns have no group. A row of 2560 columns takes 1280
// bytes of codes and 40 groups.
void fillQ4(Q4Storage& s, int rows, int cols, std::uint64_t seed, float std)
{
    const std::size_t groups = std::size_t(rows) * std::size_t(cols / 64);
    s.q.resize(std::size_t(rows) * std::size_t(cols) / 2);
    s.scales.resize(groups * 2);
    s.biases.resize(groups * 2);
    const std::size_t words = s.q.size() / 8;
#pragma omp parallel for schedule(static) if (words > 1000000)
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t v = mix(seed ^ (w * 0xd1b54a32d192ed03ull));
        std::memcpy(s.q.data() + 8 * w, &v, 8);
    }
    for (std::size_t g = 0; g < groups; ++g) {
        // Uniform codes 0 to 15 have a standard deviation of about 4.6, so this division brings
        // the weights to about `std`. The scale then varies by up to 30 percent, and about half of
        // the groups get a negative one.
        const float scale = std / 4.6f * (1.0f + 0.3f * uniform(seed + 1, g)) * (uniform(seed + 2, g) < 0 ? -1.0f : 1.0f);
        putBf16(s.scales, g, scale);
        // 7.5 is the mean code, so this bias centres the group near zero: with scale 0.1, codes 0
        // and 15 become -0.75 and 0.75 before the small random shift.
        putBf16(s.biases, g, -7.5f * scale + 0.1f * std * uniform(seed + 3, g));
    }
    s.matrix.rows = rows;
    s.matrix.cols = cols;
    // The matrix only points into the vectors of `s`; resizing them afterwards would leave it
    // dangling.
    s.matrix.q = s.q.data();
    s.matrix.scales = s.scales.data();
    s.matrix.biases = s.biases.data();
}

std::vector<float> dequantize(const LocalQwen::Q4Matrix& m)
{
    std::vector<float> w(std::size_t(m.rows) * std::size_t(m.cols));
    for (int r = 0; r < m.rows; ++r) {
        for (int k = 0; k < m.cols; ++k) {
            const unsigned char byte = m.q[std::size_t(r) * m.rowBytes() + std::size_t(k / 2)];
            // Even columns sit in the low half of the byte. Column 65 is the high half of byte 32
            // and belongs to group 1.
            const int q = k % 2 ? byte >> 4 : byte & 15;
            const std::size_t g = std::size_t(r) * std::size_t(m.groups()) + std::size_t(k / 64);
            w[std::size_t(r) * m.cols + k] = LocalQwen::loadBf16(m.scales, g) * float(q) + LocalQwen::loadBf16(m.biases, g);
        }
    }
    return w;
}

void fillBf16(Bf16Storage& s, std::vector<std::int64_t> shape, std::uint64_t seed, float mean, float std)
{
    std::size_t count = 1;
    for (auto d : shape)
        count *= std::size_t(d);
    s.data.resize(count * 2);
    // A uniform spread of plus or minus a has standard deviation a / sqrt(3), so `std` 0.1 needs
    // about 0.173 to either side of the mean.
    const float a = std * std::sqrt(3.0f);
#pragma omp parallel for schedule(static) if (count > 1000000)
    for (std::size_t i = 0; i < count; ++i)
        putBf16(s.data, i, mean + a * uniform(seed, i));
    s.tensor.shape = std::move(shape);
    s.tensor.data = s.data.data();
}

LocalQwen::ModelConfig qwen3vl4bConfig()
{
    LocalQwen::ModelConfig c;
    // The values fill the members in declaration order, so this list must follow any change of
    // order in the struct.
    c.text = {2560, 36, 32, 8, 128, 9728, 151936, 1e-6f, 5000000.0, {24, 20, 20}, true};
    c.vision.depth = 24;
    c.vision.hidden = 1024;
    c.vision.intermediate = 4096;
    c.vision.heads = 16;
    c.vision.patch = 16;
    c.vision.temporalPatch = 2;
    c.vision.merge = 2;
    c.vision.positions = 2304;
    c.vision.outHidden = 2560;
    c.vision.deepstack = {5, 11, 17};
    c.imageTokenId = 151655;
    return c;
}

// Each tensor takes the next seed, so the order of the calls is part of the result: a tensor added
// in between changes all later ones. The vision part comes last, so the text weights are the same
// with or without it.
RandomModel::RandomModel(const LocalQwen::ModelConfig& config, std::uint64_t seed, bool withVision)
    : m_config(config), m_seed(seed)
{
    const auto& t = config.text;
    const auto& v = config.vision;
    m_weights.embed = q4(t.vocab, t.hidden, 0.3f);
    // The output head shares the embedding's matrix, so its bytes are counted once.
    m_weights.lmHead = m_weights.embed;
    for (int i = 0; i < t.layers; ++i) {
        LocalQwen::TextLayerWeights l;
        l.inputNorm = bf16({t.hidden}, 1, 0.1f, true);
        l.postNorm = bf16({t.hidden}, 1, 0.1f, true);
        l.qNorm = bf16({t.headDim}, 1, 0.1f, true);
        l.kNorm = bf16({t.headDim}, 1, 0.1f, true);
        // One over the root of the input count keeps sums over that many inputs at about the size
        // of one input; for 2560 inputs it is about 0.02.
        const float in = 1.0f / std::sqrt(float(t.hidden));
        l.q = q4(t.heads * t.headDim, t.hidden, in);
        l.k = q4(t.kvHeads * t.headDim, t.hidden, in);
        l.v = q4(t.kvHeads * t.headDim, t.hidden, in);
        l.o = q4(t.hidden, t.heads * t.headDim, 1.0f / std::sqrt(float(t.heads * t.headDim)));
        l.gate = q4(t.intermediate, t.hidden, in);
        l.up = q4(t.intermediate, t.hidden, in);
        l.down = q4(t.hidden, t.intermediate, 1.0f / std::sqrt(float(t.intermediate)));
        m_weights.layers.push_back(l);
    }
    m_weights.finalNorm = bf16({t.hidden}, 1, 0.1f, true);
    if (!withVision)
        return;
    // The width after joining merge x merge patches: 1024 * 2 * 2 = 4096 in the 4B configuration.
    const int merged = v.hidden * v.merge * v.merge;
    m_weights.patchW = bf16({v.hidden, v.temporalPatch, v.patch, v.patch, 3}, 0, 0.02f, false);
    m_weights.patchB = bf16({v.hidden}, 0, 0.02f, false);
    m_weights.posEmbed = bf16({v.positions, v.hidden}, 0, 0.5f, false);
    const float vin = 1.0f / std::sqrt(float(v.hidden));
    for (int i = 0; i < v.depth; ++i) {
        LocalQwen::VisionBlockWeights b;
        b.norm1w = bf16({v.hidden}, 1, 0.1f, false);
        b.norm1b = bf16({v.hidden}, 0, 0.1f, false);
        b.norm2w = bf16({v.hidden}, 1, 0.1f, false);
        b.norm2b = bf16({v.hidden}, 0, 0.1f, false);
        b.qkvW = bf16({3 * v.hidden, v.hidden}, 0, vin, false);
        b.qkvB = bf16({3 * v.hidden}, 0, 0.1f, false);
        b.projW = bf16({v.hidden, v.hidden}, 0, vin, false);
        b.projB = bf16({v.hidden}, 0, 0.1f, false);
        b.fc1W = bf16({v.intermediate, v.hidden}, 0, vin, false);
        b.fc1B = bf16({v.intermediate}, 0, 0.1f, false);
        b.fc2W = bf16({v.hidden, v.intermediate}, 0, 1.0f / std::sqrt(float(v.intermediate)), false);
        b.fc2B = bf16({v.hidden}, 0, 0.1f, false);
        m_weights.visionBlocks.push_back(b);
    }
    // The mergers differ only in the width of their norm: `hidden` for the main one, the joined
    // width for the deepstack ones.
    auto merger = [&](int normWidth) {
        LocalQwen::MergerWeights m;
        m.normW = bf16({normWidth}, 1, 0.1f, false);
        m.normB = bf16({normWidth}, 0, 0.1f, false);
        m.fc1W = bf16({merged, merged}, 0, 1.0f / std::sqrt(float(merged)), false);
        m.fc1B = bf16({merged}, 0, 0.1f, false);
        m.fc2W = bf16({v.outHidden, merged}, 0, 1.0f / std::sqrt(float(merged)), false);
        m.fc2B = bf16({v.outHidden}, 0, 0.1f, false);
        return m;
    };
    m_weights.merger = merger(v.hidden);
    for (std::size_t i = 0; i < v.deepstack.size(); ++i)
        m_weights.deepstackMergers.push_back(merger(merged));
}

LocalQwen::Q4Matrix RandomModel::q4(int rows, int cols, float std)
{
    auto s = std::make_unique<Q4Storage>();
    fillQ4(*s, rows, cols, ++m_seed, std);
    // Counted as text without a flag, because only text weights are made through q4.
    m_textBytes += s->q.size() + s->scales.size() + s->biases.size();
    m_allBytes += s->q.size() + s->scales.size() + s->biases.size();
    m_q4.push_back(std::move(s));
    return m_q4.back()->matrix;
}

LocalQwen::Bf16Tensor RandomModel::bf16(std::vector<std::int64_t> shape, float mean, float std, bool text)
{
    auto s = std::make_unique<Bf16Storage>();
    fillBf16(*s, std::move(shape), ++m_seed, mean, std);
    if (text)
        m_textBytes += s->data.size();
    m_allBytes += s->data.size();
    m_bf16.push_back(std::move(s));
    return m_bf16.back()->tensor;
}

} // namespace QwenTest
