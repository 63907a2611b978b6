// The local model's store: its state from the disk, a download over the loopback server with its
// progress, failure and cancellation, the uses that lock the files, and removal.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QwenModelFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace zv;
using namespace zv::test;
using Kind = QwenModelStore::State::Kind;
using Reply = LoopbackHttpsServer::Reply;
using Request = LoopbackHttpsServer::Request;

namespace QwenModelStoreTest {

// Takes the expected text from the failure itself, so these tests check which case occurred and do
// not break when its wording changes.
QString failureText(QwenModelDownload::Failure::Case c) { return QwenModelDownload::Failure(c).description(); }

// A store over a temporary storage folder, the fake helper and the small model on the loopback
// server.
struct StoreFixture {
    SmallQwenModel model = SmallQwenModel::make();
    LoopbackHttpsServer server;
    QTemporaryDir folder;
    Preferences defaults;
    QwenModelStore::Configuration configuration;
    // Filled by the callback that store() installs. That callback captures the fixture, so the
    // fixture must outlive its stores.
    QList<QwenModelStore::State> states;

    StoreFixture(bool withHelper = true)
    {
        serveModel(server, model);
        // Without the helper the configuration still names a path, but one inside a folder that
        // the fixture does not create.
        configuration.helperProgram = withHelper ? fakeQwenProgram() : folder.filePath("missing/zervikon-qwen");
        configuration.storageDirectory = folder.filePath("data/Qwen");
        configuration.download = loopbackSettings(server, model);
        configuration.preferences = &defaults;
    }
    QString installFolder() const { return *configuration.storageDirectory + "/rev"; }
    void install() const { model.writeTo(installFolder()); }
    std::unique_ptr<QwenModelStore> store()
    {
        auto s = std::make_unique<QwenModelStore>(configuration);
        // Set after construction, so the state found at creation is not in the list; the first
        // entry is the first change after that.
        s->setOnStateChange([this](const QwenModelStore::State& st) { states.append(st); });
        return s;
    }
};

// Processes events between checks, so work that reports back through this thread's event loop can
// finish. It returns false after 30 seconds, which is why callers assert on it.
bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

} // namespace QwenModelStoreTest

using namespace QwenModelStoreTest;

TEST(QwenModelStore, TheStateAtCreationComesFromTheHelperAndTheDisk)
{
    {
        StoreFixture f(false);
        f.install();
        const auto store = f.store();
        EXPECT_EQ(store->state(), QwenModelStore::State::unavailable());
        EXPECT_FALSE(store->canStartDownload());
        EXPECT_FALSE(store->isReady()) << "the files alone do not make the model ready";
        // The folder query looks at the files alone, whereas readiness needs the helper too.
        EXPECT_TRUE(store->installedDirectory());
    }
    {
        StoreFixture f;
        const auto store = f.store();
        EXPECT_EQ(store->state(), QwenModelStore::State::notInstalled());
        EXPECT_TRUE(store->canStartDownload());
        EXPECT_FALSE(store->isReady());
    }
    {
        StoreFixture f;
        f.install();
        const auto store = f.store();
        EXPECT_EQ(store->state(), QwenModelStore::State::installed());
        EXPECT_EQ(store->installedDirectory(), f.installFolder());
        EXPECT_TRUE(store->isReady());
        EXPECT_FALSE(store->canStartDownload());
        // Files that change later are seen by the folder queries, not by the state.
        QFile::resize(f.installFolder() + "/model.safetensors", 10);
        EXPECT_FALSE(store->isReady());
        EXPECT_EQ(store->state().kind, Kind::installed);
    }
}

TEST(QwenModelStore, ADownloadReportsRisingProgressAndEndsInstalled)
{
    StoreFixture f;
    // Ranges of 16 KiB split the transfer into several requests, which gives the progress steps to
    // report.
    f.configuration.download.rangeSize = 16 * 1024;
    const auto store = f.store();
    std::optional<bool> waited;
    store->startDownload();
    ASSERT_EQ(store->state(), QwenModelStore::State::downloading(0));
    // Must change nothing: a second start would report progress 0 again and break the strict rise
    // checked below.
    store->startDownload(); // one at a time
    // The callback writes to a local variable, which has to stay alive until the download has
    // ended.
    store->waitForDownload([&](bool installed) { waited = installed; });
    ASSERT_TRUE(waitFor([&] { return waited.has_value(); }));
    EXPECT_TRUE(*waited);
    EXPECT_EQ(store->state(), QwenModelStore::State::installed());
    EXPECT_TRUE(store->isReady());
    ASSERT_GE(f.states.size(), 2);
    EXPECT_EQ(f.states.first(), QwenModelStore::State::downloading(0));
    EXPECT_EQ(f.states.last(), QwenModelStore::State::installed());
    // Starts below zero so that the first report, progress 0, passes the strict comparison.
    double last = -1;
    // Leaves out the last entry, which is installed. With the states 0, 0.5 and installed, the
    // loop compares 0 with -1 and then 0.5 with 0.
    for (const QwenModelStore::State& s : f.states.mid(0, f.states.size() - 1)) {
        EXPECT_EQ(s.kind, Kind::downloading);
        EXPECT_GT(s.progress, last);
        EXPECT_LT(s.progress, 1.0);
        last = s.progress;
    }
    // Installed: nothing starts, and waiting answers from the disk at once.
    const qsizetype asked = f.server.requests().size();
    store->startDownload();
    EXPECT_EQ(store->state().kind, Kind::installed);
    bool answered = false;
    store->waitForDownload([&](bool installed) { answered = installed; });
    // Checked without processing events, so the callback must have run inside waitForDownload
    // itself.
    EXPECT_TRUE(answered);
    EXPECT_EQ(f.server.requests().size(), asked);
}

TEST(QwenModelStore, AFailedDownloadShowsItsTextAndCanBeTriedAgain)
{
    StoreFixture f;
    // Atomic, so that the handler can read it on another thread while the test changes it.
    std::atomic<bool> missing = true;
    // Replaces the handler set up by the fixture, so it has to serve the other model files itself;
    // just the tokenizer is refused.
    f.server.setHandler([&](const Request& r) {
        return missing && r.path().endsWith("tokenizer.json") ? Reply::withStatus(404) : serveModelFile(f.model, r);
    });
    const auto store = f.store();
    store->startDownload();
    ASSERT_TRUE(waitFor([&] { return store->state().kind != Kind::downloading; }));
    EXPECT_EQ(store->state(), QwenModelStore::State::failed(failureText(QwenModelDownload::Failure::Case::badResponse)));
    // A failed download with incomplete files leaves the store free to start again. The failed
    // removal in the last test, where the files are complete, does not.
    EXPECT_TRUE(store->canStartDownload());
    missing = false;
    store->startDownload();
    ASSERT_TRUE(waitFor([&] { return store->state().kind != Kind::downloading; }));
    EXPECT_EQ(store->state(), QwenModelStore::State::installed());

    StoreFixture g;
    g.configuration.storageDirectory.reset();
    const auto homeless = g.store();
    homeless->startDownload();
    // Read right after the start: a missing folder is reported at once, with no wait for events.
    EXPECT_EQ(homeless->state(), QwenModelStore::State::failed(failureText(QwenModelDownload::Failure::Case::noFolder)));
}

TEST(QwenModelStore, CancellingShowsStoppingUntilTheDownloadHasEnded)
{
    StoreFixture f;
    f.configuration.download.rangeSize = 16 * 1024;
    std::atomic<bool> hold = true;
    f.server.setHandler([&](const Request& r) {
        Reply reply = serveModelFile(f.model, r);
        // The third range takes its time, so the cancellation meets a running transfer.
        if (hold && r.header("Range") == "bytes=32768-49151")
            reply.delay = std::chrono::seconds(20);
        return reply;
    });
    const auto store = f.store();
    store->startDownload();
    ASSERT_TRUE(waitFor([&] {
        // The size is checked first because last() needs a non-empty list. The header shows that
        // the delayed range has been asked for.
        return f.server.requests().size() > 0 && f.server.requests().last().header("Range") == "bytes=32768-49151";
    }));
    store->cancelDownload();
    EXPECT_TRUE(store->isCancelling());
    EXPECT_EQ(store->state().kind, Kind::downloading);
    // Counted before events are processed again, so any progress report that slips through after
    // the cancellation would raise the total.
    const qsizetype statesAtCancel = f.states.size();
    ASSERT_TRUE(waitFor([&] { return store->state().kind != Kind::downloading; }));
    hold = false;
    EXPECT_EQ(store->state(), QwenModelStore::State::notInstalled());
    EXPECT_FALSE(store->isCancelling());
    // No progress was shown once the stop was asked.
    EXPECT_EQ(f.states.size(), statesAtCancel + 1);
    EXPECT_FALSE(QDir(f.installFolder()).exists());
}

TEST(QwenModelStore, AUseLocksTheFilesAndKeepsRemovalAway)
{
    StoreFixture f;
    f.install();
    f.defaults.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
    const auto store = f.store();
    // A folder the store does not manage: no token, nothing locked.
    EXPECT_EQ(store->beginUse(f.folder.filePath("elsewhere")), nullptr);
    // Takes an exclusive lock and gives it up at the end of the statement. It would throw if the
    // call above had left a lock behind.
    EXPECT_NO_THROW(QwenStorageLock(*f.configuration.storageDirectory, true));

    // The trailing slash checks that the folder is recognised by its path, not by an exact match
    // of the text.
    std::unique_ptr<QwenModelUse> use = store->beginUse(f.installFolder() + "/");
    ASSERT_NE(use, nullptr);
    ASSERT_TRUE(waitFor([&] { return store->isInUse(); }));
    store->removeModel();
    // A removal during the store's own use is ignored without a failure, unlike one blocked by
    // another copy, which ends in the failed state.
    EXPECT_EQ(store->state(), QwenModelStore::State::installed());
    EXPECT_TRUE(store->installedDirectory());
    use.reset();
    // Letting go of the token may take a moment to show, and a removal before that would be
    // ignored again.
    ASSERT_TRUE(waitFor([&] { return !store->isInUse(); }));
    store->removeModel();
    EXPECT_EQ(store->state(), QwenModelStore::State::notInstalled());
    EXPECT_FALSE(store->installedDirectory());
    EXPECT_FALSE(f.defaults.contains(ZervikonPreferences::automaticLocalRecognitionKey));
    // Not installed: a use of the folder is refused.
    try {
        (void)store->beginUse(f.installFolder());
        ADD_FAILURE() << "a use of an incomplete folder";
    } catch (const QwenModelDownload::Failure& e) {
        EXPECT_EQ(e.errorCase(), QwenModelDownload::Failure::Case::invalidFile);
    }
}

TEST(QwenModelStore, UsesAndRemovalMeetTheLockOfAnotherRunningCopy)
{
    StoreFixture f;
    f.install();
    const auto store = f.store();
    {
        // Another copy of the app downloads or removes: a use cannot start.
        const QwenStorageLock other(*f.configuration.storageDirectory, true);
        try {
            (void)store->beginUse(f.installFolder());
            ADD_FAILURE() << "a use under an exclusive lock";
        } catch (const QwenModelDownload::Failure& e) {
            EXPECT_EQ(e.errorCase(), QwenModelDownload::Failure::Case::storageBusy);
        }
    }
    {
        // Another copy's helper reads the files: the removal fails and says so.
        const QwenStorageLock other(*f.configuration.storageDirectory, false);
        store->removeModel();
        EXPECT_EQ(store->state(),
                  QwenModelStore::State::failed(failureText(QwenModelDownload::Failure::Case::storageBusy)));
        EXPECT_TRUE(store->installedDirectory());
        // The failed state does not open the way to a download here, because the complete model is
        // still on disk.
        EXPECT_FALSE(store->canStartDownload());
    }
}
