#pragma once
// What a later launch hands to the running instance: the files to open (absolute, clean paths;
// none asks for the Open panel), and the instance's one-line answer. A request is a header
// ("ZVL1" and the payload's length as 32 bits, big-endian) followed by the paths as UTF-8, each
// ended by a NUL byte. Requests come from outside the process: every part is checked and bounded.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

namespace zv::LaunchMessage {

inline constexpr qsizetype maxFiles = 256;
inline constexpr qsizetype maxPathBytes = 4096;
inline constexpr qsizetype headerBytes = 8;
inline constexpr qsizetype maxPayloadBytes = maxFiles * (maxPathBytes + 1);

// A path a request may carry: absolute, clean (no "." or ".." parts, no doubled or trailing
// slash) and within the length limit.
bool isValidPath(const QString& path);

// The request for `files`; nothing when a path is not valid or there are too many.
std::optional<QByteArray> encodeRequest(const QStringList& files);

struct Decoded {
    enum class Status { incomplete, complete, invalid };
    Status status = Status::incomplete;
    QStringList files;
};
// The request in the bytes received so far: incomplete until the whole frame is there, invalid as
// soon as the bytes cannot become a valid request (a wrong header or length, bytes past the end,
// an empty, relative, unclean, overlong or non-UTF-8 path, too many paths).
Decoded decodeRequest(QByteArrayView bytes);

enum class Reply {
    accepted, // the instance took the files (or the request for its Open panel)
    busy,     // the instance is quitting: try again until it has gone
    rejected, // the request was not valid
};
// The reply as one line of ASCII.
QByteArray encodeReply(Reply reply);
// A reply line (with its newline); nothing for anything else.
std::optional<Reply> decodeReply(QByteArrayView line);
inline constexpr qsizetype maxReplyBytes = 16;

} // namespace zv::LaunchMessage
