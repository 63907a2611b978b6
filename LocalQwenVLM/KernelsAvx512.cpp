// AVX-512 VNNI tier: vpdpbusd sums four nibble x int8 products per lane in one step.
// GCC 12 warns about the undefined lanes inside its own 512-bit intrinsics (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define QWEN_TIER_NAMESPACE Avx512Tier
#define QWEN_ZMM 1
#define QWEN_DOT_GROUP(lo, hi, xe, xo) \
    _mm256_dpbusd_epi32(_mm256_dpbusd_epi32(_mm256_setzero_si256(), lo, xe), hi, xo)
#define QWEN_ACCUMULATE(sum, first, lo, hi, xe, xo) \
    sum = _mm256_dpbusd_epi32(_mm256_dpbusd_epi32((first) ? _mm256_setzero_si256() : sum, lo, xe), hi, xo)
#define QWEN_ACCUMULATED(total, first, sum) total = (first) ? (sum) : _mm256_add_epi32(total, sum)
#include "LocalQwenVLM/KernelsX86.inc"

namespace LocalQwen::Internal {
const Kernels& avx512Kernels()
{
    static const Kernels k {KernelTier::Avx512Vnni, "avx512", Avx512Tier::q4Rows, Avx512Tier::bf16Rows,
                            Avx512Tier::dotF16, Avx512Tier::axpyF16, Avx512Tier::scoresF32, Avx512Tier::weightedSumF32,
                            Avx512Tier::attendF32, Avx512Tier::scoresF16, Avx512Tier::weightedSumF16,
                            Avx512Tier::expShifted, Avx512Tier::quantizeGroups, Avx512Tier::siluMul,
                            Avx512Tier::rmsNorm, Avx512Tier::layerNorm, Avx512Tier::geluTanh, Avx512Tier::geluErf,
                            Avx512Tier::rotaryHalves};
    return k;
}
} // namespace LocalQwen::Internal
