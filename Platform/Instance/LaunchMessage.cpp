/*
 * Turns launch requests and replies into bytes and back, without doing any input or output itself.
 * The receiver calls decodeRequest again with all bytes gathered so far until the status is no
 * longer incomplete; no state is kept between calls. Both directions share isValidPath and the
 * same limits, so what encodeRequest produces is accepted by decodeRequest.
 */
#include "Platform/Instance/LaunchMessage.h"

#include <QDir>
#include <QStringDecoder>
#include <QtEndian>

namespace zv::LaunchMessage {

namespace {

constexpr char magic[4] = {'Z', 'V', 'L', '1'};

bool isValidPathBytes(QByteArrayView bytes)
{
    return !bytes.isEmpty() && bytes.size() <= maxPathBytes && !bytes.contains('\0');
}

} // namespace

bool isValidPath(const QString& path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return false;
    // The limit counts UTF-8 bytes, not characters: 2000 euro signs take 6000 bytes and are
    // refused.
    return isValidPathBytes(path.toUtf8());
}

std::optional<QByteArray> encodeRequest(const QStringList& files)
{
    if (files.size() > maxFiles)
        return std::nullopt;
    QByteArray payload;
    for (const QString& file : files) {
        if (!isValidPath(file))
            return std::nullopt;
        payload += file.toUtf8();
        payload += '\0';
    }
    QByteArray out(magic, sizeof magic);
    // The magic fills bytes 0 to 3 and the length bytes 4 to 7. For the single path "/a" the
    // payload is 3 bytes with its NUL, and the whole request 11.
    out.resize(headerBytes);
    qToBigEndian(quint32(payload.size()), out.data() + sizeof magic);
    out += payload;
    return out;
}

Decoded decodeRequest(QByteArrayView bytes)
{
    using Status = Decoded::Status;
    // Compares only as much of the magic as has arrived: no bytes or "ZV" may still become a
    // request, "ZX" is refused at once.
    const qsizetype headerSeen = std::min(bytes.size(), qsizetype(sizeof magic));
    if (bytes.first(headerSeen) != QByteArrayView(magic, headerSeen))
        return {Status::invalid, {}};
    if (bytes.size() < headerBytes)
        return {Status::incomplete, {}};
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + sizeof magic);
    // Checked before waiting for the payload, so a sender cannot announce more than 256 * 4097 =
    // 1048832 bytes.
    if (length > quint32(maxPayloadBytes))
        return {Status::invalid, {}};
    const qsizetype total = headerBytes + qsizetype(length);
    if (bytes.size() > total)
        return {Status::invalid, {}};
    if (bytes.size() < total)
        return {Status::incomplete, {}};

    QByteArrayView payload = bytes.sliced(headerBytes);
    // With a NUL at the very end, the indexOf in the loop always finds one and `end` is never -1.
    if (!payload.isEmpty() && payload.back() != '\0')
        return {Status::invalid, {}};
    QStringList files;
    while (!payload.isEmpty()) {
        const qsizetype end = payload.indexOf('\0');
        const QByteArrayView entry = payload.first(end);
        payload = payload.sliced(end + 1);
        // The count is tested before appending, so path 257 makes the whole request invalid; none
        // of its files are returned.
        if (files.size() == maxFiles || !isValidPathBytes(entry))
            return {Status::invalid, {}};
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString path = utf8(entry);
        if (utf8.hasError() || !isValidPath(path))
            return {Status::invalid, {}};
        files.append(std::move(path));
    }
    return {Status::complete, files};
}

QByteArray encodeReply(Reply reply)
{
    switch (reply) {
    case Reply::accepted:
        return QByteArrayLiteral("ok\n");
    case Reply::busy:
        return QByteArrayLiteral("busy\n");
    case Reply::rejected:
        break;
    }
    return QByteArrayLiteral("error\n");
}

std::optional<Reply> decodeReply(QByteArrayView line)
{
    // Compares with encodeReply's own lines, so the two cannot drift apart. "ok" without its
    // newline matches nothing.
    for (Reply reply : {Reply::accepted, Reply::busy, Reply::rejected})
        if (line == encodeReply(reply))
            return reply;
    return std::nullopt;
}

} // namespace zv::LaunchMessage
