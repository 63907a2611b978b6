/*
 * Checks the helper's line protocol piece by piece, without starting a process or loading a model.
 * Tables of accepted and refused inputs go through the request and Base64 decoders, and replies
 * are compared byte for byte and parsed back with Qt. Line framing is tested over a real pipe:
 * readAll feeds it from a second thread while a LineReader takes lines from the other end until
 * the pipe is closed.
 */
#include "QwenHelper/Protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

using namespace QwenHelper;

TEST(QwenProtocol, DecodesRequestRecordsStrictly)
{
    // Key order, surrounding spaces and unknown keys do not matter, and 12.0 counts as a whole
    // number. Decoding checks the form but not the range: -3 and 2049 pass here, and the process
    // test shows that 2049 is refused later, as a failed request.
    const char* valid[] = {
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":5})",
        R"(  {"maximumTokens":5,"images":["QQ=="],"prompt":"p","instructions":"i","extra":{"a":[1,null,true]}}  )",
        R"({"instructions":"\u00e9\ud83d\ude00\n","prompt":"\"\/","images":[],"maximumTokens":2049})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":12.0})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":-3})",
    };
    for (const char* line : valid)
        EXPECT_TRUE(decodeRequest(line)) << line;
    const auto r = decodeRequest(valid[2]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->instructions, "\xc3\xa9\xf0\x9f\x98\x80\n");
    EXPECT_EQ(r->prompt, "\"/");
    EXPECT_EQ(r->maximumTokens, 2049);
    // Images leave this step still encoded; their Base64 is not judged until it is decoded.
    EXPECT_EQ(decodeRequest(valid[1])->images, std::vector<std::string> {"QQ=="});

    // Besides missing keys and wrong types, this covers a number too large for 64 bits, text after
    // the object, a trailing comma, a raw tab inside a string, half a surrogate pair, an unknown
    // escape, a leading zero and very deep nesting.
    const char* invalid[] = {
        "", "   ", "[]", "null", "{}",
        R"({"prompt":"p","images":[],"maximumTokens":5})",
        R"({"instructions":null,"prompt":"p","images":[],"maximumTokens":5})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":"5"})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":12.5})",
        R"({"instructions":"","prompt":"p","images":[1],"maximumTokens":5})",
        R"({"instructions":"","prompt":"p","images":"","maximumTokens":5})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":99999999999999999999})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":5} x)",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":5,})",
        R"({"instructions":"a	b","prompt":"p","images":[],"maximumTokens":5})",
        R"({"instructions":"\ud800","prompt":"p","images":[],"maximumTokens":5})",
        R"({"instructions":"\x","prompt":"p","images":[],"maximumTokens":5})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":05})",
        R"({"instructions":"","prompt":"p","images":[],"maximumTokens":5,"deep":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]})",
    };
    for (const char* line : invalid)
        EXPECT_FALSE(decodeRequest(line)) << line;
}

TEST(QwenProtocol, DecodesBase64Strictly)
{
    EXPECT_EQ(decodeBase64Strict("aGFsbG8="), QByteArray("hallo"));
    EXPECT_EQ(decodeBase64Strict("aGk="), QByteArray("hi"));
    EXPECT_EQ(decodeBase64Strict("aA=="), QByteArray("h"));
    // The characters + and / stand for 62 and 63, so the bits 111110 111111 111110 111111 regroup
    // into the bytes FB FF BF.
    EXPECT_EQ(decodeBase64Strict("+/+/"), QByteArray("\xfb\xff\xbf"));
    // Refused are empty input, missing or misplaced padding, white space, two encodings joined
    // together, and the "-" and "_" of the URL alphabet.
    for (const char* bad : {"", "aGk", "aGFsbG8", "aGFs\nbG8=", "aGFs bG8=", "aG=k", "a===", "aGk=aGk=", "aGk-", "aGk_"})
        EXPECT_FALSE(decodeBase64Strict(bad)) << bad;
}

TEST(QwenProtocol, RepliesAreSingleLinesOfValidJson)
{
    const std::string text = "Jan \"de\" Vries\n/ 4b\ttab\x01 caf\xc3\xa9";
    const std::string error = "Ongeldige aanvraag.";
    // The pointer that is not null decides the key of the reply.
    const std::string line = replyLine(&text, nullptr);
    EXPECT_EQ(line, "{\"text\":\"Jan \\\"de\\\" Vries\\n\\/ 4b\\ttab\\u0001 caf\xc3\xa9\"}\n");
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const QJsonObject parsed = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    EXPECT_EQ(parsed.value(QStringLiteral("text")).toString().toStdString(), text);
    EXPECT_EQ(replyLine(nullptr, &error), "{\"error\":\"Ongeldige aanvraag.\"}\n");
    const std::string empty;
    // An empty text is still an answer, because the pointer counts and not the length.
    EXPECT_EQ(replyLine(&empty, nullptr), "{\"text\":\"\"}\n");
}

namespace {

// Returns each line with its too-long flag. The text of a too-long line is replaced by an empty
// string, so tests do not depend on what the reader left in the buffer.
std::vector<std::pair<std::string, bool>> readAll(const std::string& input)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // A pipe holds only a limited amount, so writing a large input on the reading thread would
    // block before the first read.
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            // A write may take only part of the data, so the loop goes on from where the last one
            // stopped.
            const ssize_t n = write(fds[1], input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        // Closing this end is what gives the reader its end of input; otherwise the loop over
        // next() would wait forever.
        close(fds[1]);
    });
    LineReader reader(fds[0]);
    std::vector<std::pair<std::string, bool>> lines;
    std::string line;
    bool tooLong = false;
    while (reader.next(line, tooLong))
        lines.emplace_back(tooLong ? std::string() : line, tooLong);
    writer.join();
    close(fds[0]);
    return lines;
}

} // namespace

TEST(QwenProtocol, FramesLinesAtLineFeeds)
{
    using Lines = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(readAll(""), Lines {});
    // One CR right before the line feed is dropped, while a CR inside a line stays. The closing
    // line feed does not start another, empty line.
    EXPECT_EQ(readAll("a\n\nb\r\nc\rd\n"), (Lines {{"a", false}, {"", false}, {"b", false}, {"c\rd", false}}));
    EXPECT_EQ(readAll("last"), (Lines {{"last", false}}));
    // Without a line feed after it, the CR is part of the text.
    EXPECT_EQ(readAll("x\n\r"), (Lines {{"x", false}, {"\r", false}}));
}

// At most 64 MiB + 1 bytes of a line are kept; a longer one is skipped to its LF.
TEST(QwenProtocol, KeepsAtMostTheLimitOfALine)
{
    // With its CR this line has limit + 1 bytes before the line feed, just what the reader keeps;
    // dropping the CR leaves exactly the limit.
    std::string input(zv::QwenLineProtocol::maximumRequestBytes, 'a');
    input += "\r\n";                               // exactly the limit after its CR: kept
    input += std::string(zv::QwenLineProtocol::maximumRequestBytes + 1, 'b') + "\n"; // one byte over: kept, then refused by length
    input += std::string(zv::QwenLineProtocol::maximumRequestBytes + 2, 'c') + "\n"; // over what is kept
    input += "next\n";
    const auto lines = readAll(input);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].first.size(), zv::QwenLineProtocol::maximumRequestBytes);
    EXPECT_FALSE(lines[0].second);
    EXPECT_EQ(lines[1].first.size(), zv::QwenLineProtocol::maximumRequestBytes + 1);
    EXPECT_TRUE(lines[2].second);
    // The reader picks up again right after the line feed of the skipped line, so the next request
    // is not lost.
    EXPECT_EQ(lines[3], std::make_pair(std::string("next"), false));
}
