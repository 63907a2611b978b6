#pragma once
// The helper's line protocol: request records, strict Base64, reply lines, the line reader.
#include "shared/QwenLineProtocol.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QwenHelper {

struct Request {
    std::string instructions;
    std::string prompt;
    std::vector<std::string> images; // Base64 texts
    std::int64_t maximumTokens = 0;
};

// The request of one line, or nothing when the line is not a JSON object carrying the four keys
// with values of their types (other keys are ignored).
std::optional<Request> decodeRequest(std::string_view line);

// Standard Base64 with "=" padding to a multiple of four and nothing else; nothing on any other
// character, a missing pad or an empty text.
std::optional<QByteArray> decodeBase64Strict(std::string_view text);

// One reply line: compact JSON with only the present key, "/" as "\/", control characters
// escaped, non-ASCII as UTF-8, and a final LF.
std::string replyLine(const std::string* text, const std::string* error);

// Reads lines from a descriptor: LF ends a line (a CR before it is dropped), a last line may lack
// its LF. Keeps at most maximumRequestBytes + 1 bytes of a line; a longer one is discarded up to
// its LF and reported as too long.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}
    // False at the end of input. `tooLong` tells that the line was over the limit.
    bool next(std::string& line, bool& tooLong);

private:
    bool fill();

    int m_fd;
    std::vector<char> m_buffer = std::vector<char>(1 << 20);
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
};

} // namespace QwenHelper
