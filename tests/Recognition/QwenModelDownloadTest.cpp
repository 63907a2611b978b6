// The local model's files: the table and its checks, the installed check, the origin rule, and
// whole installs over the loopback HTTPS server with ranges, retries, bad replies, a full disk,
// cancellation and the storage lock.
#include "Platform/Files/AtomicFile.h"
#include "Platform/Network/FileDownload.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Recognition/QwenModelDownload.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QwenModelFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

using namespace zv;
using namespace zv::test;
using QwenModelDownload::ContentCheck;
using QwenModelDownload::Failure;
using QwenModelDownload::ModelFile;
using Reply = LoopbackHttpsServer::Reply;
using Request = LoopbackHttpsServer::Request;

namespace QwenModelDownloadTest {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

template <class Call> std::optional<Failure::Case> failureOf(Call call)
{
    try {
        call();
    } catch (const Failure& f) {
        return f.errorCase();
    }
    return std::nullopt;
}

// Requests for one file, in order.
QList<Request> requestsFor(const LoopbackHttpsServer& server, const QString& name)
{
    QList<Request> out;
    for (const Request& r : server.requests())
        if (r.path().endsWith(QLatin1Char('/') + name))
            out.append(r);
    return out;
}

QStringList leftovers(const QString& storage)
{
    return QDir(storage).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct Install {
    SmallQwenModel model = SmallQwenModel::make();
    LoopbackHttpsServer server;
    QTemporaryDir folder;
    QString storage = folder.filePath(QStringLiteral("Zervikon/Qwen"));
    QwenModelDownload::Settings settings = loopbackSettings(server, model);
    std::vector<double> fractions;

    Install() { serveModel(server, model); }
    QString installFolder() const { return QwenModelDownload::destination(storage, settings); }
    void run(std::stop_token stop = {})
    {
        QwenModelDownload::install(storage, [this](double f) { fractions.push_back(f); }, stop, settings);
    }
};

} // namespace QwenModelDownloadTest

using namespace QwenModelDownloadTest;

TEST(QwenModelDownload, TheTableNamesElevenFilesEachWithItsCheck)
{
    const QList<ModelFile>& files = QwenModelDownload::modelFiles();
    ASSERT_EQ(files.size(), 11);
    EXPECT_EQ(QwenModelDownload::totalSize(), 3105282933);
    EXPECT_EQ(QwenModelDownload::totalSize(), QwenModelStore::modelSize);
    QMap<QString, ContentCheck::Kind> kinds;
    for (const ModelFile& f : files) {
        EXPECT_NE(f.check.kind, ContentCheck::Kind::none) << f.name.toStdString();
        const int digits = f.check.kind == ContentCheck::Kind::sha256 ? 64 : f.check.kind == ContentCheck::Kind::gitBlob ? 40 : 0;
        EXPECT_EQ(f.check.digest.size(), digits) << f.name.toStdString();
        EXPECT_EQ(f.check.digest, f.check.digest.toLower());
        kinds.insert(f.name, f.check.kind);
    }
    EXPECT_EQ(kinds.value("README.md"), ContentCheck::Kind::sizeOnly);
    EXPECT_EQ(kinds.value("config.json"), ContentCheck::Kind::gitBlob);
    EXPECT_EQ(kinds.value("tokenizer_config.json"), ContentCheck::Kind::gitBlob);
    EXPECT_EQ(kinds.value("model.safetensors"), ContentCheck::Kind::sha256);
    EXPECT_EQ(files[5].name, "model.safetensors");
    EXPECT_EQ(files[5].size, 3093767519);
    const QwenModelDownload::Source hub;
    EXPECT_EQ(hub.remoteURL(files[3]).toString(),
              "https://huggingface.co/lmstudio-community/Qwen3-VL-4B-Instruct-MLX-4bit/resolve/"
              "552af30c9952c44f1e1a27c7c5810ded58e892bc/config.json");
}

TEST(QwenModelDownload, VerifyChecksTheSizeThenTheRowsOwnCheck)
{
    QTemporaryDir dir;
    const QByteArray bytes = "{\"hidden_size\": 64}";
    const QString path = dir.filePath("f");
    writeBytes(path, bytes);
    const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    const QByteArray blob =
        QCryptographicHash::hash("blob " + QByteArray::number(bytes.size()) + '\0' + bytes, QCryptographicHash::Sha1).toHex();
    QByteArray otherSha = sha;
    otherSha[0] = otherSha[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        ModelFile file;
        bool passes;
    };
    const qint64 n = bytes.size();
    const QList<Case> cases{
        {"digest", {"f", n, ContentCheck::sha256(sha)}, true},
        {"other digest", {"f", n, ContentCheck::sha256(otherSha)}, false},
        {"git blob id", {"f", n, ContentCheck::gitBlob(blob)}, true},
        {"a digest taken for a blob id", {"f", n, ContentCheck::gitBlob(sha.left(40))}, false},
        {"size only", {"f", n, ContentCheck::sizeOnly()}, true},
        {"no check named", {"f", n, ContentCheck{}}, false},
        {"one byte more expected", {"f", n + 1, ContentCheck::sizeOnly()}, false},
    };
    for (const Case& c : cases) {
        const auto failure = failureOf([&] { c.file.verify(path); });
        EXPECT_EQ(!failure, c.passes) << c.what;
        if (failure)
            EXPECT_EQ(*failure, Failure::Case::invalidFile) << c.what;
    }
    ASSERT_TRUE(QFile::link(path, dir.filePath("link")));
    EXPECT_EQ(failureOf([&] { ModelFile{"link", n, ContentCheck::sizeOnly()}.verify(dir.filePath("link")); }),
              Failure::Case::invalidFile);
}

TEST(QwenModelDownload, InstalledMeansEveryFileRegularWithItsExactSize)
{
    const SmallQwenModel model = SmallQwenModel::make(1000);
    QTemporaryDir dir;
    const QString folder = dir.filePath("rev");
    model.writeTo(folder);
    EXPECT_TRUE(QwenModelDownload::isInstalled(folder, model.files));
    // Content is not looked at: the same size passes.
    writeBytes(folder + "/tokenizer.json", QByteArray(model.contents["tokenizer.json"].size(), 'x'));
    EXPECT_TRUE(QwenModelDownload::isInstalled(folder, model.files));

    writeBytes(folder + "/model.safetensors", QByteArray(999, 'x'));
    EXPECT_FALSE(QwenModelDownload::isInstalled(folder, model.files)) << "one byte short";
    writeBytes(folder + "/model.safetensors", QByteArray(1001, 'x'));
    EXPECT_FALSE(QwenModelDownload::isInstalled(folder, model.files)) << "one byte long";
    writeBytes(dir.filePath("elsewhere"), QByteArray(1000, 'x'));
    QFile::remove(folder + "/model.safetensors");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), folder + "/model.safetensors"));
    EXPECT_FALSE(QwenModelDownload::isInstalled(folder, model.files)) << "a symbolic link";
}

TEST(QwenModelDownload, TheOriginRuleAcceptsTheHubAndItsDeliveryDomainOnly)
{
    const QwenModelDownload::Source hub;
    const QList<std::pair<const char*, bool>> cases{
        {"https://huggingface.co/lmstudio-community/x", true},
        {"https://HuggingFace.co/x", true},
        {"https://huggingface.co:443/x", true},
        {"https://cdn-lfs-us-1.hf.co/repos/x", true},
        {"https://cas-bridge.xethub.hf.co/x?sig=1", true},
        {"http://huggingface.co/x", false},
        {"ftp://huggingface.co/x", false},
        {"https://huggingface.co:8443/x", false},
        {"https://user@huggingface.co/x", false},
        {"https://user:secret@cdn-lfs.hf.co/x", false},
        {"https://hf.co/x", false},
        {"https://evilhf.co/x", false},
        {"https://huggingface.co.evil.example/x", false},
        {"https://example.com/huggingface.co", false},
        {"https://127.0.0.1/x", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(hub.allowsURL(QUrl(QString::fromLatin1(url))), allowed) << url;
}

TEST(QwenModelDownload, AWholeInstallFetchesEveryFileAndTheLargeOneInRanges)
{
    Install t;
    t.run();
    EXPECT_TRUE(QwenModelDownload::isInstalled(t.installFolder(), t.model.files));
    for (auto it = t.model.contents.cbegin(); it != t.model.contents.cend(); ++it) {
        QFile f(t.installFolder() + "/" + it.key());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), it.value()) << it.key().toStdString();
    }
    // 300 KiB in 64 KiB ranges: four full ones and a shorter last one.
    const QList<Request> ranges = requestsFor(t.server, "model.safetensors");
    ASSERT_EQ(ranges.size(), 5);
    EXPECT_EQ(ranges[0].header("Range"), "bytes=0-65535");
    EXPECT_EQ(ranges[4].header("Range"), "bytes=262144-307199");
    const QList<Request> whole = requestsFor(t.server, "config.json");
    ASSERT_EQ(whole.size(), 1);
    EXPECT_FALSE(whole[0].header("Range"));
    for (const Request& r : t.server.requests()) {
        EXPECT_EQ(r.header("Accept-Encoding"), "identity");
        EXPECT_FALSE(r.header("Cookie"));
        EXPECT_FALSE(r.header("Authorization"));
    }
    // Only the install folder and the lock file remain.
    EXPECT_EQ(leftovers(t.storage), (QStringList{".storage.lock", "rev"}));
    EXPECT_EQ(QFileInfo(t.storage).permissions() & 0x0077, QFileDevice::Permissions());
    ASSERT_FALSE(t.fractions.empty());
    EXPECT_TRUE(std::is_sorted(t.fractions.begin(), t.fractions.end()));
    EXPECT_LE(t.fractions.back(), 0.995);

    // Installed already: no request, no lock.
    t.server.clearRequests();
    const QwenStorageLock held(t.storage, true);
    t.run();
    EXPECT_TRUE(t.server.requests().isEmpty());
}

TEST(QwenModelDownload, ALostConnectionRetriesThatRangeOnlyAndAThirdLossFails)
{
    Install t;
    std::atomic<int> drops = 2;
    t.server.setHandler([&](const Request& r) {
        Reply reply = serveModelFile(t.model, r);
        if (r.header("Range") == "bytes=65536-131071" && drops-- > 0)
            return Reply::dropAfterBytes(reply, 1000);
        return reply;
    });
    t.run();
    EXPECT_TRUE(QwenModelDownload::isInstalled(t.installFolder(), t.model.files));
    const QList<Request> ranges = requestsFor(t.server, "model.safetensors");
    ASSERT_EQ(ranges.size(), 7);
    EXPECT_EQ(ranges[1].header("Range"), ranges[3].header("Range"));
    EXPECT_EQ(ranges[0].header("Range"), "bytes=0-65535");
    EXPECT_EQ(ranges[4].header("Range"), "bytes=131072-196607");

    // Three losses in a row end the install; the next one starts again from the first file.
    Install u;
    std::atomic<bool> failing = true;
    u.server.setHandler([&](const Request& r) {
        Reply reply = serveModelFile(u.model, r);
        if (failing && r.header("Range") == "bytes=65536-131071")
            return Reply::dropAfterBytes(reply, 0);
        return reply;
    });
    EXPECT_THROW(u.run(), net::TransferError);
    EXPECT_EQ(requestsFor(u.server, "model.safetensors").size(), 4);
    EXPECT_EQ(leftovers(u.storage), QStringList{".storage.lock"});
    failing = false;
    u.server.clearRequests();
    u.run();
    EXPECT_EQ(u.server.requests().first().path(), QString(smallModelPath) + "/README.md");
    EXPECT_TRUE(QwenModelDownload::isInstalled(u.installFolder(), u.model.files));
}

// A server that trickles a range a few bytes at a time stalls the request; after its tries the
// install fails with the stall's reason, and neither the install folder nor a partial file stays.
TEST(QwenModelDownload, AStallingServerFailsWithItsReasonAndLeavesNothingBehind)
{
    Install t;
    t.settings.stallTimeout = std::chrono::seconds(1);
    t.settings.attempts = 2;
    t.settings.retryUnit = std::chrono::milliseconds(10);
    t.server.setHandler([&](const Request& r) {
        Reply reply = serveModelFile(t.model, r);
        if (r.header("Range") == "bytes=65536-131071") {
            reply.trickleInterval = std::chrono::milliseconds(50);
            reply.trickleBytes = 16;
        }
        return reply;
    });
    try {
        t.run();
        ADD_FAILURE() << "the install ended without an error";
    } catch (const net::TransferError& e) {
        EXPECT_EQ(e.description(), "De verbinding liep vast: in 1 seconde kwam er te weinig binnen.");
    }
    EXPECT_EQ(requestsFor(t.server, "model.safetensors").size(), 3);
    EXPECT_EQ(leftovers(t.storage), QStringList{".storage.lock"});
}

TEST(QwenModelDownload, BadRepliesFailWithoutRetryAndLeaveNothingBehind)
{
    struct Case {
        const char* what;
        std::function<Reply(const SmallQwenModel&, const Request&)> reply;
        Failure::Case failure;
    };
    const QList<Case> cases{
        {"a ranged reply with status 200",
         [](const SmallQwenModel& m, const Request& r) {
             Reply reply = serveModelFile(m, r);
             if (r.range())
                 reply.status = 200;
             return reply;
         },
         Failure::Case::badResponse},
        {"a Content-Range with another total size",
         [](const SmallQwenModel& m, const Request& r) {
             Reply reply = serveModelFile(m, r);
             for (auto& [name, value] : reply.headers)
                 if (name == "Content-Range")
                     value = value.left(value.lastIndexOf('/') + 1) + "307201";
             return reply;
         },
         Failure::Case::badResponse},
        {"a missing file",
         [](const SmallQwenModel& m, const Request& r) {
             return r.path().endsWith("tokenizer.json") ? Reply::withStatus(404) : serveModelFile(m, r);
         },
         Failure::Case::badResponse},
        {"a redirect to a foreign host",
         [](const SmallQwenModel& m, const Request& r) {
             return r.path().endsWith("config.json") ? Reply::redirect("https://files.example.invalid/config.json")
                                                     : serveModelFile(m, r);
         },
         Failure::Case::badResponse},
        {"an oversized body",
         [](const SmallQwenModel& m, const Request& r) {
             Reply reply = serveModelFile(m, r);
             if (r.path().endsWith("README.md"))
                 reply.body += "extra";
             return reply;
         },
         Failure::Case::invalidFile},
        {"a body shorter than its file",
         [](const SmallQwenModel& m, const Request& r) {
             Reply reply = serveModelFile(m, r);
             if (r.path().endsWith("README.md"))
                 reply.body.chop(1);
             return reply;
         },
         Failure::Case::invalidFile},
        {"other bytes of the right size",
         [](const SmallQwenModel& m, const Request& r) {
             Reply reply = serveModelFile(m, r);
             if (r.path().endsWith("config.json"))
                 reply.body.fill('x');
             return reply;
         },
         Failure::Case::invalidFile},
    };
    for (const Case& c : cases) {
        Install t;
        t.server.setHandler([&](const Request& r) { return c.reply(t.model, r); });
        EXPECT_EQ(failureOf([&] { t.run(); }), c.failure) << c.what;
        EXPECT_EQ(leftovers(t.storage), QStringList{".storage.lock"}) << c.what;
        QMap<QString, int> perTarget;
        for (const Request& r : t.server.requests())
            ++perTarget[QString::fromLatin1(r.target + r.header("Range").value_or(""))];
        for (auto it = perTarget.cbegin(); it != perTarget.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << c.what << " asked twice: " << it.key().toStdString();
    }
}

TEST(QwenModelDownload, RedirectsWithinTheOriginAreFollowedWithTheSameRange)
{
    Install t;
    t.server.setHandler([&](const Request& r) {
        if (r.path().startsWith(QString(smallModelPath)))
            return Reply::redirect("/delivery" + r.target, 307);
        Request inner = r;
        inner.target = r.target.mid(QByteArray("/delivery").size());
        return serveModelFile(t.model, inner);
    });
    t.run();
    EXPECT_TRUE(QwenModelDownload::isInstalled(t.installFolder(), t.model.files));
    const QList<Request> delivered = requestsFor(t.server, "model.safetensors");
    ASSERT_EQ(delivered.size(), 10);
    EXPECT_TRUE(delivered[1].path().startsWith("/delivery"));
    EXPECT_EQ(delivered[1].header("Range"), delivered[0].header("Range"));
    EXPECT_EQ(delivered[1].header("Accept-Encoding"), "identity");
}

TEST(QwenModelDownload, FreeSpaceMustCoverTheFilesAndTheReserve)
{
    Install t;
    const qint64 needed = t.model.totalSize() + t.settings.spaceReserve;
    t.settings.availableSpace = [&](const QString&) { return std::optional<qint64>(needed - 1); };
    EXPECT_EQ(failureOf([&] { t.run(); }), Failure::Case::diskFull);
    EXPECT_TRUE(t.server.requests().isEmpty());
    t.settings.availableSpace = [&](const QString&) { return std::optional<qint64>(needed); };
    t.run();
    EXPECT_TRUE(QwenModelDownload::isInstalled(t.installFolder(), t.model.files));
}

TEST(QwenModelDownload, CancellingEndsTheInstallAndReleasesEverything)
{
    Install t;
    std::stop_source stop;
    t.server.setHandler([&](const Request& r) {
        if (r.header("Range") == "bytes=131072-196607")
            stop.request_stop();
        return serveModelFile(t.model, r);
    });
    EXPECT_THROW(t.run(stop.get_token()), CancellationError);
    EXPECT_EQ(leftovers(t.storage), QStringList{".storage.lock"});
    EXPECT_NO_THROW(QwenStorageLock(t.storage, true));
}

TEST(QwenModelDownload, TheStorageLockKeepsInstallsRemovalsAndUsesApart)
{
    Install t;
    QDir().mkpath(t.storage);
    {
        // Another install (or removal) holds the lock.
        const QwenStorageLock other(t.storage, true);
        EXPECT_EQ(failureOf([&] { t.run(); }), Failure::Case::storageBusy);
        EXPECT_EQ(failureOf([&] { QwenStorageLock(t.storage, false); }), Failure::Case::storageBusy);
    }
    t.run();
    {
        // A helper uses the files: removal waits for nobody and fails.
        const QwenStorageLock use(t.storage, false);
        EXPECT_NO_THROW(QwenStorageLock(t.storage, false));
        EXPECT_EQ(failureOf([&] { QwenModelDownload::remove(t.storage, t.settings); }), Failure::Case::storageBusy);
        EXPECT_TRUE(QwenModelDownload::isInstalled(t.installFolder(), t.model.files));
    }
    QwenModelDownload::remove(t.storage, t.settings);
    EXPECT_EQ(leftovers(t.storage), QStringList{".storage.lock"});
    QTemporaryDir none;
    EXPECT_EQ(failureOf([&] { QwenStorageLock(none.filePath("missing"), false); }), Failure::Case::noFolder);
}

TEST(QwenModelDownload, ClearingRemovesOnlyAbandonedTemporaryFolders)
{
    QTemporaryDir dir;
    const QString storage = dir.path();
    const QString abandoned = ".download-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir(storage).mkpath(abandoned + "/sub");
    QDir(storage).mkpath(".download-not-a-uuid");
    QDir(storage).mkpath("target");
    const QString linked = ".download-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(QFile::link(storage + "/target", storage + "/" + linked));
    QwenModelDownload::clearAbandonedDownloads(storage);
    QStringList expected{".download-not-a-uuid", linked, "target"};
    expected.sort();
    EXPECT_EQ(leftovers(storage).join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST(QwenModelDownload, AFileOfAnotherSizeInPlaceIsReplacedByTheNewInstall)
{
    Install t;
    QDir().mkpath(t.installFolder());
    writeBytes(t.installFolder() + "/README.md", "oud");
    t.run();
    EXPECT_TRUE(QwenModelDownload::isInstalled(t.installFolder(), t.model.files));
    EXPECT_EQ(leftovers(t.storage), (QStringList{".storage.lock", "rev"}));
}
