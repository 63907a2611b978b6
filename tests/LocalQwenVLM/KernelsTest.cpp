#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/Numeric.h"
#include "LocalQwenVLM/WorkerPool.h"
#include "tests/support/qwen/RandomWeights.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace LocalQwen;

namespace {

std::vector<float> randomVector(std::size_t n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

class QwenSimdTier : public ::testing::TestWithParam<KernelTier> {
protected:
    void SetUp() override
    {
        if (!tierSupported(GetParam()))
            GTEST_SKIP() << "this CPU has no " << tierName(GetParam()) << " instructions; the tier is not checked here";
    }
    const Kernels& simd() const { return kernelsFor(GetParam()); }
    const Kernels& scalar() const { return kernelsFor(KernelTier::Scalar); }
};

} // namespace

// Integer sums are exact in every tier, so only the float summation order may differ.
TEST_P(QwenSimdTier, Q4ProductsMatchTheScalarTier)
{
    struct Shape { int rows, cols, tokens; };
    // Prompt tiles over interleaved blocks of eight groups (2560 and 1024 columns) with token tails;
    // decode rows over blocks of eight groups, three groups past them and a row past the tiles.
    for (const Shape s : {Shape {13, 64, 1}, Shape {40, 320, 5}, Shape {67, 640, 9}, Shape {8, 2560, 4},
                          Shape {37, 1024, 11}, Shape {21, 2752, 2}}) {
        QwenTest::Q4Storage w;
        QwenTest::fillQ4(w, s.rows, s.cols, 7 + s.cols, 0.05f);
        const std::vector<float> x = randomVector(std::size_t(s.tokens) * s.cols, 11);
        Q8Rows q;
        q.quantize(x.data(), s.tokens, s.cols, s.cols);
        std::vector<float> a(std::size_t(s.tokens) * s.rows), b(a.size());
        scalar().q4Rows(w.matrix, q, a.data(), s.rows, 0, s.rows);
        simd().q4Rows(w.matrix, q, b.data(), s.rows, 0, s.rows);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(b[i], a[i], 1e-4f * (1.0f + std::fabs(a[i]))) << s.rows << "x" << s.cols << " at " << i;
    }
}

TEST_P(QwenSimdTier, Bf16AndHalfKernelsMatchTheScalarTier)
{
    // Row groups of four with tails of three, two and one; token tiles of three with tails, and
    // more tokens than one block; columns with and without a tail, in one block and in several.
    struct Shape { int rows, cols, tokens; };
    for (const Shape sh : {Shape {19, 100, 6}, Shape {18, 64, 32}, Shape {17, 24, 4}, Shape {53, 300, 11},
                           Shape {21, 2100, 7}}) {
        const int rows = sh.rows, cols = sh.cols, tokens = sh.tokens;
        QwenTest::Bf16Storage w, bias;
        QwenTest::fillBf16(w, {rows, cols}, 3, 0, 0.1f);
        QwenTest::fillBf16(bias, {rows}, 4, 0, 0.1f);
        const std::vector<float> x = randomVector(std::size_t(tokens) * cols, 5);
        std::vector<float> a(std::size_t(tokens) * rows), b(a.size());
        scalar().bf16Rows(w.tensor.data, bias.tensor.data, cols, x.data(), cols, tokens, a.data(), rows, 0, rows, false);
        simd().bf16Rows(w.tensor.data, bias.tensor.data, cols, x.data(), cols, tokens, b.data(), rows, 0, rows, false);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(b[i], a[i], 1e-4f * (1.0f + std::fabs(a[i]))) << rows << "x" << cols << " at " << i;
        // Added to what y holds, over rows 3 <= r < rows - 2 only, and without a bias.
        const std::vector<float> start = randomVector(a.size(), 6);
        std::vector<float> sa = start, sb = start;
        scalar().bf16Rows(w.tensor.data, nullptr, cols, x.data(), cols, tokens, sa.data(), rows, 3, rows - 2, true);
        simd().bf16Rows(w.tensor.data, nullptr, cols, x.data(), cols, tokens, sb.data(), rows, 3, rows - 2, true);
        for (std::size_t i = 0; i < sa.size(); ++i) {
            const int r = int(i % std::size_t(rows));
            if (r < 3 || r >= rows - 2) {
                ASSERT_EQ(sb[i], start[i]) << "row " << r << " is not in the range";
            }
            ASSERT_NEAR(sb[i], sa[i], 1e-4f * (1.0f + std::fabs(sa[i]))) << rows << "x" << cols << " added, at " << i;
        }
    }

    const std::vector<float> f = randomVector(77, 9);
    std::vector<std::uint16_t> h(77);
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = floatToHalf(f[i] * 0.5f);
    EXPECT_NEAR(simd().dotF16(f.data(), h.data(), 77), scalar().dotF16(f.data(), h.data(), 77), 1e-4f);
    std::vector<float> ya(77, 1.0f), yb(77, 1.0f);
    scalar().axpyF16(0.25f, h.data(), ya.data(), 77);
    simd().axpyF16(0.25f, h.data(), yb.data(), 77);
    for (int i = 0; i < 77; ++i)
        ASSERT_NEAR(yb[std::size_t(i)], ya[std::size_t(i)], 1e-6f);
}

// The attention helpers of the vision tower: float products and the shifted exponential, whose
// polynomial is held to a few units in the last place across the whole range softmax feeds it.
TEST_P(QwenSimdTier, FloatAndExponentialKernelsMatchTheScalarTier)
{
    // 75 values: full chunks of 32 and 8 and a tail; 7 keys: a group of four and single keys.
    const int n = 75, keys = 7, ld = 80;
    const std::vector<float> q = randomVector(n, 11), kv = randomVector(std::size_t(keys) * ld, 12);
    std::vector<float> sa(keys), sb(keys);
    scalar().scoresF32(q.data(), kv.data(), ld, keys, n, 0.5f, sa.data());
    simd().scoresF32(q.data(), kv.data(), ld, keys, n, 0.5f, sb.data());
    for (int j = 0; j < keys; ++j)
        ASSERT_NEAR(sb[std::size_t(j)], sa[std::size_t(j)], 1e-4f);
    std::vector<float> ya(n, -1.0f), yb(n, -1.0f);
    scalar().weightedSumF32(q.data(), kv.data(), ld, keys, n, ya.data());
    simd().weightedSumF32(q.data(), kv.data(), ld, keys, n, yb.data());
    for (std::size_t i = 0; i < ya.size(); ++i)
        ASSERT_NEAR(yb[i], ya[i], 1e-5f);

    // Fused attention: up to thirteen queries (blocks of six or four and tails) over key counts
    // below, at and past a tile, ending inside one, at widths with and without a tail of a vector;
    // the keys transposed per tile as attendF32 holds them. Rows past the queries stay untouched.
    struct Shape { int keys, width; };
    for (const Shape sh : {Shape {29, 75}, Shape {64, 64}, Shape {150, 64}, Shape {130, 40}, Shape {1, 17}}) {
        const int nk = sh.keys, w = sh.width, ldq = w + 5, ldv = w + 3, ldo = w + 2;
        const int tiles = (nk + kKeyTile - 1) / kKeyTile;
        const std::vector<float> qs = randomVector(std::size_t(13) * ldq, 31, 0.6f), vs = randomVector(std::size_t(nk) * ldv, 32);
        const std::vector<float> keys = randomVector(std::size_t(nk) * w, 33);
        std::vector<float> kt(std::size_t(tiles) * w * kKeyTile, 0.0f);
        for (int j = 0; j < nk; ++j)
            for (int e = 0; e < w; ++e)
                kt[(std::size_t(j / kKeyTile) * w + e) * kKeyTile + j % kKeyTile] = keys[std::size_t(j) * w + e];
        for (const int nq : {1, 2, 3, 4, 5, 6, 7, 13}) {
            std::vector<float> oa(std::size_t(13) * ldo, 7.0f), ob(oa.size(), 7.0f);
            scalar().attendF32(qs.data(), ldq, nq, kt.data(), vs.data(), ldv, nk, w, 0.3f, oa.data(), ldo);
            simd().attendF32(qs.data(), ldq, nq, kt.data(), vs.data(), ldv, nk, w, 0.3f, ob.data(), ldo);
            for (std::size_t i = 0; i < oa.size(); ++i)
                ASSERT_NEAR(ob[i], oa[i], 2e-5f * (1.0f + std::fabs(oa[i])))
                    << nq << " queries, " << nk << " keys of width " << w << " at " << i;
        }
    }

    std::vector<float> s(203);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = -100.0f + 0.5f * float(i); // exp(s - 1) from far below underflow up to exp(0.5)
    std::vector<float> ea = s, eb = s;
    const float sumA = scalar().expShifted(ea.data(), int(ea.size()), 1.0f);
    const float sumB = simd().expShifted(eb.data(), int(eb.size()), 1.0f);
    for (std::size_t i = 0; i < ea.size(); ++i)
        ASSERT_NEAR(eb[i], ea[i], 4e-7f * ea[i] + 1e-37f) << "at " << s[i];
    EXPECT_NEAR(sumB, sumA, 1e-6f * sumA);
}

// The steps between the products: quantization must give the scalar tier's bytes exactly (the
// products' integer sums rely on it), SwiGLU's gate and RMSNorm its values to rounding.
TEST_P(QwenSimdTier, QuantizationSwigluAndNormMatchTheScalarTier)
{
    // Three groups: random values, an all-zero group, and halves that round to even both ways.
    std::vector<float> x = randomVector(3 * 64, 21, 3.0f);
    std::fill(x.begin() + 64, x.begin() + 128, 0.0f);
    for (int j = 0; j < 64; ++j)
        x[std::size_t(128 + j)] = j == 0 ? 127.0f : float(j % 9) - 4.5f;
    std::vector<std::int8_t> qa(x.size()), qb(x.size());
    std::vector<float> da(3), db(3), sa(3), sb(3);
    scalar().quantizeGroups(x.data(), 3, qa.data(), da.data(), sa.data());
    simd().quantizeGroups(x.data(), 3, qb.data(), db.data(), sb.data());
    EXPECT_EQ(qb, qa);
    EXPECT_EQ(db, da);
    EXPECT_EQ(sb, sa);
    EXPECT_EQ(qa[128 + 32], -4) << "-3.5 rounds to even"; // element 1 of the last group: odd half
    EXPECT_EQ(qa[128 + 1], -2) << "-2.5 rounds to even";  // element 2: even half

    // 75 values: vectors of eight and a tail; gates from far negative to far positive.
    const int n = 75;
    std::vector<float> ga(n), u = randomVector(n, 22);
    for (int i = 0; i < n; ++i)
        ga[std::size_t(i)] = -95.0f + 2.5f * float(i);
    std::vector<float> gb = ga;
    scalar().siluMul(ga.data(), u.data(), n);
    simd().siluMul(gb.data(), u.data(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(gb[std::size_t(i)], ga[std::size_t(i)], 1e-6f * (1.0f + std::fabs(ga[std::size_t(i)]))) << "at " << i;

    QwenTest::Bf16Storage weight;
    QwenTest::fillBf16(weight, {n}, 23, 1.0f, 0.2f);
    const std::vector<float> v = randomVector(n, 24, 40.0f);
    std::vector<float> na(n), nb(n);
    scalar().rmsNorm(v.data(), weight.tensor.data, n, 1e-6f, na.data());
    simd().rmsNorm(v.data(), weight.tensor.data, n, 1e-6f, nb.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(nb[std::size_t(i)], na[std::size_t(i)], 1e-6f * (1.0f + std::fabs(na[std::size_t(i)])));
}

// The vision tower's steps: LayerNorm to rounding, both GELU forms across the range where they
// bend and far out on both sides, and the rotary step of a few heads with a tail of a vector.
TEST_P(QwenSimdTier, VisionStepsMatchTheScalarTier)
{
    for (const int n : {75, 1024}) {
        QwenTest::Bf16Storage weight, bias;
        QwenTest::fillBf16(weight, {n}, 41, 1.0f, 0.2f);
        QwenTest::fillBf16(bias, {n}, 42, 0.0f, 0.2f);
        std::vector<float> v = randomVector(std::size_t(n), 43, 5.0f);
        for (float& e : v)
            e += 30.0f; // a mean far from zero
        std::vector<float> na(static_cast<std::size_t>(n)), nb(na.size());
        scalar().layerNorm(v.data(), weight.tensor.data, bias.tensor.data, n, 1e-6f, na.data());
        simd().layerNorm(v.data(), weight.tensor.data, bias.tensor.data, n, 1e-6f, nb.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(nb[std::size_t(i)], na[std::size_t(i)], 1e-6f * (1.0f + std::fabs(na[std::size_t(i)]))) << n << " at " << i;
    }

    std::vector<float> g(203);
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = -20.0f + 0.2f * float(i) - (i % 7 == 0 ? 0.0137f : 0.0f);
    g[5] = -95.0f;
    g[6] = 95.0f;
    g[7] = 0.0f;
    for (const bool exact : {false, true}) {
        std::vector<float> ga = g, gb = g;
        (exact ? scalar().geluErf : scalar().geluTanh)(ga.data(), int(ga.size()));
        (exact ? simd().geluErf : simd().geluTanh)(gb.data(), int(gb.size()));
        for (std::size_t i = 0; i < ga.size(); ++i)
            ASSERT_NEAR(gb[i], ga[i], 1e-6f * (1.0f + std::fabs(ga[i]))) << (exact ? "erf" : "tanh") << " form at " << g[i];
    }

    // Three heads of width 2 * 36 (halves of four vectors and a tail), out with a gap between heads.
    const int heads = 3, half = 36, ldo = 2 * half + 9;
    const std::vector<float> x = randomVector(std::size_t(heads) * 2 * half, 44), angle = randomVector(half, 45, 3.0f);
    std::vector<float> cs(half), sn(half);
    for (int j = 0; j < half; ++j) {
        cs[std::size_t(j)] = std::cos(angle[std::size_t(j)]);
        sn[std::size_t(j)] = std::sin(angle[std::size_t(j)]);
    }
    std::vector<float> ra(std::size_t(heads) * ldo, 7.0f), rb(ra.size(), 7.0f);
    scalar().rotaryHalves(x.data(), heads, half, cs.data(), sn.data(), ra.data(), ldo);
    simd().rotaryHalves(x.data(), heads, half, cs.data(), sn.data(), rb.data(), ldo);
    for (std::size_t i = 0; i < ra.size(); ++i)
        ASSERT_NEAR(rb[i], ra[i], 1e-6f * (1.0f + std::fabs(ra[i]))) << "at " << i;
}

// Attention over the half-precision cache: one to five queries (a tile of four and tails), an odd
// number of keys (pairs and a single key), head widths with and without a tail.
TEST_P(QwenSimdTier, HalfPrecisionAttentionKernelsMatchTheScalarTier)
{
    for (const int n : {128, 75}) {
        const int keys = 37, ldk = n + 3, ldq = n + 1, lds = 40;
        const std::vector<float> q = randomVector(std::size_t(5) * ldq, 21), kf = randomVector(std::size_t(keys) * ldk, 22);
        std::vector<std::uint16_t> k(kf.size());
        for (std::size_t i = 0; i < k.size(); ++i)
            k[i] = floatToHalf(kf[i]);
        for (int nq = 1; nq <= 5; ++nq) {
            std::vector<float> sa(std::size_t(5) * lds, 0.0f), sb(sa.size(), 0.0f);
            scalar().scoresF16(q.data(), ldq, nq, k.data(), ldk, keys, n, 0.125f, sa.data(), lds);
            simd().scoresF16(q.data(), ldq, nq, k.data(), ldk, keys, n, 0.125f, sb.data(), lds);
            for (std::size_t i = 0; i < sa.size(); ++i)
                ASSERT_NEAR(sb[i], sa[i], 1e-5f * (1.0f + std::fabs(sa[i]))) << nq << " queries, width " << n << " at " << i;
            std::vector<float> wa(std::size_t(5) * ldq, 0.5f), wb(wa.size(), 0.5f);
            scalar().weightedSumF16(sa.data(), lds, nq, k.data(), ldk, keys, n, wa.data(), ldq);
            simd().weightedSumF16(sa.data(), lds, nq, k.data(), ldk, keys, n, wb.data(), ldq);
            for (std::size_t i = 0; i < wa.size(); ++i)
                ASSERT_NEAR(wb[i], wa[i], 1e-4f * (1.0f + std::fabs(wa[i]))) << nq << " queries, width " << n << " at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, QwenSimdTier, ::testing::Values(KernelTier::Avx2, KernelTier::Avx512Vnni),
                         [](const auto& info) { return std::string(tierName(info.param)); });

// The oracle itself against plain float products of the dequantized weights: the only error is
// the int8 rounding of the activations.
TEST(QwenKernels, ScalarQ4ProductsMatchFloatProducts)
{
    const int rows = 32, cols = 512, tokens = 3;
    QwenTest::Q4Storage w;
    QwenTest::fillQ4(w, rows, cols, 21, 0.05f);
    const std::vector<float> dense = QwenTest::dequantize(w.matrix);
    const std::vector<float> x = randomVector(std::size_t(tokens) * cols, 22);
    Q8Rows q;
    q.quantize(x.data(), tokens, cols, cols);
    std::vector<float> y(std::size_t(tokens) * rows);
    q4Matmul(kernelsFor(KernelTier::Scalar), w.matrix, q, y.data(), rows);
    for (int t = 0; t < tokens; ++t) {
        for (int r = 0; r < rows; ++r) {
            double exact = 0, norm = 0;
            for (int k = 0; k < cols; ++k) {
                const double p = double(dense[std::size_t(r) * cols + k]) * x[std::size_t(t) * cols + k];
                exact += p;
                norm += std::fabs(p);
            }
            EXPECT_NEAR(y[std::size_t(t) * rows + r], exact, 0.01 * norm) << r;
        }
    }
}

// One job over the row chunks of several matrices writes what each product alone writes, also
// for row counts that leave a short last chunk.
TEST(QwenKernels, ProductsInOneJobMatchSeparateProducts)
{
    const int cols = 1024, tokens = 3;
    const int rows[3] = {520, 132, 132};
    std::vector<QwenTest::Q4Storage> w(3);
    std::vector<std::vector<float>> separate(3), fused(3);
    std::vector<Q4Product> products;
    for (int i = 0; i < 3; ++i) {
        QwenTest::fillQ4(w[std::size_t(i)], rows[i], cols, 31 + std::uint64_t(i), 0.05f);
        separate[std::size_t(i)].assign(std::size_t(tokens) * rows[i], 0.0f);
        fused[std::size_t(i)].assign(std::size_t(tokens) * rows[i], -7.0f);
        products.push_back({&w[std::size_t(i)].matrix, fused[std::size_t(i)].data(), rows[i]});
    }
    const std::vector<float> x = randomVector(std::size_t(tokens) * cols, 17);
    Q8Rows q;
    q.quantize(x.data(), tokens, cols, cols);
    const Kernels& k = selectKernels();
    const int before = threadCount();
    setThreadCount(4);
    q4MatmulMany(k, products.data(), 3, q);
    setThreadCount(before);
    for (int i = 0; i < 3; ++i) {
        k.q4Rows(w[std::size_t(i)].matrix, q, separate[std::size_t(i)].data(), rows[i], 0, rows[i]);
        EXPECT_EQ(fused[std::size_t(i)], separate[std::size_t(i)]) << "matrix " << i;
    }
}

// A bf16 product split over threads into chunks of rows and tokens: its GELU and its sum added
// to y give what the plain product followed by the step gives.
TEST(QwenKernels, Bf16ProductOutputsMatchTheProductAndThenTheStep)
{
    const int rows = 200, cols = 136, tokens = 70;
    QwenTest::Bf16Storage w, bias;
    QwenTest::fillBf16(w, {rows, cols}, 51, 0, 0.1f);
    QwenTest::fillBf16(bias, {rows}, 52, 0, 0.1f);
    const std::vector<float> x = randomVector(std::size_t(tokens) * cols, 53), start = randomVector(std::size_t(tokens) * rows, 54);
    const Kernels& k = selectKernels();
    const int before = threadCount();
    setThreadCount(4);
    std::vector<float> plain(start.size());
    bf16Matmul(k, w.tensor, bias.tensor, rows, cols, x.data(), cols, tokens, plain.data(), rows);
    for (const Bf16Output output : {Bf16Output::Add, Bf16Output::GeluTanh, Bf16Output::GeluErf}) {
        std::vector<float> y = start, expected = plain;
        bf16Matmul(k, w.tensor, bias.tensor, rows, cols, x.data(), cols, tokens, y.data(), rows, output);
        if (output == Bf16Output::Add)
            for (std::size_t i = 0; i < y.size(); ++i)
                expected[i] += start[i];
        else
            (output == Bf16Output::GeluTanh ? k.geluTanh : k.geluErf)(expected.data(), int(expected.size()));
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-5f * (1.0f + std::fabs(expected[i]))) << int(output) << " at " << i;
    }
    setThreadCount(before);
}

TEST(QwenKernels, HalfPrecisionRoundsToNearestEven)
{
    struct Case { float in; std::uint16_t out; };
    for (const Case c : {Case {1.0f, 0x3c00}, Case {-2.5f, 0xc100}, Case {65504.0f, 0x7bff}, Case {65520.0f, 0x7c00},
                         Case {1.0f + 1.0f / 2048, 0x3c00}, Case {1.0f + 3.0f / 2048, 0x3c02}, Case {5.96e-8f, 0x0001},
                         Case {0.0f, 0x0000}, Case {-0.0f, 0x8000}, Case {1e-9f, 0x0000}}) {
        EXPECT_EQ(floatToHalf(c.in), c.out) << c.in;
        if (c.out != 0x7c00) {
            EXPECT_EQ(floatToHalf(halfToFloat(c.out)), c.out);
        }
    }
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(NAN))));
}

TEST(QwenKernels, ThreadCountComesFromTheAffinityOrTheEnvironment)
{
    EXPECT_GE(defaultThreadCount(), 1);
    qputenv("ZERVIKON_QWEN_THREADS", "3");
    EXPECT_EQ(defaultThreadCount(), 3);
    qputenv("ZERVIKON_QWEN_THREADS", "nonsense");
    EXPECT_GE(defaultThreadCount(), 1);
    qunsetenv("ZERVIKON_QWEN_THREADS");
    qputenv("ZERVIKON_QWEN_KERNELS", "scalar");
    EXPECT_EQ(selectKernels().tier, KernelTier::Scalar);
    qunsetenv("ZERVIKON_QWEN_KERNELS");
}

// Jobs run on the threads the pool lets take part, never on more; all of them take part again
// after setThreads.
TEST(QwenWorkerPool, JobsRunOnTheActiveThreadsOnly)
{
    const int before = threadCount();
    setThreadCount(4);
    WorkerPool& pool = WorkerPool::instance();
    auto threadsOfJobs = [&] {
        std::mutex m;
        std::set<std::thread::id> ids;
        for (int job = 0; job < 20; ++job)
            pool.run(64, [&](int) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                std::lock_guard<std::mutex> lock(m);
                ids.insert(std::this_thread::get_id());
            });
        return ids.size();
    };
    pool.setActive(2);
    EXPECT_EQ(pool.active(), 2);
    EXPECT_LE(threadsOfJobs(), 2u);
    pool.setActive(1);
    EXPECT_EQ(threadsOfJobs(), 1u);
    pool.setActive(9);
    EXPECT_EQ(pool.active(), 4);
    EXPECT_GE(threadsOfJobs(), 2u);
    pool.setActive(1);
    setThreadCount(4);
    EXPECT_EQ(pool.active(), 4);
    setThreadCount(before);
}

// The count a recurring step runs on: both timed at the start, half the threads kept only when
// clearly faster, checked again later; no choice below four threads.
TEST(QwenWorkerPool, StepsRunOnTheFasterThreadCount)
{
    const int before = threadCount();
    struct Case {
        int threads;
        double all, half; // the time of a step on all and on half the threads
        int chosen;
    };
    for (const Case c : {Case {8, 2.0, 1.0, 4}, Case {8, 1.0, 2.0, 8}, Case {8, 1.0, 0.99, 8}, Case {5, 3.0, 1.0, 3},
                         Case {3, 3.0, 1.0, 3}, Case {1, 1.0, 1.0, 1}}) {
        setThreadCount(c.threads);
        ThreadChoice choice;
        std::set<int> tried;
        for (int step = 0; step < 10; ++step) {
            const int threads = choice.begin();
            EXPECT_EQ(WorkerPool::instance().active(), threads);
            tried.insert(threads);
            choice.end(threads == c.threads ? c.all : c.half);
        }
        EXPECT_EQ(choice.chosen(), c.chosen) << c.threads << " threads, " << c.all << " s against " << c.half << " s";
        EXPECT_EQ(choice.begin(), c.chosen);
        EXPECT_EQ(tried.size(), c.threads >= 4 ? 2u : 1u);
    }
    // Later the times change: the next check goes back to all threads.
    setThreadCount(8);
    ThreadChoice choice;
    int step = 0;
    for (; step < 10; ++step)
        choice.end(choice.begin() == 8 ? 2.0 : 1.0);
    ASSERT_EQ(choice.chosen(), 4);
    for (; step < 200; ++step)
        choice.end(choice.begin() == 8 ? 1.0 : 2.0);
    EXPECT_EQ(choice.chosen(), 8);
    setThreadCount(before);
}
