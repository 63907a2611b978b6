/*
 * Answers each connection from a table of scripted responses, on the event loop of the thread that
 * owns the server. The state of a connection, its bytes so far and whether it was answered, sits
 * in properties on its socket, so it goes away with the socket.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace zv::test {

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which origin() and port() then report.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackHttpServer::origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

void LoopbackHttpServer::answer(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    // A request may arrive in pieces, so the bytes are collected until the blank line that ends
    // the head.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    // Set before replying, so that later bytes on this connection cause no second answer or log
    // entry.
    socket->setProperty("answered", true);
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    // The target is matched as sent, with any query: "/a?x=1" is another key than "/a".
    const QString path = line.size() >= 2 ? QString::fromLatin1(line[1]) : QString();
    requests_.append(path);
    Response response;
    if (const auto it = routes_.constFind(path); it != routes_.cend())
        response = *it;
    else
        response = Response{404, "text/html; charset=utf-8", "<html><body>Niet gevonden</body></html>"};
    if (response.hang)
        return;
    if (response.drop) {
        // Closes at once, without a status line; the request is already in the log.
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + response.body);
    // Queued bytes are still written before the socket closes.
    socket->disconnectFromHost();
}

} // namespace zv::test
