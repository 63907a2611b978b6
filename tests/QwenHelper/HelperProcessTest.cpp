// The protocol table through the real zervikon-qwen process on the tiny model folder.
#include "LocalQwenVLM/Tokenizer.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/qwen/QwenFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>

using QwenTest::requestLine;
using QwenTest::runHelper;

namespace {

// The expected stderr of a run that loaded the model. Tests compare the whole stream with it, so
// one extra line of logging from the helper would fail them.
const std::string kReady = "Lokaal model gereed.\n";
// The reply to a line that is not a request record at all, such as a blank line, an array or a
// fractional token count. kFailed answers a line that does decode but whose values cannot be
// served.
const std::string kInvalid = "{\"error\":\"Ongeldige aanvraag.\"}\n";
const std::string kFailed = "{\"error\":\"Lokale verwerking mislukt.\"}\n";

std::string tiny() { return QwenTest::tinyModelDir().toStdString(); }

// Builds the exact bytes the helper should print for an answer, so that replies can be compared as
// strings rather than as parsed JSON. Qt writes "/" unescaped, hence the pass over its output:
// "a/b" becomes {"text":"a\/b"} and a line feed.
std::string textReply(const std::string& text)
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), QString::fromStdString(text));
    std::string json = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    std::string out;
    for (char c : json) { // the helper writes "/" as "\/"
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out + "\n";
}

// Splits output into lines that keep their line feed. A last piece without one is returned as it
// stands, so callers can tell a cut-off reply from a finished one: "a\nb" gives "a\n" and "b".
std::vector<std::string> lines(const std::string& out)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            result.push_back(out.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < out.size())
        result.push_back(out.substr(start));
    return result;
}

std::string pngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data().toBase64().toStdString();
}

// An index past the end of the fixture array gives an empty object rather than a failure, so the
// expected answer would then be an empty string.
QJsonObject textCase(int i) { return QwenTest::tinyExpected().value(QStringLiteral("text")).toArray().at(i).toObject(); }

} // namespace

TEST(QwenHelperProcess, WrongArgumentCountsPrintTheUsage)
{
    // One argument too few and one too many. Even a folder that loads is refused when it is given
    // twice.
    for (const std::vector<std::string>& args : {std::vector<std::string> {}, std::vector<std::string> {tiny(), tiny()}}) {
        const QwenTest::HelperRun run = runHelper(args, "");
        // Status 2 marks wrong usage; a model that fails to load ends with status 1, so a caller
        // can tell them apart.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "Usage: zervikon-qwen /local/model/directory\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(QwenHelperProcess, AFolderThatDoesNotLoadEndsWithStatusOne)
{
    QTemporaryDir empty;
    QwenTest::ModelCopy broken;
    broken.remove(QStringLiteral("tokenizer.json"));
    // Three ways to fail: a folder with nothing in it, a path that does not exist, and a model
    // folder that lacks only its tokenizer. A request is waiting on the input each time, and the
    // empty output shows that it gets no reply.
    for (const std::string& folder : {empty.path().toStdString(), empty.path().toStdString() + "/missing", broken.path().toStdString()}) {
        const QwenTest::HelperRun run = runHelper({folder}, requestLine("", "Hallo", {}, 4));
        EXPECT_EQ(run.exitStatus, 1) << folder;
        EXPECT_EQ(run.err, "Het lokale model kon niet worden geladen.\n");
        EXPECT_EQ(run.out, "");
    }
}

// Hostile model files are refused before they are read: the helper neither waits on a FIFO nor
// reads a device or an oversized file into memory; each ends with the load failure. The cap on the
// helper's data segment only keeps a regression from filling the machine; the assertion is its peak
// memory against that of loading the unchanged folder.
TEST(QwenHelperProcess, RefusesModelFilesThatAreNoFilesOrTooLarge)
{
    ZERVIKON_SKIP_UNDER_ADDRESS_SANITIZER("the helper runs under a data-size limit that the sanitizer's shadow memory cannot live under");
    using Make = std::function<void(const QwenTest::ModelCopy&)>;
    // Each of these makers returns a function that spoils one file of a model copy. The name is
    // captured by value because the function runs later, from the case table. An ASSERT inside
    // leaves only that function: the failure is recorded, but the helper is still started on the
    // copy.
    const auto fifo = [](const char* name) {
        return Make([name](const QwenTest::ModelCopy& m) {
            m.remove(QString::fromLatin1(name));
            ASSERT_EQ(::mkfifo((m.path() + "/" + name).toLocal8Bit().constData(), 0600), 0);
        });
    };
    const auto zeroLink = [](const char* name) {
        return Make([name](const QwenTest::ModelCopy& m) {
            m.remove(QString::fromLatin1(name));
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m.path() + "/" + name));
        });
    };
    // Valid content padded with white space to one byte past the limit: only its size is wrong.
    const auto padded = [](const char* name, qsizetype limit) {
        // For a file of 1000 bytes and a limit of 1048576 this adds 1047577 spaces, which makes
        // 1048577 bytes. JSON allows white space after its value, so the padding alone does not
        // make a JSON file malformed.
        return Make([name, limit](const QwenTest::ModelCopy& m) {
            QByteArray bytes = m.read(QString::fromLatin1(name));
            bytes.append(QByteArray(limit + 1 - bytes.size(), ' '));
            m.write(QString::fromLatin1(name), bytes);
        });
    };
    const std::vector<std::pair<const char*, Make>> cases = {
        {"config.json a FIFO", fifo("config.json")},
        {"tokenizer.json a FIFO", fifo("tokenizer.json")},
        {"model.safetensors a FIFO", fifo("model.safetensors")},
        {"config.json a link to /dev/zero", zeroLink("config.json")},
        {"tokenizer.json a link to /dev/zero", zeroLink("tokenizer.json")},
        {"chat_template.jinja a link to /dev/zero", zeroLink("chat_template.jinja")},
        {"config.json past 1 MiB", padded("config.json", qsizetype(1) << 20)},
        {"chat_template.jinja past 1 MiB", padded("chat_template.jinja", qsizetype(1) << 20)},
        {"tokenizer.json past 64 MiB", padded("tokenizer.json", qsizetype(64) << 20)},
        {"model.safetensors longer than its header says", [](const QwenTest::ModelCopy& m) {
             // A gibibyte of hole after the last tensor.
             QFile file(m.path() + QStringLiteral("/model.safetensors"));
             // Growing the file by resize writes no data, so on a file system with sparse files
             // the extra gibibyte takes up next to no disk space.
             ASSERT_TRUE(file.resize(file.size() + (qint64(1) << 30)));
         }},
    };
    // A hang shows as SIGTERM from the guard instead of blocking the suite.
    const std::chrono::milliseconds guard(60000);
    // 2 GiB, given to the baseline run as well as to the spoiled ones, so that the peaks compared
    // below come from runs under the same limit.
    const std::uint64_t dataLimit = std::uint64_t(2) << 30;
    const QwenTest::ModelCopy unchanged;
    // The yardstick for memory. With empty input the helper loads the model, reports that it is
    // ready and ends, so its peak is that of loading. The two ASSERTs stop the test if this run
    // fails, as its peak would then mean nothing.
    const QwenTest::HelperRun loaded = runHelper({unchanged.path().toStdString()}, "", std::nullopt, dataLimit);
    ASSERT_EQ(loaded.exitStatus, 0);
    ASSERT_EQ(loaded.err, kReady);
    for (const auto& [name, make] : cases) {
        const QwenTest::ModelCopy copy;
        make(copy);
        const QwenTest::HelperRun run = runHelper({copy.path().toStdString()}, "", guard, dataLimit);
        EXPECT_EQ(run.exitStatus, 1) << name;
        EXPECT_EQ(run.err, "Het lokale model kon niet worden geladen.\n") << name;
        EXPECT_EQ(run.out, "") << name;
        // The 16 MiB on top absorb variation between runs. Holding the added gibibyte of
        // model.safetensors in memory would go far past it, but a file just over 1 MiB fits
        // inside, so for those cases it is the exit status and the message that show the refusal.
        EXPECT_LE(run.peakResidentBytes, loaded.peakResidentBytes + (std::uint64_t(16) << 20)) << name;
    }
}

TEST(QwenHelperProcess, EmptyInputEndsWithoutAReply)
{
    // The end of the input is a normal way to stop: the model is loaded first, and the status is 0
    // although nothing was asked.
    const QwenTest::HelperRun run = runHelper({tiny()}, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, kReady);
    EXPECT_EQ(run.out, "");
}

// One write with many requests: each line gets its reply, in order, and a failure never ends the
// program.
TEST(QwenHelperProcess, AnswersEveryLineInOrder)
{
    const QJsonObject hallo = textCase(0);
    const std::string halloAnswer = hallo.value(QStringLiteral("answer")).toString().toStdString();
    // The request allows exactly as many tokens as the recorded answer has, so the whole answer
    // fits and the helper has no room to go on past it.
    const int halloTokens = int(hallo.value(QStringLiteral("tokens")).toArray().size());
    const std::string halloLine = requestLine("", "Hallo", {}, halloTokens);
    std::string crlf = halloLine;
    // Puts the CR just before the closing line feed, which turns the line end into CR LF.
    crlf.insert(crlf.size() - 1, "\r");
    std::string extraKey = halloLine;
    // Position 1 is right after the opening brace, so the unknown key comes before the known ones.
    // It must be passed over together with its nested value.
    extraKey.insert(1, "\"unknown\":{\"a\":[1,2,null]},");
    const std::string png = pngBase64(4, 3);
    // With a maximum of one token the reply has to be the text of the first recorded token,
    // decoded here with the tokenizer itself instead of being written out by hand.
    const std::string firstToken = LocalQwen::Tokenizer::loadFolder(tiny()).decode(
        {hallo.value(QStringLiteral("tokens")).toArray().at(0).toInt()});

    // A request line and its expected reply. An empty reply stands for an answer whose text is not
    // fixed: the loop below then only asks for an object with the single key "text".
    struct Step {
        std::string line;
        std::string reply;
    };
    // Good requests stand between bad ones, so an error that left something behind would spoil a
    // later reply. The limits are tried from both sides: 0 and 2049 tokens fail while 1 and 2048
    // are answered, and nine images are too many. A byte that is not valid UTF-8 inside the prompt
    // still gets an answer.
    const std::vector<Step> steps = {
        {"\n", kInvalid},
        {"   \n", kInvalid},
        {"[1,2]\n", kInvalid},
        {crlf, textReply(halloAnswer)},
        {extraKey, textReply(halloAnswer)},
        {requestLine("", "Hallo", std::vector<std::string>(9, png), 4), kFailed},
        {requestLine("", "Hallo", {"aGFs\nbG8="}, 4), kFailed},
        {requestLine("", "Hallo", {png.substr(0, png.find('='))}, 4), kFailed},
        {requestLine("", "Hallo", {""}, 4), kFailed},
        {requestLine("", "Hallo", {"aGFsbG8="}, 4), kFailed}, // Base64 of bytes that are no image
        {requestLine("", "Hallo", {}, 0), kFailed},
        {requestLine("", "Hallo", {}, 2049), kFailed},
        {"{\"instructions\":\"\",\"prompt\":\"Hallo\",\"images\":[],\"maximumTokens\":12.5}\n", kInvalid},
        {requestLine("", "Hallo", {}, 1), textReply(firstToken)},
        {requestLine("", "Hallo", {}, 2048), ""}, // a long answer: only its shape is checked
        {"{\"instructions\":\"\",\"prompt\":\"Hal\xfflo\",\"images\":[],\"maximumTokens\":2}\n", ""},
        {halloLine.substr(0, halloLine.size() - 1), textReply(halloAnswer)}, // the last line lacks its LF
    };
    std::string input;
    for (const Step& s : steps)
        input += s.line;
    const QwenTest::HelperRun run = runHelper({tiny()}, input);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, kReady);
    const std::vector<std::string> replies = lines(run.out);
    // The loop uses one index for both lists, so a missing or extra reply has to stop the test
    // here.
    ASSERT_EQ(replies.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& reply = replies[i];
        // Catches a final reply that was cut off, since lines() hands such a piece on without its
        // line feed.
        ASSERT_EQ(reply.back(), '\n');
        EXPECT_EQ(reply.find('\n'), reply.size() - 1);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply));
        ASSERT_TRUE(doc.isObject()) << i;
        // A reply carries either a text or an error, never both.
        EXPECT_EQ(doc.object().size(), 1) << i;
        if (steps[i].reply.empty())
            EXPECT_TRUE(doc.object().contains(QStringLiteral("text"))) << i << ": " << reply;
        else
            EXPECT_EQ(reply, steps[i].reply) << i;
    }
}

// Answers that hold quotes, "/" and line feeds come back as one line of valid JSON.
TEST(QwenHelperProcess, AnswersWithCharactersToEscapeStayOneLine)
{
    const QJsonArray cases = QwenTest::tinyExpected().value(QStringLiteral("protocol")).toArray();
    ASSERT_EQ(cases.size(), 3);
    std::string input;
    for (const QJsonValue& v : cases)
        input += requestLine("", v.toObject().value(QStringLiteral("prompt")).toString().toStdString(), {},
                             v.toObject().value(QStringLiteral("tokens")).toArray().size());
    const QwenTest::HelperRun run = runHelper({tiny()}, input);
    const std::vector<std::string> replies = lines(run.out);
    ASSERT_EQ(replies.size(), 3u);
    bool slash = false;
    for (int i = 0; i < 3; ++i) {
        const std::string answer = cases[i].toObject().value(QStringLiteral("answer")).toString().toStdString();
        EXPECT_EQ(replies[std::size_t(i)], textReply(answer));
        // Notes whether an escaped "/" was seen in at least one reply; without this the test could
        // pass on answers that hold none.
        slash |= replies[std::size_t(i)].find("\\/") != std::string::npos;
    }
    EXPECT_TRUE(slash);
}

// SIGTERM ends the helper at once, also while it generates.
TEST(QwenHelperProcess, SigtermEndsItMidGeneration)
{
    std::string input;
    // Forty requests of up to 2048 tokens each are meant to keep the helper busy well beyond the
    // 300 ms after which it is stopped.
    for (int i = 0; i < 40; ++i)
        input += requestLine("", "Schrijf een lang antwoord.", {}, 2048);
    const QwenTest::HelperRun run = runHelper({tiny()}, input, std::chrono::milliseconds(300));
    // A run ended by a signal is reported as the negative signal number, which keeps it apart from
    // ordinary exit codes.
    EXPECT_EQ(run.exitStatus, -SIGTERM);
    // Fewer than forty replies shows that the signal cut the work short and did not arrive after
    // the last answer.
    EXPECT_LT(lines(run.out).size(), 40u);
}
