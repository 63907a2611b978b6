/*
 * Runs a private cupsd in a temporary folder and points this process and its child programs at it
 * through CUPS_SERVER. The constructor checks the requirements, writes the configuration, starts
 * the service and adds a queue that prints to /dev/null; if a step fails it leaves a reason and
 * returns without marking the server as running. Queue changes go through the CUPS command-line
 * tools, while job queries read the spool files directly and so work even when the service is
 * stalled or ended. The destructor ends the service and then resets the variable.
 */
#include "tests/support/CupsServer.h"

#include "Platform/Print/PrintJob.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace zv::test {

namespace {

bool writeServerFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString cupsProgram(const QString& name)
{
    // The sbin folders are often not on an ordinary PATH, so they are searched second. An empty
    // result means the program is not installed.
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

} // namespace

CupsServer::CupsServer(const QString& queue, const QByteArray& config) : queue_(queue)
{
    if (!folder_.isValid()) {
        reason_ = "no temporary folder";
        return;
    }
    if (::geteuid() != 0) {
        reason_ = "cupsd needs root";
        return;
    }
    for (const QString& name : {QStringLiteral("cupsd"), QStringLiteral("lpadmin"), QStringLiteral("cupsreject")})
        if (cupsProgram(name).isEmpty()) {
            reason_ = name + " is not installed (cups-daemon, cups-client)";
            return;
        }
    const QString root = folder_.path();
    QDir dir(root);
    for (const char* sub : {"spool", "tmp", "cache", "state", "log"})
        dir.mkdir(sub);
    // PreserveJobFiles keeps documents after their jobs finish, so document() can still read them,
    // and FileDevice permits the file:/dev/null queues. The caller's extra lines go in before the
    // access rules.
    const QByteArray r = QFile::encodeName(root);
    // The service drops to this user for its spool; the folders above stay root's.
    const bool conf =
        writeServerFile(root + "/cupsd.conf", "Listen " + r + "/cups.sock\n"
                                        "LogLevel warn\nDirtyCleanInterval 0\nBrowsing No\nWebInterface No\nPreserveJobFiles Yes\n"
                                        "DefaultAuthType None\n" + config + (config.isEmpty() ? "" : "\n") +
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n") &&
        writeServerFile(root + "/cups-files.conf", "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nTempDir " + r +
                                                 "/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\n"
                                                 "ErrorLog " + r + "/log/error_log\nAccessLog " + r + "/log/access_log\n"
                                                 "PageLog " + r + "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n"
                                                 "User nobody\nGroup nogroup\nSystemGroup root\n");
    if (!conf) {
        reason_ = "cannot write the service's configuration";
        return;
    }
    // A temporary folder is open to its owner only; the service's unprivileged user must be able
    // to pass through it to reach the spool.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    // The owner must match the User and Group lines of the configuration, or the service's helpers
    // could not write here.
    for (const char* sub : {"spool", "tmp"})
        run("chown", {"nobody:nogroup", root + "/" + sub});

    // Both are kept because an unset and an empty variable give the same empty value.
    hadServer_ = qEnvironmentVariableIsSet("CUPS_SERVER");
    previousServer_ = qgetenv("CUPS_SERVER");
    // Set before the service and the tools start, since child processes inherit it, and before the
    // address is reread on the next line.
    qputenv("CUPS_SERVER", r + "/cups.sock");
    print::rereadServerAddress(); // the UI thread's, which Qt's printer list uses
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f the service stays in the foreground, so daemon_ is the service itself and its
    // process ID can be used by stall() and resume().
    daemon_.start(cupsProgram("cupsd"), {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    if (!daemon_.waitForStarted(5000)) {
        reason_ = "cupsd does not start: " + daemon_.errorString();
        return;
    }
    // Waits up to 100 times 50 ms, about 5 seconds, for the socket, and gives up early if the
    // process has already exited.
    for (int i = 0; i < 100 && !QFile::exists(root + "/cups.sock"); ++i) {
        if (daemon_.state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    // A socket file alone does not prove that the service answers; adding the queue does. The -E
    // after the queue name enables it and lets it accept jobs.
    if (!QFile::exists(root + "/cups.sock") ||
        !run(cupsProgram("lpadmin"), {"-p", queue_, "-v", "file:/dev/null", "-E"})) {
        QFile log(root + "/log/error_log");
        // Adds what the service printed and the last 400 bytes of its error log, because the
        // folder is gone once the test ends.
        reason_ = "cupsd did not come up: " + QString::fromLocal8Bit(daemon_.readAll()) +
                  (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(400)) : QString());
        return;
    }
    running_ = true;
}

CupsServer::~CupsServer()
{
    if (stalled_)
        resume();
    // The service ends while the variable still points at it; only then is the address reset and
    // reread.
    end();
    if (hadServer_)
        qputenv("CUPS_SERVER", previousServer_);
    else
        qunsetenv("CUPS_SERVER");
    print::rereadServerAddress();
}

// May be called by a test and again by the destructor: a second call finds nothing running and no
// socket to remove.
void CupsServer::end()
{
    // A stopped process does not act on SIGTERM until it continues, so without this the wait would
    // run its full 5 seconds and end in a kill.
    if (stalled_)
        resume();
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(2000);
        }
    }
    // A killed service leaves its socket file behind, so it is removed here in either case.
    QFile::remove(folder_.path() + "/cups.sock");
}

bool CupsServer::stall()
{
    // SIGSTOP freezes the service but leaves its socket, so clients meet a server that does not
    // answer rather than one that is gone. The ID is checked first because kill with 0 would
    // signal the test's own process group.
    stalled_ = daemon_.processId() > 0 && ::kill(pid_t(daemon_.processId()), SIGSTOP) == 0;
    return stalled_;
}

bool CupsServer::resume()
{
    const bool resumed = daemon_.processId() > 0 && ::kill(pid_t(daemon_.processId()), SIGCONT) == 0;
    // The stalled mark is dropped only if the signal went out, so a failed attempt can be
    // repeated.
    stalled_ = stalled_ && !resumed;
    return resumed;
}

bool CupsServer::addQueue(const QString& name)
{
    // Same options as the constructor's queue: enabled, accepting, and its output discarded.
    return run(cupsProgram("lpadmin"), {"-p", name, "-v", "file:/dev/null", "-E"});
}

bool CupsServer::removeQueue(const QString& name) { return run(cupsProgram("lpadmin"), {"-x", name}); }

bool CupsServer::run(const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(name, arguments);
    // A program that is missing, crashes, exits with another code or takes over 10 seconds gives
    // false. An empty name from cupsProgram fails to start and ends up here as well.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool CupsServer::setAccepting(bool accepting)
{
    // Refuses new jobs at submission, unlike setEnabled(), which lets jobs in and holds them in
    // the queue.
    return run(cupsProgram(accepting ? "cupsaccept" : "cupsreject"), {queue_});
}

bool CupsServer::setEnabled(bool enabled) { return run(cupsProgram(enabled ? "cupsenable" : "cupsdisable"), {queue_}); }

QList<int> CupsServer::jobs() const
{
    // The service rewrites a job's control file as "cNNNNN.N", moves the old one to "cNNNNN.O" and
    // the new one in place: for a moment only the old one stands under its own name.
    QList<int> numbers;
    // "c00012" and "c00012.O" both give 12, and "c00012.N" is skipped. During a rewrite two names
    // of one job can be listed together, hence the check for duplicates.
    for (const QString& name : QDir(folder_.path() + "/spool").entryList({"c*"}, QDir::Files, QDir::Name))
        if (const int n = name.mid(1, 5).toInt(); n > 0 && (name.size() == 6 || name.endsWith(".O")) && !numbers.contains(n))
            numbers << n;
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QByteArray CupsServer::document(int job) const
{
    // Job 12 has its first document in "d00012-001". A missing file and an empty document both
    // give an empty result.
    QFile file(folder_.path() + QStringLiteral("/spool/d%1-001").arg(job, 5, 10, QLatin1Char('0')));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int CupsServer::integerAttribute(int job, const QByteArray& name) const
{
    // The job's control file holds its attributes in IPP's encoding: tag 0x21 (integer), the name's
    // length (two bytes), the name, the value's length (4) and the value, big-endian.
    const QByteArray bytes = controlFile(job);
    // For "copies" the key is 21 00 06, the name, then 00 04. Including the tag and both lengths
    // prevents a match inside a longer name such as "copies-supported".
    QByteArray key(1, char(0x21));
    key += char(name.size() >> 8);
    key += char(name.size() & 0xff);
    key += name;
    // The length is given explicitly because the zero byte would otherwise end the string.
    key += QByteArray("\x00\x04", 2);
    const qsizetype at = bytes.indexOf(key);
    // Returns -1 if the attribute is absent, the job has no control file, or the file stops before
    // the four value bytes.
    if (at < 0 || at + key.size() + 4 > bytes.size())
        return -1;
    return qFromBigEndian<qint32>(bytes.constData() + at + key.size());
}

QByteArray CupsServer::controlFile(int job) const
{
    const QString name = folder_.path() + QStringLiteral("/spool/c%1").arg(job, 5, 10, QLatin1Char('0'));
    // A file that cannot be opened leaves bytes as they were, so the next attempt starts clean.
    const auto read = [](const QString& path, QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && (bytes = file.readAll(), true);
    };
    // Between the two moves of a rewrite (see jobs()) the new content is whole in ".N"; once the
    // second move is done, it is back under the name.
    QByteArray bytes;
    // Tries the plain name, then ".N" if an ".O" shows a rewrite in progress, then the plain name
    // again in case the rewrite finished in between. Without an ".O" the job is taken as absent
    // and the result is empty.
    if (!read(name, bytes) && QFile::exists(name + ".O") && !read(name + ".N", bytes))
        read(name, bytes);
    return bytes;
}

int CupsServer::jobState(int job) const
{
    // An enum (tag 0x23) is stored as an integer is.
    const QByteArray bytes = controlFile(job);
    QByteArray key(1, char(0x23));
    // The length covers two length bytes, nine of name and two more of length, 13 in all, as the
    // text contains zero bytes.
    key += QByteArray("\x00\x09job-state\x00\x04", 2 + 9 + 2);
    const qsizetype at = bytes.indexOf(key);
    if (at < 0 || at + key.size() + 4 > bytes.size())
        return -1;
    // The number is IPP's own job state, for example 3 for pending and 9 for completed.
    return qFromBigEndian<qint32>(bytes.constData() + at + key.size());
}

bool CupsServer::hasAttribute(int job, const QByteArray& name) const
{
    // The key leaves out the tag, so an attribute of any type is found, and its value is not
    // looked at. A job without a control file has no attributes.
    QByteArray key(1, char(name.size() >> 8));
    key += char(name.size() & 0xff);
    key += name;
    return controlFile(job).contains(key);
}

} // namespace zv::test
