// The helper client against the fake helper: the request line and what the helper is started
// with, every kind of reply, the 128 KiB cap, a helper that ends or hangs, stopping, the app's one
// helper at a time, and the model use a helper holds.
#include "Platform/Json/JsonReader.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Process/ChildProcess.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Recognition/LocalQwenRun.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/QwenQuestionReader.h"
#include "tests/support/QwenModelFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace zv;
using namespace zv::test;
using ReaderError = QwenQuestionReader::ReaderError;

namespace QwenQuestionReaderTest {

// Runs the event loop between checks, so the end of a process can be noticed while the test waits.
// A false result means that 30 seconds have passed.
bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

// A missing or unreadable file reads as empty text, so waiting tests and start counts need no
// separate check for its existence.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Counts the lines that the fake helper logs when it starts. No log gives 0, which is how tests
// show that nothing was started.
int helperStarts(const QString& folder) { return int(readText(folder + "/fake-log").count(QStringLiteral("start pid="))); }

// A store that starts the fake helper; its storage folder is its own, so other folders are
// used without a model use.
struct HelperFixture {
    QTemporaryDir dir;
    // Uses dir in its initialiser, so it has to be declared after it.
    QString model = dir.filePath("model");
    QwenModelStore::Configuration configuration;
    std::unique_ptr<QwenModelStore> store;

    explicit HelperFixture(const QString& mode, bool withHelper = true)
    {
        // The mode written into the model folder decides how the fake helper replies, so each test
        // picks its behaviour here.
        writeFakeModelFolder(model, mode);
        configuration.helperProgram = withHelper ? fakeQwenProgram() : dir.filePath("zervikon-qwen");
        configuration.storageDirectory = dir.filePath("storage");
        // Built last, because the store takes the configuration as it is at this point.
        store = std::make_unique<QwenModelStore>(configuration);
    }
    std::shared_ptr<LocalQwenRun> run() const { return LocalQwenRun::open(model, *store); }
};

// Sends no images and a limit of 64 tokens; the exact request line checked in the first test
// depends on these values.
QString ask(const ModelReader& reader, std::stop_token stop = {})
{
    return reader(QStringLiteral("Lees de naam."), QStringLiteral("Naam?"), {}, 64, stop);
}

// An empty result means the call did not fail. Exceptions of another type pass through and fail
// the test, so a decoding error has to be checked separately.
std::optional<ReaderError::Case> readerErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ReaderError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

QImage testImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // One flat colour lets any pixel be compared after decoding, and PNG is lossless, so the match
    // can be exact.
    image.fill(QColor(200, 40, 90));
    return image;
}

} // namespace QwenQuestionReaderTest

using namespace QwenQuestionReaderTest;

TEST(QwenQuestionReader, OneHelperServesTheJobWithAMinimalEnvironment)
{
    // Put into the test's own environment before the helper starts, so that a helper inheriting
    // everything would log it and fail the check of names below.
    qputenv("ZERVIKON_TEST_TOKEN", "geheim");
    HelperFixture f("answer");
    const auto run = f.run();
    const ModelReader reader = run->reader();
    // The prompt holds a line feed and quotation marks, which must be escaped for the request to
    // stay on one line.
    const QString answer =
        reader(QStringLiteral("Geef één woord."), QStringLiteral("Wat staat er?\n\"citaat\""),
               {testImage(40, 30), testImage(7, 5)}, 120, {});
    EXPECT_EQ(answer, "antwoord 1");
    // The fake helper numbers its answers, so "antwoord 2" shows that the same process served both
    // calls.
    EXPECT_EQ(ask(reader), "antwoord 2");
    EXPECT_EQ(helperStarts(f.model), 1);
    qunsetenv("ZERVIKON_TEST_TOKEN");

    // The request line: the four keys, the images as PNG files in Base64.
    const QJsonObject request = QJsonDocument::fromJson(readText(f.model + "/fake-request-1.json").toUtf8()).object();
    EXPECT_EQ(request.value("instructions").toString(), QString::fromUtf8("Geef één woord."));
    EXPECT_EQ(request.value("prompt").toString(), "Wat staat er?\n\"citaat\"");
    EXPECT_EQ(request.value("maximumTokens").toInt(), 120);
    const QJsonArray images = request.value("images").toArray();
    ASSERT_EQ(images.size(), 2);
    // With this option a bad character gives an empty result instead of being skipped, so faulty
    // Base64 fails the check of the PNG signature.
    const QByteArray png = QByteArray::fromBase64(images[0].toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(png, "PNG");
    EXPECT_EQ(decoded.size(), QSize(40, 30));
    EXPECT_EQ(decoded.pixelColor(3, 3), QColor(200, 40, 90));
    // Compared as text, not as parsed JSON, so the order of the keys, the compact form and the
    // empty image list are all fixed.
    EXPECT_EQ(readText(f.model + "/fake-request-2.json"),
              R"({"instructions":"Lees de naam.","prompt":"Naam?","images":[],"maximumTokens":64})");

    // How the helper was started.
    const QStringList log = readText(f.model + "/fake-log").split('\n');
    // The program name and the model folder.
    EXPECT_TRUE(log.contains("argc 2"));
    EXPECT_TRUE(log.contains("arg " + f.model));
    EXPECT_TRUE(log.contains("cwd " + QFileInfo(fakeQwenProgram()).absolutePath()));
    EXPECT_TRUE(log.contains("stderr /dev/null"));
    QStringList names;
    for (const QString& line : log)
        if (line.startsWith("env "))
            names.append(line.mid(4).section('=', 0, 0));
    // Checks in one direction: a name outside the list fails, but apart from PATH the listed names
    // may be absent.
    for (const QString& name : names)
        EXPECT_TRUE((QStringList{"PATH", "HOME", "LANG", "ZERVIKON_QWEN_THREADS", "OMP_NUM_THREADS"}.contains(name)))
            << name.toStdString();
    EXPECT_TRUE(names.contains("PATH"));
}

TEST(QwenQuestionReader, EveryReplyThatIsNoAnswerFails)
{
    struct Case {
        const char* mode;
        std::optional<ReaderError::Case> error; // none: the decoder's error
    };
    const QList<Case> cases{
        {"error", ReaderError::Case::failed},
        {"both", ReaderError::Case::failed},
        {"empty", ReaderError::Case::failed},
        {"nonjson", std::nullopt},
        {"long 131071", ReaderError::Case::failed},
        {"long 140000", ReaderError::Case::failed},
    };
    for (const Case& c : cases) {
        HelperFixture f(c.mode);
        const ModelReader reader = f.run()->reader();
        // The decoder's error is not a ReaderError, so readerErrorOf would let it through; it
        // needs its own expectation.
        if (c.error)
            EXPECT_EQ(readerErrorOf([&] { ask(reader); }), c.error) << c.mode;
        else
            EXPECT_THROW(ask(reader), json::DecodeError) << c.mode;
    }
    // The longest line that still fits, with its line feed, is 131,072 bytes.
    HelperFixture longest("long 131070");
    // Of the 131,070 characters, 11 are not part of the answer, which leaves 131,059.
    EXPECT_EQ(ask(longest.run()->reader()).size(), 131070 - 11);
}

TEST(QwenQuestionReader, RepliesAfterTheFirstLineFeedWaitForTheNextRequest)
{
    HelperFixture f("two");
    // The run is a temporary that is gone after this line, so the reader has to keep it alive for
    // all three calls to reach one helper.
    const ModelReader reader = f.run()->reader();
    EXPECT_EQ(ask(reader), "een");
    EXPECT_EQ(ask(reader), "twee");
    // The count of 3 shows that the second request was sent to the helper as well, though its
    // reply was already waiting.
    EXPECT_EQ(ask(reader), "antwoord 3");
}

TEST(QwenQuestionReader, AHelperThatEndsFailsItsJobWithoutAnotherStart)
{
    HelperFixture f("exit");
    const ModelReader reader = f.run()->reader();
    // Ended before the request (not running), while writing it (broken pipe) or before a reply.
    EXPECT_ANY_THROW(ask(reader));
    // Waits for the slot to be free, so that the next failure comes from the ended run and not
    // from a helper still in its place.
    EXPECT_TRUE(settle([] { return !QwenQuestionReader::InferenceSlot::isOccupied(); }));
    EXPECT_EQ(readerErrorOf([&] { ask(reader); }), ReaderError::Case::failed);
    EXPECT_EQ(helperStarts(f.model), 1);
}

TEST(QwenQuestionReader, NothingStartsWithoutTheHelperOrTheWeights)
{
    HelperFixture noHelper("answer", false);
    EXPECT_EQ(readerErrorOf([&] { ask(noHelper.run()->reader()); }), ReaderError::Case::helperMissing);
    HelperFixture noWeights("answer");
    QFile::remove(noWeights.model + "/model.safetensors");
    EXPECT_EQ(readerErrorOf([&] { ask(noWeights.run()->reader()); }), ReaderError::Case::weightsMissing);
    // A folder with the name of the weights exists as a path but must still count as missing: a
    // regular file is needed.
    QDir(noWeights.model).mkdir("model.safetensors");
    EXPECT_EQ(readerErrorOf([&] { ask(noWeights.run()->reader()); }), ReaderError::Case::weightsMissing);
    EXPECT_EQ(helperStarts(noWeights.model), 0);
    EXPECT_FALSE(QwenQuestionReader::InferenceSlot::isOccupied());
    // With no model folder there is no run at all, so a caller has to check for null before asking
    // for a reader.
    EXPECT_EQ(LocalQwenRun::open(std::nullopt), nullptr);
}

TEST(QwenQuestionReader, AStopEndsTheHelperAndTheRunStaysEnded)
{
    HelperFixture f("hang");
    const auto run = f.run();
    const ModelReader reader = run->reader();
    std::stop_source stop;
    // The call blocks, so it runs on a thread of its own while this one processes events and asks
    // for the stop.
    auto call = std::async(std::launch::async, [&] { return ask(reader, stop.get_token()); });
    // The request file shows that the helper has received the request, so the stop meets a call
    // that is waiting for its reply.
    ASSERT_TRUE(settle([&] { return QFile::exists(f.model + "/fake-request-1.json"); }));
    stop.request_stop();
    // get() throws the exception of the other thread again on this one.
    EXPECT_THROW(call.get(), CancellationError);
    // The helper got SIGTERM; its end frees the slot.
    ASSERT_TRUE(settle([] { return !QwenQuestionReader::InferenceSlot::isOccupied(); }));
    // The same reader is used with no stop requested, so this failure comes from the ended run,
    // which does not start a second helper.
    EXPECT_EQ(readerErrorOf([&] { ask(reader); }), ReaderError::Case::failed);
    EXPECT_EQ(helperStarts(f.model), 1);
}

TEST(QwenQuestionReader, OneHelperInTheAppAtATime)
{
    HelperFixture first("answer");
    HelperFixture second("answer");
    // Kept in a variable because the run keeps its helper going, and with it the slot, after the
    // answer has arrived.
    auto firstRun = first.run();
    EXPECT_EQ(ask(firstRun->reader()), "antwoord 1");
    ASSERT_TRUE(QwenQuestionReader::InferenceSlot::isOccupied());

    // A job cancelled while it waits for the slot starts nothing.
    std::stop_source stop;
    auto cancelled = std::async(std::launch::async, [&] { return ask(second.run()->reader(), stop.get_token()); });
    // The stop may arrive before the job reaches the slot or while it waits there; both must end
    // in a cancellation.
    stop.request_stop();
    EXPECT_THROW(cancelled.get(), CancellationError);
    EXPECT_EQ(helperStarts(second.model), 0);

    // A second job waits until the first job's helper has ended.
    const ModelReader secondReader = second.run()->reader();
    auto waiting = std::async(std::launch::async, [&] { return ask(secondReader); });
    // A timeout after 300 ms means that the second job is still blocked; the start count then
    // shows that it has no process yet.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(helperStarts(second.model), 0);
    firstRun.reset(); // the job lets go of its run: its helper ends
    // The numbering starts again at 1 because this job got a new helper.
    EXPECT_EQ(waiting.get(), "antwoord 1");
    EXPECT_EQ(helperStarts(second.model), 1);
}

TEST(QwenQuestionReader, AHelperOnTheManagedModelHoldsAUseUntilItHasEnded)
{
    const SmallQwenModel model = SmallQwenModel::make(1000);
    QTemporaryDir dir;
    Preferences defaults;
    QwenModelStore store(localStoreConfiguration(dir.path(), model, &defaults));
    const QString folder = *store.storageDirectory() + "/rev";
    model.writeTo(folder);
    writeFakeModelFolder(dir.filePath("scratch"), "answer");
    // Copies just the mode file, so that the fake helper finds its instructions while the real
    // test model's files stay unchanged.
    QFile::copy(dir.filePath("scratch/fake-mode"), folder + "/fake-mode");
    // Also shows that the extra file does not make the store regard the model as incomplete.
    ASSERT_EQ(store.installedDirectory(), folder);

    auto run = LocalQwenRun::open(store.installedDirectory(), store);
    EXPECT_EQ(ask(run->reader()), "antwoord 1");
    ASSERT_TRUE(settle([&] { return store.isInUse(); }));
    store.removeModel();
    // The refused removal is not carried out later; it has to be asked for again once the use has
    // ended.
    EXPECT_TRUE(store.installedDirectory()) << "removal waits for the helper's use";
    run.reset();
    // Dropping the run makes the helper end, but the use lasts until the process is really gone,
    // so the test waits before the second removal.
    ASSERT_TRUE(settle([&] { return !store.isInUse(); }));
    store.removeModel();
    EXPECT_FALSE(store.installedDirectory());
    EXPECT_EQ(store.state(), QwenModelStore::State::notInstalled());
}
