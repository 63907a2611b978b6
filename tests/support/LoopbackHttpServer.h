#pragma once
// A small plain-HTTP server on 127.0.0.1 (a free port) for tests: each path answers with a
// scripted status, type and body, or drops the connection, or never answers; every other path
// answers 404. One request per connection.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace zv::test {

class LoopbackHttpServer final : public QTcpServer {
public:
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        // Close the connection without an answer.
        bool drop = false;
        // Keep the connection open without an answer.
        bool hang = false;
    };

    LoopbackHttpServer();
    // "http://127.0.0.1:PORT"
    QUrl origin() const;
    int port() const { return int(serverPort()); }

    void serve(const QString& path, Response response) { routes_.insert(path, std::move(response)); }
    // The paths asked for, in order.
    const QStringList& requests() const { return requests_; }
    int count(const QString& path) const { return int(requests_.count(path)); }

private:
    void answer(QTcpSocket* socket);

    QHash<QString, Response> routes_;
    QStringList requests_;
};

} // namespace zv::test
