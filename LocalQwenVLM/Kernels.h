#pragma once
// The runtime's compute kernels in three tiers (AVX-512 VNNI, AVX2, portable scalar), chosen at
// start by the CPU's features; the scalar tier is also the oracle of the others.
#include "LocalQwenVLM/ModelConfig.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LocalQwen {

// Activation rows quantized per group of 64 to int8 (symmetric, d = max|x| / 127). Each group is
// stored as its 32 even elements, then its 32 odd ones, matching the nibble order of the weights.
struct Q8Rows {
    int tokens = 0;
    int cols = 0;
    std::vector<std::int8_t> q; // tokens * cols
    std::vector<float> d;       // tokens * groups: the group's step
    std::vector<float> s;       // tokens * groups: d * sum(q), the group's sum
    // For blocks of prompt tokens, q again with eight groups interleaved: per token and block of
    // eight groups, 8 vectors of 32 bytes whose 4-byte lane k holds bytes 4w..4w+3 of group k's
    // even elements (vector w), then the same 8 of the odd elements; empty when not made.
    std::vector<std::int8_t> qi;
    int groups() const { return cols / 64; }
    // Quantizes (and for several tokens interleaves) the rows.
    void quantize(const float* x, int tokens, int cols, int ldx);
    // Sizes the rows for quantizeGroups, which then fills them piece by piece (not interleaved).
    void reset(int tokens, int cols);
    // Groups g0 <= g < g1 of one token's row x (x points at the row's first element).
    void quantizeGroups(const float* x, int token, int g0, int g1);
    // Makes qi from q when there are tokens enough for the prompt kernels and whole blocks of
    // eight groups; otherwise leaves it empty.
    void interleave();
    // The same a row at a time: sizes qi (or empties it) and says whether rows are to be made.
    bool prepareInterleave();
    void interleaveRow(int token);
    bool interleaved() const { return !qi.empty() && qi.size() == q.size(); }
};

enum class KernelTier { Scalar, Avx2, Avx512Vnni };

struct Kernels {
    KernelTier tier;
    const char* name;
    // y[t * ldy + r] = sum_k W[r][k] x[t][k] for rows r0 <= r < r1 and every token t.
    void (*q4Rows)(const Q4Matrix& w, const Q8Rows& x, float* y, int ldy, int r0, int r1);
    // y[t * ldy + r] = bias[r] + sum_k W[r][k] x[t][k], W bf16 [rows, cols] row-major (unaligned), the
    // bias bf16 or null; with `accumulate` the sum is added to what y holds.
    void (*bf16Rows)(const unsigned char* w, const unsigned char* bias, int cols, const float* x, int ldx, int tokens,
                     float* y, int ldy, int r0, int r1, bool accumulate);
    float (*dotF16)(const float* a, const std::uint16_t* b, int n);
    void (*axpyF16)(float a, const std::uint16_t* x, float* y, int n);
    // s[j] = scale * sum_e q[e] k[j * ldk + e] for j < nk.
    void (*scoresF32)(const float* q, const float* k, int ldk, int nk, int n, float scale, float* s);
    // acc[e] += sum_j p[j] v[j * ldv + e] for e < n.
    void (*weightedSumF32)(const float* p, const float* v, int ldv, int nk, int n, float* acc);
    // Softmax attention of nq queries over nk keys of width n: out[i * ldo + e] = sum_j p[i][j] v[j * ldv + e]
    // for e < n, p[i] the softmax over j of scale * sum_e q[i * ldq + e] key_j[e]. The keys are held in
    // tiles of kKeyTile transposed: element e of key j at kt[(j / kKeyTile * n + e) * kKeyTile + j % kKeyTile],
    // zero past the last key.
    void (*attendF32)(const float* q, int ldq, int nq, const float* kt, const float* v, int ldv, int nk, int n,
                      float scale, float* out, int ldo);
    // Queries against half-precision keys: s[i * lds + j] = scale * sum_e q[i * ldq + e] k[j * ldk + e]
    // for i < nq, j < nk, e < n.
    void (*scoresF16)(const float* q, int ldq, int nq, const std::uint16_t* k, int ldk, int nk, int n, float scale,
                      float* s, int lds);
    // acc[i * ldacc + e] += sum_j p[i * ldp + j] v[j * ldv + e] for i < nq, e < n, v half precision.
    void (*weightedSumF16)(const float* p, int ldp, int nq, const std::uint16_t* v, int ldv, int nk, int n, float* acc,
                           int ldacc);
    // s[i] = exp(s[i] - shift) for i < n (to a few units in the last place); returns their sum.
    float (*expShifted)(float* s, int n, float shift);
    // Groups of 64 of x as Q8Rows holds them: q (each group's even elements, then its odd ones), and
    // per group its step d and its sum s. Every tier gives the scalar tier's bytes exactly.
    void (*quantizeGroups)(const float* x, int groups, std::int8_t* q, float* d, float* s);
    // g[i] = silu(g[i]) * u[i] for i < n.
    void (*siluMul)(float* g, const float* u, int n);
    // out[i] = x[i] / rms(x) * weight[i] for i < n, the weight bf16 (unaligned).
    void (*rmsNorm)(const float* x, const unsigned char* weight, int n, float eps, float* out);
    // out[i] = (x[i] - mean) / sqrt(variance + eps) * weight[i] + bias[i] for i < n, weight and bias bf16.
    void (*layerNorm)(const float* x, const unsigned char* weight, const unsigned char* bias, int n, float eps,
                      float* out);
    // x[i] = gelu(x[i]) for i < n: the tanh approximation, and the exact form with erf.
    void (*geluTanh)(float* x, int n);
    void (*geluErf)(float* x, int n);
    // Rotary positions on `heads` vectors of width 2 * half (x[h * 2 * half + j]), each rotated in
    // its halves by the same angles: out[h * ldo + j] = x[j] cos[j] - x[j + half] sin[j], and
    // out[h * ldo + j + half] = x[j + half] cos[j] + x[j] sin[j], for j < half.
    void (*rotaryHalves)(const float* x, int heads, int half, const float* cos, const float* sin, float* out,
                         std::size_t ldo);
};

// Keys per tile of attendF32's transposed keys.
constexpr int kKeyTile = 64;

const char* tierName(KernelTier tier);
bool tierSupported(KernelTier tier);
const Kernels& kernelsFor(KernelTier tier); // the tier must be supported
// The best tier the CPU supports, or the one ZERVIKON_QWEN_KERNELS names (scalar, avx2, avx512)
// when the CPU supports it.
const Kernels& selectKernels();

// Worker threads: the CPUs of this process's affinity mask, or ZERVIKON_QWEN_THREADS.
int defaultThreadCount();
void setThreadCount(int threads);
int threadCount();

// Whole matrix products, split over the worker threads by rows.
void q4Matmul(const Kernels& k, const Q4Matrix& w, const Q8Rows& x, float* y, int ldy);
// Products of the same activations with several matrices, as one job of row chunks over the
// threads (one synchronisation instead of one per matrix).
struct Q4Product {
    const Q4Matrix* w;
    float* y;
    int ldy;
    int align = 0; // in a job: this product's chunk rows are a multiple of it (0: the job's)
};
void q4MatmulMany(const Kernels& k, const Q4Product* products, int count, const Q8Rows& x);
// Called on the thread that computed rows r0 <= r < r1 of product `index`, as soon as it has; for a
// job whose products run together, once per chunk with index 0, after every product's rows.
using Q4ChunkDone = void (*)(void* context, int index, int r0, int r1);
struct Q4Job {
    const Q4Product* products = nullptr;
    int count = 0;
    int align = 4;         // every chunk but a product's last holds a multiple of this many rows
    bool together = false; // the products have equal rows; a chunk computes the same rows of each
    Q4ChunkDone done = nullptr;
    void* context = nullptr;
};
// One job over the products' row chunks, claimed in order: the first product's chunks first, and
// a product's chunks round the threads' stretches of it.
void q4Run(const Kernels& k, const Q4Job& job, const Q8Rows& x);
// What a bf16 product does with its sums: stores them, adds them to y, or stores their GELU.
enum class Bf16Output { Store, Add, GeluTanh, GeluErf };
void bf16Matmul(const Kernels& k, const Bf16Tensor& w, const Bf16Tensor& bias, int rows, int cols, const float* x,
                int ldx, int tokens, float* y, int ldy, Bf16Output output = Bf16Output::Store);

namespace Internal {
const Kernels& scalarKernels();
const Kernels& avx2Kernels();
const Kernels& avx512Kernels();
} // namespace Internal

} // namespace LocalQwen
