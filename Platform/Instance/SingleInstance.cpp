/*
 * Decides whether this process becomes the primary or passes its files to the process that is.
 * claim() loops between trying the file lock and sending a request over the local socket, until
 * one of them settles the matter or time runs out. A primary then calls listen(); from there
 * accept(), readFrom() and answer() run off socket signals, and a complete request ends in
 * requestReceived. received_ holds just the connections that have no answer yet, and leaving it is
 * what exempts a socket from the timeout and from stopListening().
 */
#include "Platform/Instance/SingleInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv {

namespace {

using namespace std::chrono_literals;
using LaunchMessage::Reply;

// The socket's peer runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A descriptor of -1 (not connected) or a failed query counts as a foreign peer.
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

// Clamped at 0 because Qt's waitFor functions take a negative time as "wait without limit".
int remainingMs(const QDeadlineTimer& deadline) { return int(std::max<qint64>(0, deadline.remainingTime())); }

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock. In the other order a new primary could already have made
    // its own socket at this path, and closing the server here would remove that one.
    stopListening();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::runtimeFolder(const QString& name)
{
    // Without a runtime location the result is empty, which prepareFolder() refuses, so claim()
    // ends as standalone.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + name;
}

QString SingleInstance::socketPath() const { return folder_ + QStringLiteral("/instance.socket"); }

bool SingleInstance::prepareFolder(QString& error) const
{
    if (folder_.isEmpty() || !folder_.startsWith(QLatin1Char('/'))) {
        error = QStringLiteral("Er is geen map voor de gebruiker om in te draaien.");
        return false;
    }
    const QByteArray path = QFile::encodeName(folder_);
    // An existing entry is no error yet: the checks below decide whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("De map %1 kan niet worden gemaakt.").arg(folder_);
        return false;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = QStringLiteral("De map %1 is niet van deze gebruiker.").arg(folder_);
        return false;
    }
    // Mode 0755 gives 0755 & 077 = 055, so it is narrowed to 0700; 0700 gives 0 and is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        error = QStringLiteral("De map %1 is voor anderen toegankelijk.").arg(folder_);
        return false;
    }
    return true;
}

bool SingleInstance::tryLock()
{
    // flock belongs to the open file, so opening and locking it a second time would conflict with
    // our own lock.
    if (lockFd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(folder_ + QStringLiteral("/instance.lock"));
    // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise hold
    // the lock after this process ends. The file's existence means nothing; the lock on it does.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

SingleInstance::Claim SingleInstance::claim(const QStringList& files, std::chrono::milliseconds patience)
{
    QString error;
    if (!prepareFolder(error))
        return {Outcome::standalone, error};
    const QByteArray socket = QFile::encodeName(socketPath());
    // The path needs room for its closing zero byte: with the 108 bytes of Linux, 107 pass and 108
    // are refused.
    if (socket.size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return {Outcome::standalone, QStringLiteral("Het pad %1 is te lang voor een socket.").arg(socketPath())};
    const auto request = LaunchMessage::encodeRequest(files);
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (tryLock())
            return {Outcome::primary, {}};
        // A list that cannot be encoded matters only here: a process that gets the lock sends
        // nothing.
        if (!request)
            return {Outcome::failed, QStringLiteral("Te veel of ongeldige bestanden om door te geven.")};
        // The instance may be starting (no socket yet), quitting (busy, or gone with its lock
        // still held) or have crashed (a stale socket): each is tried again until the deadline.
        const auto reply = send(socketPath(), *request, std::min<std::chrono::milliseconds>(
                                                            std::chrono::milliseconds(remainingMs(deadline)), 2s));
        if (reply == Reply::accepted)
            return {Outcome::handedOver, {}};
        if (reply == Reply::rejected)
            return {Outcome::failed, QStringLiteral("Het programma dat al draait nam de bestanden niet aan.")};
        // Reached on a busy reply and on no reply alike. Being tested after the attempt, it lets
        // even a patience of zero try the lock and the socket once.
        if (deadline.hasExpired())
            return {Outcome::failed, QStringLiteral("Het programma draait al, maar antwoordt niet.")};
        QThread::msleep(std::min(25, remainingMs(deadline)));
    }
}

std::optional<LaunchMessage::Reply> SingleInstance::send(const QString& socketPath, const QByteArray& request,
                                                          std::chrono::milliseconds timeout)
{
    // One deadline spans connecting, writing and reading, so the steps together stay within the
    // timeout.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // The peer is checked before the request, and so any file name, is written.
    if (!socket.waitForConnected(remainingMs(deadline)) || !peerIsThisUser(socket.socketDescriptor()))
        return std::nullopt;
    socket.write(request);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return std::nullopt;
    QByteArray line;
    // The reply is one line and may arrive in pieces; a full buffer without a newline ends the
    // wait.
    while (!line.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline)))
            return std::nullopt;
        line += socket.read(LaunchMessage::maxReplyBytes - line.size());
        if (line.size() >= LaunchMessage::maxReplyBytes && !line.endsWith('\n'))
            return std::nullopt;
    }
    return LaunchMessage::decodeReply(line);
}

bool SingleInstance::listen(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isPrimary())
        return fail(QStringLiteral("Dit proces heeft het slot niet."));
    if (server_)
        return true;
    // The lock is ours: a socket file left there is of an instance that has gone.
    QLocalServer::removeServer(socketPath());
    // Kept local until it listens, so server_ never holds a server that failed to start.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(maxConnections);
    if (!server->listen(socketPath()))
        return fail(server->errorString());
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    server_ = std::move(server);
    return true;
}

void SingleInstance::stopListening()
{
    // keys() returns a copy, which lets drop() remove entries during the loop.
    for (QLocalSocket* socket : received_.keys())
        drop(socket);
    if (!server_)
        return;
    server_->close();
    server_.reset();
}

void SingleInstance::release()
{
    // Same order as in the destructor: socket first, then lock.
    stopListening();
    if (lockFd_ < 0)
        return;
    ::close(lockFd_);
    // Makes isPrimary() false and keeps the destructor from closing a number that may by then
    // belong to another file.
    lockFd_ = -1;
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

void SingleInstance::accept()
{
    // server_ is tested on every turn because readFrom() can emit requestReceived, and a handler
    // may call stopListening(), which resets it.
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        // A pending socket is the server's child; detached, it outlives server_.reset() and can
        // still finish sending its reply.
        socket->setParent(nullptr);
        if (received_.size() >= maxConnections || !peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        received_.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // A sender that does not finish its request in time is cut off.
        QTimer::singleShot(requestTimeout_, socket, [self = QPointer<SingleInstance>(this), socket] {
            // An answered socket has left received_, so a late timer does not cut off its reply.
            if (self && self->received_.contains(socket))
                self->drop(socket);
        });
        // Bytes that came in before readyRead was connected would otherwise go unnoticed.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    auto it = received_.find(socket);
    if (it == received_.end())
        return;
    // Refers into the hash, so it must not be used once answer() has removed the entry.
    QByteArray& bytes = *it;
    // Never more than one frame's worth plus one byte: enough to tell a frame that runs over.
    const qsizetype room = LaunchMessage::headerBytes + LaunchMessage::maxPayloadBytes + 1 - bytes.size();
    bytes += socket->read(room);
    const LaunchMessage::Decoded decoded = LaunchMessage::decodeRequest(bytes);
    switch (decoded.status) {
    case LaunchMessage::Decoded::Status::incomplete:
        return;
    case LaunchMessage::Decoded::Status::invalid:
        answer(socket, Reply::rejected);
        return;
    case LaunchMessage::Decoded::Status::complete:
        break;
    }
    // Asked only for a complete, valid request, so a malformed one gets "rejected" even while
    // busy.
    if (acceptsRequests && !acceptsRequests()) {
        answer(socket, Reply::busy);
        return;
    }
    // Answered before the signal: a handler that calls release() then finds the socket gone from
    // received_ and leaves the reply alone.
    answer(socket, Reply::accepted);
    Q_EMIT requestReceived(decoded.files);
}

void SingleInstance::answer(QLocalSocket* socket, LaunchMessage::Reply reply)
{
    received_.remove(socket);
    // Cuts the link to drop(), whose abort() would discard a reply still being written. The
    // connection made next has the socket itself as receiver, so it is not affected.
    socket->disconnect(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(LaunchMessage::encodeReply(reply));
    socket->disconnectFromServer(); // after the reply is written
    // If the connection is already closed, no later disconnected signal would delete the socket.
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

void SingleInstance::drop(QLocalSocket* socket)
{
    received_.remove(socket);
    // Must precede abort(), which can emit disconnected and so call drop() again. Deletion is
    // deferred because the call may come from one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace zv
