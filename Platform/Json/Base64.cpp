#include "Platform/Json/Base64.h"

#include <array>
#include <cstdint>
#include <cstring>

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

void encode(const unsigned char* src, qsizetype n, char* dst)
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

std::optional<qsizetype> decode(const char* src, qsizetype n, unsigned char* dst)
{
    if (!std::memchr(src, '\\', static_cast<size_t>(n)))
        return decodeUnescaped(src, n, dst);
    // A writer escaped "/" as "\/". Compact first (into dst, which may alias src), then decode:
    // the runs between escapes move whole.
    auto* out = reinterpret_cast<char*>(dst);
    qsizetype m = 0, i = 0;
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

} // namespace zv::base64
