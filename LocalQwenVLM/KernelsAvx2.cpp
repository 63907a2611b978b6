// AVX2 tier: vpmaddubsw (unsigned nibbles x signed int8) and vpmaddwd to int32.
#define QWEN_TIER_NAMESPACE Avx2Tier
#define QWEN_DOT_GROUP(lo, hi, xe, xo) \
    _mm256_madd_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(lo, xe), _mm256_maddubs_epi16(hi, xo)), ones)
// Eight products' pairs summed in int16 before one widening vpmaddwd.
#define QWEN_ACCUMULATE(sum, first, lo, hi, xe, xo)                                                            \
    do {                                                                                                       \
        const __m256i pair_ = _mm256_add_epi16(_mm256_maddubs_epi16(lo, xe), _mm256_maddubs_epi16(hi, xo)); \
        sum = (first) ? pair_ : _mm256_add_epi16(sum, pair_);                                                  \
    } while (0)
// Four words' int16 sums widened into a group's int32 total.
#define QWEN_ACCUMULATED(total, first, sum) \
    total = (first) ? _mm256_madd_epi16(sum, ones) : _mm256_add_epi32(total, _mm256_madd_epi16(sum, ones))
#include "LocalQwenVLM/KernelsX86.inc"

namespace LocalQwen::Internal {
const Kernels& avx2Kernels()
{
    static const Kernels k {KernelTier::Avx2, "avx2", Avx2Tier::q4Rows, Avx2Tier::bf16Rows, Avx2Tier::dotF16,
                            Avx2Tier::axpyF16, Avx2Tier::scoresF32, Avx2Tier::weightedSumF32, Avx2Tier::attendF32,
                            Avx2Tier::scoresF16, Avx2Tier::weightedSumF16, Avx2Tier::expShifted,
                            Avx2Tier::quantizeGroups, Avx2Tier::siluMul, Avx2Tier::rmsNorm, Avx2Tier::layerNorm,
                            Avx2Tier::geluTanh, Avx2Tier::geluErf, Avx2Tier::rotaryHalves};
    return k;
}
} // namespace LocalQwen::Internal
