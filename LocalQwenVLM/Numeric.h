/*
 * Converts between float and the two 16-bit formats by integer work on the bit patterns, moving
 * them with memcpy so that alignment and aliasing do not matter.
 */
#pragma once
// Number formats of the model folder: bf16 tensors, the 16-bit KV cache, unaligned loads from the
// mapping.
#include <cstdint>
#include <cstring>

namespace LocalQwen {

inline std::uint16_t loadU16(const void* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A bf16 is the upper half of a float, so the widening is exact: 0x3f80 becomes 0x3f800000, which
// is 1.0.
inline float bf16ToFloat(std::uint16_t h)
{
    const std::uint32_t bits = std::uint32_t(h) << 16;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline float loadBf16(const void* base, std::size_t index)
{
    return bf16ToFloat(loadU16(static_cast<const unsigned char*>(base) + 2 * index));
}

// IEEE half precision, round to nearest even (the same result as F16C's vcvtps2ph).
inline std::uint16_t floatToHalf(float f)
{
    std::uint32_t x;
    std::memcpy(&x, &f, sizeof x);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    std::uint32_t mag = x & 0x7fffffffu;
    if (mag >= 0x7f800000u) // inf or nan
        return std::uint16_t(sign | (mag > 0x7f800000u ? 0x7e00u : 0x7c00u));
    // The bound is 65520, halfway between the largest half, 65504, and 65536; the tie goes to even
    // and so to infinity.
    if (mag >= 0x477ff000u) // rounds to beyond the largest half
        return std::uint16_t(sign | 0x7c00u);
    if (mag < 0x38800000u) { // subnormal half (or zero)
        // Below 2^-25, half the smallest subnormal, only the sign is left.
        if (mag < 0x33000000u)
            return std::uint16_t(sign);
        const int e = int(mag >> 23);
        std::uint32_t m = (mag & 0x7fffffu) | 0x800000u;
        const int shift = 126 - e; // 14 .. 24
        std::uint32_t r = m >> shift;
        const std::uint32_t rem = m & ((1u << shift) - 1);
        const std::uint32_t half = 1u << (shift - 1);
        if (rem > half || (rem == half && (r & 1u)))
            ++r;
        // Rounding up may carry into 0x400, which is the encoding of the smallest normal half, so
        // no extra case is needed.
        return std::uint16_t(sign | r);
    }
    // Moves the exponent bias from 127 to 15. For 1.0, 0x1fc00 - 0x1c000 gives 0x3c00.
    std::uint32_t r = ((mag >> 13) - (112u << 10));
    const std::uint32_t rem = mag & 0x1fffu;
    if (rem > 0x1000u || (rem == 0x1000u && (r & 1u)))
        ++r;
    return std::uint16_t(sign | r);
}

inline float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    std::uint32_t e = (h >> 10) & 0x1fu;
    std::uint32_t m = h & 0x3ffu;
    std::uint32_t bits;
    if (e == 0) {
        if (m == 0) {
            bits = sign;
        } else {
            // Shifts a subnormal up until its leading bit is in place, lowering the exponent each
            // time. For m = 1 that takes ten shifts and ends at e = 103, which is 2^-24.
            e = 113;
            while (!(m & 0x400u)) {
                m <<= 1;
                --e;
            }
            bits = sign | (e << 23) | ((m & 0x3ffu) << 13);
        }
    } else if (e == 31) {
        bits = sign | 0x7f800000u | (m << 13);
    } else {
        bits = sign | ((e + 112u) << 23) | (m << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace LocalQwen
