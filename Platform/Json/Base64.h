#pragma once
#include <QByteArray>
#include <cstddef>
#include <optional>

namespace zv::base64 {

// Length of the padded standard Base64 text of `n` bytes.
constexpr qsizetype encodedLength(qsizetype n) { return ((n + 2) / 3) * 4; }
// Writes the padded standard Base64 text of [src, src+n) to `dst` (encodedLength(n) bytes).
void encode(const unsigned char* src, qsizetype n, char* dst);
// Decodes standard padded Base64 from [src, src+n) into dst (may equal src: in place).
// Accepts "\/" as "/" (JSON escape). Returns the decoded length, or nullopt when invalid.
std::optional<qsizetype> decode(const char* src, qsizetype n, unsigned char* dst);

} // namespace zv::base64
