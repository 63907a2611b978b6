/*
 * Runs several claims on one folder and checks which launch becomes the running instance, which
 * hands its files over and which gives up. The first instance lives on the test's thread and
 * answers through its event loop, so later launches and raw socket clients run on threads of their
 * own while the test keeps that loop turning. A claim's outcome may be read only after its thread
 * has reported that it is done. The lock decides who is primary; the socket carries the requests.
 */
#include "Platform/Instance/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zv;
using namespace std::chrono_literals;
namespace LM = zv::LaunchMessage;

namespace SingleInstanceTest {

// A later launch's claim on a thread of its own, while the test's event loop serves the instance.
struct LaterLaunch {
    // `hold`: the claim's instance lives on until release() (else it goes with the thread).
    LaterLaunch(const QString& folder, QStringList files, std::chrono::milliseconds patience = 5s, bool hold = false)
        : released(!hold)
    {
        // The instance is created, used and destroyed on this thread, so a lock it holds is given
        // up when the function ends.
        thread.reset(QThread::create([this, folder, files, patience] {
            SingleInstance instance(folder);
            claim = instance.claim(files, patience);
            // Set after the claim is stored, so that whoever sees it true can read the claim.
            done = true;
            while (!released)
                QThread::msleep(5);
        }));
        thread->start();
    }
    ~LaterLaunch()
    {
        // Must come before the wait, since a held thread loops until it sees this flag.
        released = true;
        thread->wait();
    }
    // Waits while processing events; a plain blocking wait would keep the instance on the test's
    // thread from answering.
    bool finish(int ms = 5000) { return QTest::qWaitFor([this] { return done.load(); }, ms); }
    std::unique_ptr<QThread> thread;
    SingleInstance::Claim claim;
    std::atomic<bool> done = false;
    std::atomic<bool> released;
};

// Each test gets a temporary directory of its own, so locks and sockets do not carry over from one
// test to the next.
class Instances : public ::testing::Test {
protected:
    // Only names the folder; tests that need it to exist beforehand create it themselves.
    QString folder() const { return run.filePath("zervikon"); }
    // Raw bytes to the socket and the reply (up to its newline or the end of the connection).
    QByteArray exchange(const QString& socketPath, const QByteArray& bytes, int ms = 2000)
    {
        QByteArray reply;
        std::atomic<bool> done = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            if (socket.waitForConnected(ms)) {
                socket.write(bytes);
                socket.waitForBytesWritten(ms);
                // A reply may arrive in pieces. The loop ends at the newline, or when the
                // connection closes or nothing arrives in time.
                while (!reply.endsWith('\n') && socket.waitForReadyRead(ms))
                    reply += socket.readAll();
            }
            done = true;
        }));
        thread->start();
        QTest::qWaitFor([&] { return done.load(); }, ms * 3);
        // The thread writes to local variables of this function, so it must have ended before they
        // go.
        thread->wait();
        return reply;
    }
    QTemporaryDir run;
};

} // namespace SingleInstanceTest

using namespace SingleInstanceTest;

TEST_F(Instances, TheFirstClaimRunsAndLaterLaunchesHandTheirFilesOver)
{
    SingleInstance first(folder());
    EXPECT_EQ(first.claim({"/a.zervik"}).outcome, SingleInstance::Outcome::primary);
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(QFileInfo(folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const QStringList& f) { received << f; });

    for (const QStringList& files : QList<QStringList>{{"/toetsen/4b.zervik", "/toetsen/één.zervik"}, {}}) {
        LaterLaunch later(folder(), files);
        ASSERT_TRUE(later.finish());
        EXPECT_EQ(later.claim.outcome, SingleInstance::Outcome::handedOver) << later.claim.error.toStdString();
    }
    // Lets signals that are still pending arrive before the lists are compared.
    QTest::qWait(10);
    // A launch without files is reported too, as an empty list.
    EXPECT_EQ(received, (QList<QStringList>{{"/toetsen/4b.zervik", "/toetsen/één.zervik"}, {}}));

    // Once the instance stops listening, a later launch waits for the lock; it is kept meanwhile.
    first.stopListening();
    EXPECT_FALSE(QFile::exists(first.socketPath()));
    // The lock is still held but no socket answers, so the claim can neither run nor hand over and
    // fails after 300 ms.
    LaterLaunch waiting(folder(), {}, 300ms);
    ASSERT_TRUE(waiting.finish());
    EXPECT_EQ(waiting.claim.outcome, SingleInstance::Outcome::failed);
    EXPECT_FALSE(waiting.claim.error.isEmpty());

    // Released, the lock goes before the instance does: the next launch runs at once.
    first.release();
    EXPECT_FALSE(first.isPrimary());
    LaterLaunch next(folder(), {}, 300ms);
    ASSERT_TRUE(next.finish());
    EXPECT_EQ(next.claim.outcome, SingleInstance::Outcome::primary);
}

TEST_F(Instances, ABusyInstanceIsWaitedForUntilItHasGone)
{
    auto first = std::make_unique<SingleInstance>(folder());
    ASSERT_EQ(first->claim({}).outcome, SingleInstance::Outcome::primary);
    ASSERT_TRUE(first->listen());
    first->acceptsRequests = [] { return false; }; // quitting
    int received = 0;
    QObject::connect(first.get(), &SingleInstance::requestReceived, [&] { ++received; });
    EXPECT_EQ(exchange(first->socketPath(), *LM::encodeRequest({})), "busy\n");

    LaterLaunch later(folder(), {"/a.zervik"});
    // Far shorter than the default patience of 5 s, so the later launch must still be waiting
    // here.
    QTest::qWait(200);
    EXPECT_FALSE(later.done);
    // Destroying the instance frees the lock. The waiting launch then becomes primary itself, and
    // its file never reaches the old instance.
    first.reset();
    ASSERT_TRUE(later.finish());
    EXPECT_EQ(later.claim.outcome, SingleInstance::Outcome::primary);
    EXPECT_EQ(received, 0);
}

TEST_F(Instances, AStaleSocketOfACrashedInstanceIsTakenOver)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Makes no claim; it only tells where the socket belongs.
    SingleInstance probe(folder());
    // A socket file no process listens on, as a killed instance leaves it, and its old lock file.
    const QByteArray path = QFile::encodeName(probe.socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    // Binding creates the socket file, and closing the descriptor leaves it behind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The file exists but no one holds a lock on it, so its mere presence must not stop the claim.
    QFile lock(folder() + "/instance.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    ASSERT_TRUE(QFileInfo(probe.socketPath()).exists());

    SingleInstance next(folder());
    ASSERT_EQ(next.claim({"/a.zervik"}, 2s).outcome, SingleInstance::Outcome::primary);
    QString error;
    ASSERT_TRUE(next.listen(&error)) << error.toStdString();
    QStringList received;
    QObject::connect(&next, &SingleInstance::requestReceived, [&](const QStringList& f) { received = f; });
    // Shows that the new socket can be reached at the path where the dead one lay.
    LaterLaunch later(folder(), {"/b.zervik"});
    ASSERT_TRUE(later.finish());
    EXPECT_EQ(later.claim.outcome, SingleInstance::Outcome::handedOver);
    QTest::qWait(10);
    EXPECT_EQ(received, QStringList{"/b.zervik"});
}

TEST_F(Instances, ClaimsAtTheSameMomentMakeOneInstance)
{
    // No instance listens here: exactly one claim takes the lock, the others give up.
    std::vector<std::unique_ptr<LaterLaunch>> launches;
    // Holding matters: a winner that ended at once would free the lock, and another launch could
    // win it within its 300 ms, making two primaries.
    for (int i = 0; i < 4; ++i)
        launches.push_back(std::make_unique<LaterLaunch>(folder(), QStringList{}, 300ms, true));
    int primaries = 0;
    for (auto& launch : launches) {
        ASSERT_TRUE(launch->finish());
        primaries += launch->claim.outcome == SingleInstance::Outcome::primary;
    }
    EXPECT_EQ(primaries, 1);
    // Each destructor releases its launch and waits for the thread, so the lock is free once this
    // returns.
    launches.clear();
    // The lock went with its holder.
    SingleInstance next(folder());
    EXPECT_EQ(next.claim({}, 100ms).outcome, SingleInstance::Outcome::primary);
}

TEST_F(Instances, BadRequestsAreAnsweredAndCutOffWithoutHarm)
{
    SingleInstance first(folder());
    ASSERT_EQ(first.claim({}).outcome, SingleInstance::Outcome::primary);
    ASSERT_TRUE(first.listen());
    // Well below the 1000 ms the client waits further down, so it is the instance that ends the
    // unfinished request.
    first.setRequestTimeout(150ms);
    int received = 0;
    QObject::connect(&first, &SingleInstance::requestReceived, [&] { ++received; });

    EXPECT_EQ(exchange(first.socketPath(), "GET / HTTP/1.1\r\n\r\n"), "error\n");
    EXPECT_EQ(exchange(first.socketPath(), QByteArray("ZVL1\xff\xff\xff\xff", 8)), "error\n");
    QByteArray relative = *LM::encodeRequest({"/a"});
    // Overwrites the first byte after the header, the slash of "/a", which makes the path
    // relative.
    relative[LM::headerBytes] = 'a';
    EXPECT_EQ(exchange(first.socketPath(), relative), "error\n");
    // Half a request that never ends is cut off (the connection ends without a reply).
    EXPECT_EQ(exchange(first.socketPath(), QByteArray("ZVL1\0\0\0\x10/a", 10), 1000), "");
    EXPECT_EQ(received, 0);

    // After four bad requests the same instance still answers a good one, and only that one is
    // counted.
    EXPECT_EQ(exchange(first.socketPath(), *LM::encodeRequest({"/a"})), "ok\n");
    QTest::qWait(10);
    EXPECT_EQ(received, 1);
}

TEST_F(Instances, TheFolderIsClosedToOthersOrNotUsed)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Sets the mode explicitly, as the one mkpath gives depends on the umask. The claim has to
    // narrow 0755 to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    SingleInstance opened(folder());
    EXPECT_EQ(opened.claim({}).outcome, SingleInstance::Outcome::primary);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link in place of the folder could lead anywhere: no lock is taken through it.
    const QString linked = run.filePath("link");
    ASSERT_TRUE(QFile::link(folder(), linked));
    // The link leads to a folder that was just accepted under its own path, so it is the link
    // itself that is refused.
    SingleInstance throughLink(linked);
    const auto claim = throughLink.claim({});
    EXPECT_EQ(claim.outcome, SingleInstance::Outcome::standalone);
    EXPECT_FALSE(claim.error.isEmpty());
    EXPECT_EQ(SingleInstance(QString()).claim({}).outcome, SingleInstance::Outcome::standalone);
}
