/*
 * Checks the byte format of launch requests and replies by calling the encoders and decoders
 * directly. Lists that encodeRequest accepts must come back unchanged from decodeRequest, while
 * hand-built frames carry errors straight to the decoder. Such a frame is the magic, a big-endian
 * payload length and paths that each end in a NUL.
 */
#include "Platform/Instance/LaunchMessage.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace zv;
namespace LM = zv::LaunchMessage;

namespace LaunchMessageTest {

// A frame with the right header around any payload.
QByteArray frame(const QByteArray& payload, std::optional<quint32> length = std::nullopt)
{
    QByteArray out("ZVL1");
    out.resize(LM::headerBytes);
    // The length goes in at offset 4, over bytes that resize left undefined. A length that differs
    // from the payload fakes a frame still arriving: frame("/a.zervik", 20) announces 20 bytes and
    // carries 9.
    qToBigEndian(length.value_or(quint32(payload.size())), out.data() + 4);
    return out + payload;
}

const char* statusName(LM::Decoded::Status s)
{
    switch (s) {
    case LM::Decoded::Status::incomplete:
        return "incomplete";
    case LM::Decoded::Status::complete:
        return "complete";
    case LM::Decoded::Status::invalid:
        break;
    }
    return "invalid";
}

} // namespace LaunchMessageTest

using namespace LaunchMessageTest;

TEST(LaunchMessage, RequestsRoundTripAndEveryPrefixIsIncomplete)
{
    const QList<QStringList> cases{
        {},
        {"/home/juf/Toetsen/4b.zervik"},
        {"/map met spatie/één.zervik", "/a\nb/tab\tin naam.zervik", "/"},
    };
    for (const QStringList& files : cases) {
        const auto bytes = LM::encodeRequest(files);
        ASSERT_TRUE(bytes) << files.join('|').toStdString();
        const LM::Decoded decoded = LM::decodeRequest(*bytes);
        EXPECT_EQ(decoded.status, LM::Decoded::Status::complete);
        EXPECT_EQ(decoded.files, files);
        // Stops one byte short of the whole frame, because only the last byte may turn incomplete
        // into complete.
        for (qsizetype n = 0; n < bytes->size(); ++n)
            ASSERT_EQ(LM::decodeRequest(QByteArrayView(*bytes).first(n)).status, LM::Decoded::Status::incomplete)
                << "prefix " << n << " of " << files.join('|').toStdString();
    }
    // The limits themselves still fit.
    QStringList most;
    // One slash and maxPathBytes - 1 ASCII letters make exactly maxPathBytes bytes in UTF-8; the
    // next test adds one letter more and expects a refusal.
    const QString longest = "/" + QString(LM::maxPathBytes - 1, QLatin1Char('a'));
    for (int i = 0; i < LM::maxFiles; ++i)
        most << longest;
    const auto largest = LM::encodeRequest(most);
    ASSERT_TRUE(largest);
    // Ties the limits together: maxFiles paths of maxPathBytes, each with its NUL, must fill
    // maxPayloadBytes exactly.
    EXPECT_EQ(largest->size(), LM::headerBytes + LM::maxPayloadBytes);
    EXPECT_EQ(LM::decodeRequest(*largest).files, most);
}

TEST(LaunchMessage, OnlyAbsoluteCleanBoundedPathsAreSent)
{
    // One bad path refuses the whole list, as the pair with a relative second entry shows.
    const QList<QStringList> refused{
        {""},
        {"4b.zervik"},
        {"./4b.zervik"},
        {"/a/../etc/passwd"},
        {"/a/./b"},
        {"//a"},
        {"/a/"},
        {"/" + QString(LM::maxPathBytes, QLatin1Char('a'))},
        {"/goed.zervik", "relatief.zervik"},
        QStringList(LM::maxFiles + 1, "/a.zervik"),
    };
    for (const QStringList& files : refused)
        EXPECT_FALSE(LM::encodeRequest(files)) << files.value(0).left(40).toStdString() << " (" << files.size() << ")";
}

TEST(LaunchMessage, MalformedRequestsAreRefusedAsSoonAsTheyShow)
{
    const QByteArray tooMany = [] {
        QByteArray p;
        // The <= gives one path more than maxFiles. The explicit size 3 keeps the NUL, at which a
        // plain C string would end.
        for (int i = 0; i <= LM::maxFiles; ++i)
            p += QByteArray("/a\0", 3);
        return p;
    }();
    struct Case {
        const char* what;
        QByteArray bytes;
        LM::Decoded::Status status;
    };
    using S = LM::Decoded::Status;
    // A bad magic shows at the first wrong byte, and a length over the limit shows from the header
    // alone, before any payload exists. A frame must also end where the bytes end, so even a
    // second well-formed frame makes the input invalid.
    const QList<Case> cases{
        {"nothing yet", "", S::incomplete},
        {"half a header", "ZVL", S::incomplete},
        {"a wrong magic", "ZVL2", S::invalid},
        {"a wrong first byte", "X", S::invalid},
        {"an http request", "GET / HTTP/1.1\r\n\r\n", S::invalid},
        {"a payload still coming", frame("/a.zervik", 20), S::incomplete},
        {"a length over the limit", frame({}, quint32(LM::maxPayloadBytes + 1)), S::invalid},
        {"the largest length", frame({}, 0xffffffffu), S::invalid},
        {"bytes past the frame", frame(QByteArray("/a\0", 3)) + "x", S::invalid},
        {"a second frame", frame({}) + frame({}), S::invalid},
        {"no final NUL", frame("/a.zervik"), S::invalid},
        {"an empty path", frame(QByteArray("\0", 1)), S::invalid},
        {"an empty path between", frame(QByteArray("/a\0\0/b\0", 7)), S::invalid},
        {"a relative path", frame(QByteArray("a.zervik\0", 9)), S::invalid},
        {"a path with ..", frame(QByteArray("/x/../y\0", 8)), S::invalid},
        {"invalid UTF-8", frame(QByteArray("/\xff\xfe\0", 4)), S::invalid},
        {"a cut UTF-8 sequence", frame(QByteArray("/\xc3\0", 3)), S::invalid},
        {"an overlong UTF-8 slash", frame(QByteArray("/a\xc0\xaf\0", 5)), S::invalid},
        {"an overlong path", frame("/" + QByteArray(LM::maxPathBytes, 'a') + QByteArray(1, '\0')), S::invalid},
        {"too many paths", frame(tooMany), S::invalid},
        {"no files", frame({}), S::complete},
    };
    for (const Case& c : cases) {
        const LM::Decoded decoded = LM::decodeRequest(c.bytes);
        EXPECT_STREQ(statusName(decoded.status), statusName(c.status)) << c.what;
        // Paths parsed before the error must not come out, or a caller could act on part of a
        // refused request.
        if (decoded.status != S::complete)
            EXPECT_TRUE(decoded.files.isEmpty()) << c.what;
    }
}

TEST(LaunchMessage, RepliesAreExactLines)
{
    for (LM::Reply reply : {LM::Reply::accepted, LM::Reply::busy, LM::Reply::rejected}) {
        const QByteArray line = LM::encodeReply(reply);
        EXPECT_LE(line.size(), LM::maxReplyBytes);
        EXPECT_EQ(LM::decodeReply(line), reply);
    }
    // Near misses in case, spacing or line ending must not pass as a reply.
    for (const char* other : {"", "ok", "OK\n", "ok\n\n", " ok\n", "okay\n", "busy", "error\r\n"})
        EXPECT_FALSE(LM::decodeReply(QByteArrayView(other))) << other;
}
