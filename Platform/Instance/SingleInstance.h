#pragma once
// One running instance per user. The instance holds a lock file (flock) in a folder of its own in
// the user's runtime folder (0700) for as long as it runs, and listens on a local socket there; a
// later launch that cannot take the lock hands its files to the instance over that socket and
// exits. A crashed instance leaves its socket file behind, but its lock goes with the process: the
// next launch takes the lock and replaces the socket. Peers of another user are refused.
#include "Platform/Instance/LaunchMessage.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace zv {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket; it is made (0700) when missing and must belong to
    // this user and be closed to others (group and other permissions are taken away).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder `name` in the user's runtime folder ($XDG_RUNTIME_DIR).
    static QString runtimeFolder(const QString& name);
    QString folder() const { return folder_; }
    QString socketPath() const;

    enum class Outcome {
        primary,    // this process is the instance
        handedOver, // the running instance took the files: this launch is done
        failed,     // an instance runs but took no files (see `error`): this launch ends
        standalone, // no lock can be had here (see `error`): this process runs unguarded
    };
    struct Claim {
        Outcome outcome = Outcome::failed;
        QString error;
    };
    // Takes the lock, or hands `files` (absolute paths) to the instance that holds it; retries
    // while that instance is starting, busy or quitting, for at most `patience`. Blocks.
    Claim claim(const QStringList& files, std::chrono::milliseconds patience = std::chrono::seconds(10));
    bool isPrimary() const { return lockFd_ >= 0; }

    // Listens for later launches (after claim() made this the primary; needs the application
    // object). False, with the reason in `error`, when the socket cannot be made.
    bool listen(QString* error = nullptr);
    // Stops listening (when quitting); later launches wait for the process to end. The lock is
    // kept until the object goes or release().
    void stopListening();
    // Stops listening and gives the lock up, for a process on its way out that hands its last
    // launches to a new run: that run, and any later launch, need not wait for it to end.
    void release();
    bool isListening() const;

    // Whether a request is taken now; a refused request is answered "busy" and retried by its
    // sender. Taken when unset.
    std::function<bool()> acceptsRequests;
    // How long a connection may take to send its request.
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
    static constexpr int maxConnections = 16;

    // Sends one request to the socket at `socketPath` and waits up to `timeout` for the reply;
    // nothing when no instance answered (none listens, the peer is of another user, no reply).
    static std::optional<LaunchMessage::Reply> send(const QString& socketPath, const QByteArray& request,
                                                    std::chrono::milliseconds timeout);

Q_SIGNALS:
    // A later launch's files (none: it asks for the Open panel), already answered "ok".
    void requestReceived(const QStringList& files);

private:
    bool prepareFolder(QString& error) const;
    bool tryLock();
    void accept();
    void readFrom(QLocalSocket* socket);
    void answer(QLocalSocket* socket, LaunchMessage::Reply reply);
    void drop(QLocalSocket* socket);

    QString folder_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    QHash<QLocalSocket*, QByteArray> received_; // the connections still sending, with their bytes
    std::chrono::milliseconds requestTimeout_{std::chrono::seconds(2)};
};

} // namespace zv
