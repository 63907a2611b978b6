#include "Platform/Json/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zv::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> makeDecodeTable()
{
    std::array<uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    for (int i = 0; i < 64; ++i)
        t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();

// Two-character table: one lookup per 12 bits when encoding.
struct PairTable {
    std::array<uint16_t, 4096> v{};
    PairTable()
    {
        for (int i = 0; i < 4096; ++i) {
            char pair[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
            std::memcpy(&v[i], pair, 2);
        }
    }
};
const PairTable& pairs()
{
    static const PairTable t;
    return t;
}

// Decodes whole quads without padding; returns bytes written, or -1 on a bad character.
qsizetype decodeQuads(const char* src, qsizetype quads, unsigned char* dst)
{
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    unsigned char* d = dst;
    for (qsizetype q = 0; q < quads; ++q, s += 4) {
        const uint32_t a = kDecode[s[0]], b = kDecode[s[1]], c = kDecode[s[2]], e = kDecode[s[3]];
        if ((a | b | c | e) & 0x80)
            return -1;
        const uint32_t n = (a << 18) | (b << 12) | (c << 6) | e;
        d[0] = static_cast<unsigned char>(n >> 16);
        d[1] = static_cast<unsigned char>(n >> 8);
        d[2] = static_cast<unsigned char>(n);
        d += 3;
    }
    return d - dst;
}

std::optional<qsizetype> decodeUnescaped(const char* src, qsizetype n, unsigned char* dst)
{
    if (n % 4 != 0)
        return std::nullopt;
    if (n == 0)
        return 0;
    int pad = 0;
    if (src[n - 1] == '=')
        pad = (src[n - 2] == '=') ? 2 : 1;
    const qsizetype fullQuads = n / 4 - (pad ? 1 : 0);
    const qsizetype written = decodeQuads(src, fullQuads, dst);
    if (written < 0)
        return std::nullopt;
    if (!pad)
        return written;
    const auto* s = reinterpret_cast<const uint8_t*>(src + fullQuads * 4);
    const uint32_t a = kDecode[s[0]], b = kDecode[s[1]];
    if ((a | b) & 0x80)
        return std::nullopt;
    unsigned char* d = dst + written;
    if (pad == 2) {
        d[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        return written + 1;
    }
    const uint32_t c = kDecode[s[2]];
    if (c & 0x80)
        return std::nullopt;
    d[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
    d[1] = static_cast<unsigned char>((b << 4) | (c >> 2));
    return written + 2;
}

} // namespace

namespace {

void encodeScalar(const unsigned char* src, qsizetype n, char* dst)
{
    const auto& t = pairs().v;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, dst += 4) {
        const uint32_t v = (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8) | src[i + 2];
        std::memcpy(dst, &t[v >> 12], 2);
        std::memcpy(dst + 2, &t[v & 0xFFF], 2);
    }
    const qsizetype rest = n - i;
    if (rest == 1) {
        const uint32_t v = uint32_t(src[i]) << 16;
        dst[0] = kAlphabet[(v >> 18) & 63];
        dst[1] = kAlphabet[(v >> 12) & 63];
        dst[2] = '=';
        dst[3] = '=';
    } else if (rest == 2) {
        const uint32_t v = (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8);
        dst[0] = kAlphabet[(v >> 18) & 63];
        dst[1] = kAlphabet[(v >> 12) & 63];
        dst[2] = kAlphabet[(v >> 6) & 63];
        dst[3] = '=';
    }
}

#if defined(__x86_64__)
// 24 bytes in, 32 characters out per step (W. Mula's and D. Lemire's method): each 128-bit lane
// takes 12 bytes, spreads every 3 of them over 4 bytes, cuts out the 6-bit groups with multiplies
// and turns them into letters by a table of offsets. Returns the bytes taken (a multiple of 24).
__attribute__((target("avx2"))) qsizetype encodeAvx2(const unsigned char* src, qsizetype n, char* dst)
{
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, //
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qsizetype i = 0;
    // Each step reads 16 bytes at i + 12, so 4 bytes past the 24 it takes.
    for (; i + 28 <= n; i += 24, dst += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12));
        const __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
        const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
        const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
        const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
        const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(t1, t3);
        // 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12: the offset's index.
        __m256i index = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets);
        index = _mm256_or_si256(index, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i text = _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, index));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), text);
    }
    return i;
}

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// For each pattern of backslashes in 8 bytes (bit i: byte i), the shuffle that packs the other
// bytes to the front, in order.
struct PackTable {
    alignas(16) std::array<std::array<uint8_t, 16>, 256> shuffle{};
    constexpr PackTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            int k = 0;
            for (int i = 0; i < 8; ++i)
                if (!(mask & (1 << i)))
                    shuffle[mask][k++] = uint8_t(i);
            while (k < 16)
                shuffle[mask][k++] = 0x80;
        }
    }
};
constexpr PackTable kPack;

// Drops the backslash of every "\/" in whole blocks of 16 bytes (`out` may alias `src`: it never
// runs ahead of the reading). Returns the bytes of `src` taken, the rest left to the caller, with
// the bytes written in `written`; -1 when a backslash escapes anything but "/".
__attribute__((target("ssse3,popcnt"))) qsizetype unescapeBlocks(const char* src, qsizetype n, char* out,
                                                                  qsizetype& written)
{
    const __m128i backslash = _mm_set1_epi8('\\'), slash = _mm_set1_epi8('/');
    qsizetype i = 0, m = 0;
    // A backslash last in its block is checked against the byte after the block.
    for (; i + 17 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const unsigned escapes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)));
        if (escapes == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + m), v);
            m += 16;
            continue;
        }
        const unsigned slashes =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash))) | (src[i + 16] == '/' ? 0x10000u : 0u);
        if ((escapes << 1) & ~slashes)
            return -1;
        const unsigned low = escapes & 0xFF, high = escapes >> 8;
        const __m128i first = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[low].data())));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + m), first);
        m += 8 - __builtin_popcount(low);
        const __m128i second = _mm_shuffle_epi8(_mm_srli_si128(v, 8),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[high].data())));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + m), second);
        m += 8 - __builtin_popcount(high);
    }
    written = m;
    return i;
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return supported;
}
#endif

} // namespace

void encode(const unsigned char* src, qsizetype n, char* dst)
{
#if defined(__x86_64__)
    if (hasAvx2()) {
        const qsizetype taken = encodeAvx2(src, n, dst);
        src += taken;
        n -= taken;
        dst += taken / 3 * 4;
    }
#endif
    encodeScalar(src, n, dst);
}

std::optional<qsizetype> decode(const char* src, qsizetype n, unsigned char* dst)
{
    if (!std::memchr(src, '\\', static_cast<size_t>(n)))
        return decodeUnescaped(src, n, dst);
    // A writer escaped "/" as "\/". Compact first (into dst, which may alias src), then decode:
    // the blocks without an escape, or the runs between escapes, move whole.
    auto* out = reinterpret_cast<char*>(dst);
    qsizetype m = 0, i = 0;
#if defined(__x86_64__)
    if (hasSsse3()) {
        i = unescapeBlocks(src, n, out, m);
        if (i < 0)
            return std::nullopt;
    }
#endif
    while (i < n) {
        const void* found = std::memchr(src + i, '\\', static_cast<size_t>(n - i));
        const qsizetype run = (found ? static_cast<const char*>(found) - src : n) - i;
        std::memmove(out + m, src + i, static_cast<size_t>(run));
        m += run;
        i += run;
        if (i == n)
            break;
        if (i + 1 >= n || src[i + 1] != '/')
            return std::nullopt;
        out[m++] = '/';
        i += 2;
    }
    return decodeUnescaped(out, m, dst);
}

void StreamEncoder::flushText()
{
    if (textUsed_ > 0)
        out_.write(text_.get(), textUsed_);
    textUsed_ = 0;
}

void StreamEncoder::write(const char* data, qsizetype n)
{
    auto src = reinterpret_cast<const unsigned char*>(data);
    // Complete the group begun by the last piece.
    if (carried_ > 0 && n > 0) {
        unsigned char group[3] = {carry_[0], carry_[1], 0};
        while (carried_ < 3 && n > 0) {
            group[carried_++] = *src++;
            --n;
        }
        if (carried_ < 3) {
            carry_[0] = group[0];
            carry_[1] = group[1];
            return;
        }
        if (textUsed_ + 4 > textCapacity)
            flushText();
        encode(group, 3, text_.get() + textUsed_);
        textUsed_ += 4;
        carried_ = 0;
    }
    // Whole groups, as much as the text buffer holds at a time.
    while (n >= 3) {
        if (textUsed_ + 4 > textCapacity)
            flushText();
        const qsizetype groups = std::min(n / 3, (textCapacity - textUsed_) / 4);
        encode(src, groups * 3, text_.get() + textUsed_);
        textUsed_ += groups * 4;
        src += groups * 3;
        n -= groups * 3;
    }
    for (qsizetype i = 0; i < n; ++i)
        carry_[carried_++] = src[i];
}

void StreamEncoder::finish()
{
    if (carried_ > 0) {
        if (textUsed_ + 4 > textCapacity)
            flushText();
        encode(carry_, carried_, text_.get() + textUsed_);
        textUsed_ += 4;
        carried_ = 0;
    }
    flushText();
}

} // namespace zv::base64
