/*
 * Runs the model's matrix products, attention and normalisation steps on the CPU. A table of
 * function pointers, chosen by processor features or an environment variable, holds the inner
 * loops; the portable scalar versions are written out here. Activations are first quantised into
 * Q8Rows, which q4Run multiplies with 4-bit weights, while bf16Matmul takes plain floats. Both cut
 * the work into chunks for the shared WorkerPool and run small jobs on the calling thread. The
 * thread count is process-wide and set on first use.
 */
#include "LocalQwenVLM/Kernels.h"

#include "LocalQwenVLM/Numeric.h"
#include "LocalQwenVLM/WorkerPool.h"

#include <unistd.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

namespace LocalQwen {

namespace {

// Round to nearest even, as nearbyint does in the default rounding mode, for |v| < 2^22.
inline float roundEven(float v)
{
    // Around this value neighbouring floats are 1 apart, so the addition itself rounds: 2.5 gives
    // 12582914.5, stored as 12582914, and the subtraction returns 2. The factor 1.5 keeps negative
    // inputs in the same range. Compiler options that let float sums be reordered would remove the
    // effect.
    constexpr float kShift = 12582912.0f; // 1.5 * 2^23
    return (v + kShift) - kShift;
}

} // namespace

// Has to come before rows are filled by quantizeGroups, as it sets the sizes and row offsets. The
// width is counted in groups of 64 values, each with one step in d and one scaled sum in s.
void Q8Rows::reset(int rows, int width)
{
    tokens = rows;
    cols = width;
    const std::size_t g = std::size_t(width / 64);
    q.resize(std::size_t(rows) * std::size_t(width));
    d.resize(std::size_t(rows) * g);
    s.resize(std::size_t(rows) * g);
    // An old interleaved copy would not match the new rows, so it is dropped until interleave
    // builds it again.
    qi.clear();
}

// Sizes qi for interleaveRow. On false qi stays empty: the layout needs whole blocks of 8 groups,
// that is 512 columns, and is made only for 4 tokens or more.
bool Q8Rows::prepareInterleave()
{
    qi.clear();
    if (tokens < 4 || groups() % 8 != 0)
        return false;
    qi.resize(q.size());
    return true;
}

// Regroups each block of 8 groups so that 32 consecutive bytes hold the same 4-byte piece of all 8
// groups, with group k in position k. For example piece 2 of group 1 moves from byte 72 to byte
// 68. The two 32-byte halves of a group stay apart. Rows write to separate ranges, so they can be
// done in parallel once prepareInterleave has returned true.
void Q8Rows::interleaveRow(int t)
{
    const int g = groups();
    const std::int8_t* src = q.data() + std::size_t(t) * std::size_t(cols);
    std::int8_t* dst = qi.data() + std::size_t(t) * std::size_t(cols);
    for (int b = 0; b < g / 8; ++b)
        for (int k = 0; k < 8; ++k)
            for (int half = 0; half < 2; ++half)
                for (int w = 0; w < 8; ++w)
                    std::memcpy(dst + 512 * b + 256 * half + 32 * w + 4 * k, src + 64 * (8 * b + k) + 32 * half + 4 * w, 4);
}

void Q8Rows::interleave()
{
    if (!prepareInterleave())
        return;
    // Waking the pool pays off only for larger copies; below 64 KiB the calling thread does them.
    if (std::size_t(tokens) * std::size_t(cols) >= 65536)
        WorkerPool::instance().run(tokens, [&](int t) { interleaveRow(t); });
    else
        for (int t = 0; t < tokens; ++t)
            interleaveRow(t);
}

// Fills groups g0 to g1 - 1 of row t, so separate threads can each do part of a row. xr points to
// the start of the row, not to group g0.
void Q8Rows::quantizeGroups(const float* xr, int t, int g0, int g1)
{
    // Every tier gives the same bytes, so the best one serves all.
    static const Kernels& kernels = selectKernels();
    const std::size_t g = std::size_t(groups());
    kernels.quantizeGroups(xr + 64 * g0, g1 - g0, q.data() + std::size_t(t) * std::size_t(cols) + 64 * g0,
                           d.data() + std::size_t(t) * g + g0, s.data() + std::size_t(t) * g + g0);
}

void Q8Rows::quantize(const float* x, int rows, int width, int ldx)
{
    reset(rows, width);
    auto row = [&](int t) { quantizeGroups(x + std::size_t(t) * std::size_t(ldx), t, 0, width / 64); };
    if (rows > 1 && std::size_t(rows) * std::size_t(width) >= 65536)
        WorkerPool::instance().run(rows, row);
    else
        for (int t = 0; t < rows; ++t)
            row(t);
    // Must follow the row loop, since it copies from the finished q.
    interleave();
}

namespace {

// A nibble n stands for the weight scale * n + bias and an activation for d * xq. A group's
// product therefore splits into scale * d * sum(n * xq) plus bias * d * sum(xq), and the second
// sum is already stored in s. The integer sum is at most 64 * 15 * 127 = 121920 in size, far from
// overflow.
void scalarQ4Rows(const Q4Matrix& w, const Q8Rows& x, float* y, int ldy, int r0, int r1)
{
    const int groups = w.groups();
    for (int r = r0; r < r1; ++r) {
        const unsigned char* wr = w.q + std::size_t(r) * w.rowBytes();
        const unsigned char* sr = w.scales + std::size_t(r) * groups * 2;
        const unsigned char* br = w.biases + std::size_t(r) * groups * 2;
        for (int t = 0; t < x.tokens; ++t) {
            const std::int8_t* xq = x.q.data() + std::size_t(t) * x.cols;
            const float* xd = x.d.data() + std::size_t(t) * groups;
            const float* xs = x.s.data() + std::size_t(t) * groups;
            float acc = 0;
            for (int g = 0; g < groups; ++g) {
                const unsigned char* wg = wr + 32 * g;
                const std::int8_t* xg = xq + 64 * g;
                int isum = 0;
                // Low nibbles meet the first 32 activations and high nibbles the last 32. As
                // scalarQuantizeGroups puts even elements first and odd ones second, byte j holds
                // the weights of elements 2j and 2j + 1.
                for (int j = 0; j < 32; ++j)
                    isum += int(wg[j] & 15) * xg[j] + int(wg[j] >> 4) * xg[32 + j];
                acc += loadBf16(sr, g) * xd[g] * float(isum) + loadBf16(br, g) * xs[g];
            }
            y[std::size_t(t) * ldy + r] = acc;
        }
    }
}

void scalarBf16Rows(const unsigned char* w, const unsigned char* bias, int cols, const float* x, int ldx, int tokens,
                    float* y, int ldy, int r0, int r1, bool accumulate)
{
    std::vector<float> row(static_cast<std::size_t>(cols));
    for (int r = r0; r < r1; ++r) {
        const unsigned char* wr = w + std::size_t(r) * std::size_t(cols) * 2;
        // Widened once per row and then used for all tokens.
        for (int k = 0; k < cols; ++k)
            row[std::size_t(k)] = loadBf16(wr, std::size_t(k));
        // A null bias counts as 0.
        const float b = bias ? loadBf16(bias, std::size_t(r)) : 0.0f;
        for (int t = 0; t < tokens; ++t) {
            const float* xt = x + std::size_t(t) * ldx;
            float acc = 0;
            for (int k = 0; k < cols; ++k)
                acc += row[std::size_t(k)] * xt[k];
            float& out = y[std::size_t(t) * ldy + r];
            out = accumulate ? out + (acc + b) : acc + b;
        }
    }
}

float scalarDotF16(const float* a, const std::uint16_t* b, int n)
{
    float acc = 0;
    for (int i = 0; i < n; ++i)
        acc += a[i] * halfToFloat(b[i]);
    return acc;
}

void scalarAxpyF16(float a, const std::uint16_t* x, float* y, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] += a * halfToFloat(x[i]);
}

void scalarScoresF32(const float* q, const float* k, int ldk, int nk, int n, float scale, float* s)
{
    for (int j = 0; j < nk; ++j) {
        const float* kj = k + std::size_t(j) * std::size_t(ldk);
        float acc = 0;
        for (int e = 0; e < n; ++e)
            acc += q[e] * kj[e];
        s[j] = acc * scale;
    }
}

void scalarWeightedSumF32(const float* p, const float* v, int ldv, int nk, int n, float* acc)
{
    for (int j = 0; j < nk; ++j) {
        const float* vj = v + std::size_t(j) * std::size_t(ldv);
        for (int e = 0; e < n; ++e)
            acc[e] += p[j] * vj[e];
    }
}

// Each query's scores over all keys, then their softmax: no running maximum, so not the tiled
// form the other tiers compute.
void scalarAttendF32(const float* q, int ldq, int nq, const float* kt, const float* v, int ldv, int nk, int n,
                     float scale, float* out, int ldo)
{
    std::vector<float> s(static_cast<std::size_t>(nk));
    for (int i = 0; i < nq; ++i) {
        const float* qi = q + std::size_t(i) * ldq;
        float top = -INFINITY;
        for (int j = 0; j < nk; ++j) {
            // Keys lie in tiles of kKeyTile, with element e of all keys in a tile side by side.
            // Key j starts at offset j % kKeyTile in its tile and its elements are kKeyTile apart.
            // The values in v are plain rows.
            const float* tile = kt + std::size_t(j / kKeyTile) * kKeyTile * n + j % kKeyTile;
            float acc = 0;
            for (int e = 0; e < n; ++e)
                acc += qi[e] * tile[std::size_t(e) * kKeyTile];
            s[std::size_t(j)] = acc * scale;
            top = std::max(top, s[std::size_t(j)]);
        }
        float sum = 0;
        for (float& p : s) {
            // Subtracting the largest score makes the biggest term exp(0) = 1, so nothing
            // overflows and the sum is at least 1.
            p = std::exp(p - top);
            sum += p;
        }
        float* o = out + std::size_t(i) * ldo;
        for (int e = 0; e < n; ++e) {
            float acc = 0;
            for (int j = 0; j < nk; ++j)
                acc += s[std::size_t(j)] * v[std::size_t(j) * ldv + e];
            o[e] = acc / sum;
        }
    }
}

void scalarScoresF16(const float* q, int ldq, int nq, const std::uint16_t* k, int ldk, int nk, int n, float scale,
                     float* s, int lds)
{
    for (int i = 0; i < nq; ++i)
        for (int j = 0; j < nk; ++j)
            s[std::size_t(i) * lds + j] = scalarDotF16(q + std::size_t(i) * ldq, k + std::size_t(j) * ldk, n) * scale;
}

void scalarWeightedSumF16(const float* p, int ldp, int nq, const std::uint16_t* v, int ldv, int nk, int n, float* acc,
                          int ldacc)
{
    for (int i = 0; i < nq; ++i)
        for (int j = 0; j < nk; ++j)
            scalarAxpyF16(p[std::size_t(i) * ldp + j], v + std::size_t(j) * ldv, acc + std::size_t(i) * ldacc, n);
}

// Works in place and returns the sum without dividing by it, so the caller finishes the softmax.
// With the largest score as shift, no term exceeds 1.
float scalarExpShifted(float* s, int n, float shift)
{
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        s[i] = std::exp(s[i] - shift);
        sum += s[i];
    }
    return sum;
}

// Scales each group by its own largest magnitude. With a maximum of 2.54 the step is 0.02 and a
// value of 1.0 is stored as 50. Codes stay within -127 to 127, so -128 does not occur.
void scalarQuantizeGroups(const float* x, int groups, std::int8_t* q, float* d, float* s)
{
    for (int k = 0; k < groups; ++k) {
        const float* xg = x + 64 * k;
        float amax = 0;
        for (int j = 0; j < 64; ++j)
            amax = std::max(amax, std::fabs(xg[j]));
        const float step = amax / 127.0f;
        // A group of zeros gets inv 0 and step 0, which avoids a division by zero and leaves codes
        // and sum at 0.
        const float inv = amax > 0 ? 127.0f / amax : 0.0f;
        int sum = 0;
        std::int8_t* qg = q + 64 * k;
        for (int j = 0; j < 32; ++j) {
            const int even = int(roundEven(xg[2 * j] * inv));
            // Even and odd elements go to separate halves to line up with the low and high nibbles
            // of the 4-bit weights.
            const int odd = int(roundEven(xg[2 * j + 1] * inv));
            qg[j] = std::int8_t(even);
            qg[32 + j] = std::int8_t(odd);
            sum += even + odd;
        }
        d[k] = step;
        s[k] = step * float(sum);
    }
}

void scalarSiluMul(float* g, const float* u, int n)
{
    // For strongly negative g the exponential becomes infinite and the quotient goes to zero, not
    // NaN.
    for (int i = 0; i < n; ++i)
        g[i] = g[i] / (1.0f + std::exp(-g[i])) * u[i];
}

void scalarRmsNorm(const float* x, const unsigned char* weight, int n, float eps, float* out)
{
    // Summed in double, so long rows lose little precision; eps keeps the root above zero for a
    // row of zeros.
    double ss = 0;
    for (int i = 0; i < n; ++i)
        ss += double(x[i]) * x[i];
    const float r = float(1.0 / std::sqrt(ss / n + eps));
    for (int i = 0; i < n; ++i)
        out[i] = x[i] * r * loadBf16(weight, std::size_t(i));
}

void scalarLayerNorm(const float* x, const unsigned char* weight, const unsigned char* bias, int n, float eps,
                     float* out)
{
    double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += x[i];
    mean /= n;
    double var = 0;
    for (int i = 0; i < n; ++i)
        var += (x[i] - mean) * (x[i] - mean);
    // Divides by n, not n - 1, as layer normalisation is defined.
    var /= n;
    const float r = float(1.0 / std::sqrt(var + eps));
    for (int i = 0; i < n; ++i)
        out[i] = float(x[i] - mean) * r * loadBf16(weight, std::size_t(i)) + loadBf16(bias, std::size_t(i));
}

void scalarGeluTanh(float* x, int n)
{
    // The constant is sqrt(2 / pi); this is the usual tanh approximation of GELU, while
    // scalarGeluErf computes the exact form with 1 / sqrt(2).
    for (int i = 0; i < n; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::tanh(0.7978845608028654f * (x[i] + 0.044715f * x[i] * x[i] * x[i])));
}

void scalarGeluErf(float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * 0.7071067811865476f));
}

// Rotates the pair (j, j + half) of each head by the angle whose cosine and sine are cs[j] and
// sn[j]; all heads share the angles. The input heads are packed, the output heads ldo apart. out
// must not overlap x, because xh[j] is read again after o[j] is written.
void scalarRotaryHalves(const float* x, int heads, int half, const float* cs, const float* sn, float* out,
                        std::size_t ldo)
{
    for (int h = 0; h < heads; ++h) {
        const float* xh = x + std::size_t(h) * 2 * half;
        float* o = out + std::size_t(h) * ldo;
        for (int j = 0; j < half; ++j) {
            o[j] = xh[j] * cs[j] - xh[j + half] * sn[j];
            o[j + half] = xh[j + half] * cs[j] + xh[j] * sn[j];
        }
    }
}

// 0 means not chosen yet; threadCount then picks the default.
int g_threads = 0;

} // namespace

namespace Internal {
const Kernels& scalarKernels()
{
    // Filled by position, so the order must follow the fields of Kernels. Entries with the same
    // signature, such as the two GELUs, could be swapped without a compile error.
    static const Kernels k {KernelTier::Scalar, "scalar", scalarQ4Rows, scalarBf16Rows, scalarDotF16, scalarAxpyF16,
                            scalarScoresF32, scalarWeightedSumF32, scalarAttendF32, scalarScoresF16,
                            scalarWeightedSumF16, scalarExpShifted, scalarQuantizeGroups, scalarSiluMul,
                            scalarRmsNorm, scalarLayerNorm, scalarGeluTanh, scalarGeluErf, scalarRotaryHalves};
    return k;
}
} // namespace Internal

// These are also the names that selectKernels accepts from the environment.
const char* tierName(KernelTier tier)
{
    switch (tier) {
    case KernelTier::Scalar: return "scalar";
    case KernelTier::Avx2: return "avx2";
    case KernelTier::Avx512Vnni: return "avx512";
    }
    return "?";
}

bool tierSupported(KernelTier tier)
{
    switch (tier) {
    case KernelTier::Scalar:
        return true;
    case KernelTier::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelTier::Avx512Vnni:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx512f")
            && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
            && __builtin_cpu_supports("avx512vnni");
    }
    return false;
}

// Does not check that the processor can run the tier; ask tierSupported first, as selectKernels
// does.
const Kernels& kernelsFor(KernelTier tier)
{
    switch (tier) {
    case KernelTier::Avx2: return Internal::avx2Kernels();
    case KernelTier::Avx512Vnni: return Internal::avx512Kernels();
    case KernelTier::Scalar: break;
    }
    return Internal::scalarKernels();
}

const Kernels& selectKernels()
{
    // An unknown name or a tier this processor lacks is ignored, and the choice falls to the best
    // supported tier.
    if (const char* forced = std::getenv("ZERVIKON_QWEN_KERNELS")) {
        for (KernelTier t : {KernelTier::Scalar, KernelTier::Avx2, KernelTier::Avx512Vnni})
            if (std::string(forced) == tierName(t) && tierSupported(t))
                return kernelsFor(t);
    }
    for (KernelTier t : {KernelTier::Avx512Vnni, KernelTier::Avx2})
        if (tierSupported(t))
            return kernelsFor(t);
    return Internal::scalarKernels();
}

int defaultThreadCount()
{
    if (const char* forced = std::getenv("ZERVIKON_QWEN_THREADS")) {
        const int n = std::atoi(forced);
        if (n > 0 && n <= 1024)
            return n;
    }
    // The affinity mask counts the processors this process may use, which can be fewer than the
    // machine has. If the call fails, the number of processors online is taken.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
}

void setThreadCount(int threads)
{
    g_threads = std::max(1, threads);
    WorkerPool::instance().setThreads(g_threads);
}

int threadCount()
{
    if (g_threads == 0)
        setThreadCount(defaultThreadCount());
    return g_threads;
}

namespace {

// The threads that take part in jobs now.
int workingThreads()
{
    // Called for its side effect: on first use it sets the pool's thread count, before active() is
    // read.
    threadCount();
    return WorkerPool::instance().active();
}

// Rows per chunk of a 4-bit product: many chunks per thread, so that the threads finish a job
// together (the last chunks are short), in whole blocks of 16 rows and multiples of `align`.
constexpr int kQ4ChunksPerThread = 12;

int q4ChunkRows(int rows, int threads, int align)
{
    // 2048 rows on 8 threads with align 1 make 96 parts of 22 rows, rounded up to 32, so 64
    // chunks. An align of 24 would give units of 48 rows.
    const int unit = std::lcm(std::max(1, align), 16);
    const int parts = threads * kQ4ChunksPerThread;
    const int chunk = (rows + parts - 1) / parts;
    return std::max(unit, (chunk + unit - 1) / unit * unit);
}

// The chunk that claim c of a product's n chunks computes. The chunks lie in one stretch per
// thread and the claims go round the stretches, so that while the threads keep pace each streams a
// stretch of its own, away from the others': threads on neighbouring chunks stream 3-5 % slower.
int spreadChunk(int c, int n, int threads)
{
    // Ten chunks on 4 threads give stretches of 3, 3, 3 and 1, claimed in the order 0, 3, 6, 9, 1,
    // 4, 7, 2, 5, 8. Each chunk has to come up exactly once, or rows would be skipped or computed
    // twice. n must be at least 1.
    const int per = (n + threads - 1) / threads, full = n / per, rest = n % per;
    // Stretches 0..full-1 hold `per` chunks and stretch `full` the `rest`: the first `rest` rounds
    // visit full + 1 stretches, the later ones `full`.
    int round, stretch;
    if (c < rest * (full + 1)) {
        round = c / (full + 1);
        stretch = c % (full + 1);
    } else {
        c -= rest * (full + 1);
        round = rest + c / full;
        stretch = c % full;
    }
    return stretch * per + round;
}

} // namespace

// Computes all products of a job with the same activations x. In `together` mode a chunk covers
// the same rows of all products and done is called once for it with index 0, so a callback can
// combine the results; the products need equal row counts. Otherwise done gets each product's
// index and row range as its chunks finish, while other products may still be running. With
// several threads the callbacks run on the pool, in no fixed order.
void q4Run(const Kernels& k, const Q4Job& job, const Q8Rows& x)
{
    const int threads = workingThreads();
    const int count = job.count;
    std::size_t work = 0;
    for (int i = 0; i < count; ++i)
        work += std::size_t(job.products[i].w->rows) * std::size_t(job.products[i].w->cols) * std::size_t(x.tokens);
    auto rowsOf = [&](int i, int r0, int r1) {
        const Q4Product& p = job.products[i];
        k.q4Rows(*p.w, x, p.y, p.ldy, r0, r1);
    };
    auto together = [&](int r0, int r1) {
        for (int i = 0; i < count; ++i)
            rowsOf(i, r0, r1);
        if (job.done)
            job.done(job.context, 0, r0, r1);
    };
    auto separate = [&](int i, int r0, int r1) {
        rowsOf(i, r0, r1);
        if (job.done)
            job.done(job.context, i, r0, r1);
    };
    if (count <= 0)
        return;
    // Below about a million multiplications one pass over all rows runs on the calling thread, and
    // done sees the full range at once.
    if (threads == 1 || work < (std::size_t(1) << 20)) {
        if (job.together)
            together(0, job.products[0].w->rows);
        else
            for (int i = 0; i < count; ++i)
                separate(i, 0, job.products[i].w->rows);
        return;
    }
    if (job.together) {
        const int rows = job.products[0].w->rows;
        // Sized by the rows of all products together, then divided back. With 2 products of 2048
        // rows, 8 threads and align 8, 4096 rows give 43, rounded to 48, so 24 rows of each
        // product per chunk. Passing align * count keeps the quotient a multiple of align.
        const int chunk = q4ChunkRows(rows * count, threads, job.align * count) / count;
        const int chunks = (rows + chunk - 1) / chunk;
        WorkerPool::instance().run(chunks, [&](int c) {
            c = spreadChunk(c, chunks, threads);
            together(c * chunk, std::min(rows, (c + 1) * chunk));
        });
        return;
    }
    // Each matrix in chunks of its own size, numbered one after the other.
    constexpr int kMaxProducts = 8;
    // The limit comes from the fixed arrays below; the paths above do not use them.
    if (count > kMaxProducts)
        throw std::invalid_argument("too many products in one job");
    int chunkRows[kMaxProducts], firstChunk[kMaxProducts + 1];
    firstChunk[0] = 0;
    for (int i = 0; i < count; ++i) {
        const int rows = job.products[i].w->rows;
        // A product's own align, when set, replaces the job's.
        chunkRows[i] = q4ChunkRows(rows, threads, job.products[i].align > 0 ? job.products[i].align : job.align);
        firstChunk[i + 1] = firstChunk[i] + (rows + chunkRows[i] - 1) / chunkRows[i];
    }
    WorkerPool::instance().run(firstChunk[count], [&](int c) {
        int i = 0;
        // Finds the product that owns claim c. Products of 5 and 3 chunks give firstChunk 0, 5, 8,
        // so claim 6 is the second product's claim 1. A product without rows has equal bounds and
        // is passed over.
        while (c >= firstChunk[i + 1])
            ++i;
        const int r0 = spreadChunk(c - firstChunk[i], firstChunk[i + 1] - firstChunk[i], threads) * chunkRows[i];
        // The last chunk of a product may be short, so its end is cut to the row count.
        separate(i, r0, std::min(job.products[i].w->rows, r0 + chunkRows[i]));
    });
}

void q4Matmul(const Kernels& k, const Q4Matrix& w, const Q8Rows& x, float* y, int ldy)
{
    const Q4Product p {&w, y, ldy};
    Q4Job job;
    job.products = &p;
    job.count = 1;
    q4Run(k, job, x);
}

void q4MatmulMany(const Kernels& k, const Q4Product* products, int count, const Q8Rows& x)
{
    Q4Job job;
    job.products = products;
    job.count = count;
    q4Run(k, job, x);
}

// Chunks of rows by tokens, numbered tokens' block first: the threads at work share one block of
// activations in cache, and a chunk widens its rows once for all its tokens.
void bf16Matmul(const Kernels& k, const Bf16Tensor& w, const Bf16Tensor& bias, int rows, int cols, const float* x,
                int ldx, int tokens, float* y, int ldy, Bf16Output output)
{
    // A chunk's GELU while its sums are still in cache.
    auto chunk = [&](int t0, int t1, int r0, int r1) {
        k.bf16Rows(w.data, bias.data, cols, x + std::size_t(t0) * std::size_t(ldx), ldx, t1 - t0,
                   y + std::size_t(t0) * std::size_t(ldy), ldy, r0, r1, output == Bf16Output::Add);
        // A chunk sums over all columns and adds the bias, so its outputs are final and GELU can
        // run at once. It touches only rows r0 to r1 - 1: the rest of a token's output belongs to
        // other chunks.
        if (output == Bf16Output::GeluTanh || output == Bf16Output::GeluErf)
            for (int t = t0; t < t1; ++t)
                (output == Bf16Output::GeluTanh ? k.geluTanh : k.geluErf)(y + std::size_t(t) * std::size_t(ldy) + r0,
                                                                          r1 - r0);
    };
    const int threads = threadCount();
    if (std::size_t(rows) * std::size_t(cols) * std::size_t(tokens) < (std::size_t(1) << 20)) {
        chunk(0, tokens, 0, rows);
        return;
    }
    int rowChunk = cols > 2048 ? 64 : 128, tokenChunk = 256;
    // A lambda, because the loop below changes both sizes and needs a fresh count each time.
    auto chunks = [&] { return ((rows + rowChunk - 1) / rowChunk) * ((tokens + tokenChunk - 1) / tokenChunk); };
    // Halves the blocks until there are 4 chunks per thread or both sizes reach their floor. With
    // 1024 rows and columns, 512 tokens and 8 threads, 128 x 256 gives 16 chunks; halving the
    // token block gives 32, which is enough.
    while (chunks() < 4 * threads && (tokenChunk > 32 || rowChunk > 16)) {
        // Token blocks are halved first while they exceed the token count or are at least twice
        // the row block; otherwise rows are split, which is what helps with a single token.
        if (tokenChunk > 32 && (tokenChunk >= tokens || rowChunk <= 16 || tokenChunk >= 2 * rowChunk))
            tokenChunk /= 2;
        else
            rowChunk /= 2;
    }
    const int rowChunks = (rows + rowChunk - 1) / rowChunk;
    auto run = [&](int c) {
        // With 8 row chunks of 128 and token blocks of 128, chunk 10 starts at token 128 and row
        // 256.
        const int t0 = c / rowChunks * tokenChunk, r0 = c % rowChunks * rowChunk;
        chunk(t0, std::min(tokens, t0 + tokenChunk), r0, std::min(rows, r0 + rowChunk));
    };
    // One thread too takes the chunks one by one: a chunk's widened rows stay in cache.
    if (threads == 1)
        for (int c = 0; c < chunks(); ++c)
            run(c);
    else
        WorkerPool::instance().run(chunks(), run);
}

} // namespace LocalQwen
