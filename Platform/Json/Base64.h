#pragma once
#include "Platform/Files/ByteSink.h"

#include <QByteArray>
#include <cstddef>
#include <memory>
#include <optional>

namespace zv::base64 {

// Length of the padded standard Base64 text of `n` bytes.
constexpr qsizetype encodedLength(qsizetype n) { return ((n + 2) / 3) * 4; }
// Writes the padded standard Base64 text of [src, src+n) to `dst` (encodedLength(n) bytes).
void encode(const unsigned char* src, qsizetype n, char* dst);
// Decodes standard padded Base64 from [src, src+n) into dst (may equal src: in place).
// Accepts "\/" as "/" (JSON escape). Returns the decoded length, or nullopt when invalid.
std::optional<qsizetype> decode(const char* src, qsizetype n, unsigned char* dst);

// The Base64 text of bytes handed over in pieces, written to `out` in pieces of its own: the same
// text as `encode` of the pieces joined. finish() writes the last group with its padding.
class StreamEncoder final : public ByteSink {
public:
    explicit StreamEncoder(ByteSink& out) : out_(out), text_(new char[textCapacity]) {}
    ~StreamEncoder() override = default;
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    using ByteSink::write;
    void write(const char* data, qsizetype n) override;
    void finish();

private:
    void flushText();
    static constexpr qsizetype textCapacity = qsizetype(1) << 16; // a multiple of 4
    ByteSink& out_;
    unsigned char carry_[2] = {};
    int carried_ = 0;
    qsizetype textUsed_ = 0;
    std::unique_ptr<char[]> text_;
};

} // namespace zv::base64
