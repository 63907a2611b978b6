/*
 * Runs one HTTP exchange over a blocking socket that is polled in short slices. The calls go in a
 * fixed order: sending connects first, then the head is read, then the body. Bytes from the socket
 * collect in one pending buffer; line reading and body delivery both take from its front, so body
 * bytes that arrive along with the head are not lost. The stall window and the head's byte count
 * live in the exchange and carry over from one call to the next, which makes an object good for a
 * single request.
 */
#include "Platform/Network/HttpWire_p.h"

#include "Platform/Tasks/Cancellation.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>

namespace zv::net::wire {

namespace {

// The socket is polled in slices this long, so a stop is seen within one slice.
constexpr int pollSlice = 100;
// Longest chunk-size or trailer line, line end included.
constexpr qsizetype chunkLineLimit = 1024;
// Most bytes taken from the socket in one read, which limits how much the pending buffer grows at
// a time.
constexpr qint64 readBlock = 1 << 20;

[[noreturn]] void failure(QNetworkReply::NetworkError code, const QString& text) { throw TransferError(int(code), text); }

// Folds socket errors into the coarser network codes: the three TLS errors become one, as do the
// six proxy errors, and whatever is not listed becomes the unknown error.
QNetworkReply::NetworkError codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

[[noreturn]] void malformed(const QString& what) { failure(QNetworkReply::ProtocolFailure, what); }

[[noreturn]] void closedEarly()
{
    failure(QNetworkReply::RemoteHostClosedError, QStringLiteral("De server verbrak de verbinding voor het einde van het antwoord."));
}

} // namespace

std::optional<QByteArray> Head::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

Exchange::Exchange(QUrl url, const Bounds& bounds, std::stop_token stop)
    : url_(std::move(url)), bounds_(bounds), stop_(std::move(stop))
{
}

// The stop is tested before the deadline, so an exchange that is both stopped and late ends as a
// cancellation, not as a time-out.
void Exchange::checkStopAndTime()
{
    throwIfCancelled(stop_);
    if (bounds_.deadline.hasExpired())
        failure(QNetworkReply::TimeoutError, QStringLiteral("De verbinding duurde te lang."));
}

// Bytes that arrived count towards the current window; a window that ends with too few fails.
void Exchange::checkStall(qint64 arrived)
{
    if (bounds_.stallWindow.count() <= 0)
        return;
    // Counted before the window is judged, so bytes that arrive just as it ends still help it
    // pass. With a minimum of 16384, a window that ends with 10000 bytes fails, while one with
    // 20000 starts a new window from zero.
    windowBytes_ += arrived;
    if (!windowEnd_.hasExpired())
        return;
    if (windowBytes_ < bounds_.stallMinimumBytes) {
        const qint64 seconds =
            std::max<qint64>(std::chrono::duration_cast<std::chrono::seconds>(bounds_.stallWindow).count(), 1);
        const QString span = seconds == 1 ? QStringLiteral("1 seconde") : QStringLiteral("%1 seconden").arg(seconds);
        failure(QNetworkReply::TimeoutError, QStringLiteral("De verbinding liep vast: in %1 kwam er te weinig binnen.").arg(span));
    }
    windowEnd_.setRemainingTime(bounds_.stallWindow);
    windowBytes_ = 0;
}

void Exchange::failFromSocket() { failure(codeOf(socket_.error()), socket_.errorString()); }

void Exchange::connect()
{
    const bool secure = url_.scheme() == QLatin1String("https");
    if (!secure && !(bounds_.allowPlainHttp && url_.scheme() == QLatin1String("http")))
        failure(QNetworkReply::ProtocolUnknownError, QStringLiteral("Alleen https-verbindingen zijn toegestaan."));
    if (bounds_.directConnection)
        socket_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    if (secure) {
        socket_.setSslConfiguration(bounds_.tls ? *bounds_.tls : QSslConfiguration::defaultConfiguration());
        // Set after the configuration, which would otherwise replace it; the minimum TLS version
        // therefore holds for a caller's own settings too.
        socket_.setProtocol(QSsl::TlsV1_2OrLater);
        socket_.connectToHostEncrypted(url_.host(), quint16(url_.port(443)));
    } else {
        socket_.connectToHost(url_.host(), quint16(url_.port(80)));
    }
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        checkStopAndTime();
        const bool ready = secure ? socket_.waitForEncrypted(pollSlice) : socket_.waitForConnected(pollSlice);
        if (ready || (secure ? socket_.isEncrypted() : socket_.state() == QAbstractSocket::ConnectedState))
            break;
        if (socket_.state() == QAbstractSocket::UnconnectedState || socket_.error() != QAbstractSocket::SocketTimeoutError)
            failFromSocket();
        if (idle.hasExpired(bounds_.idleTimeout.count()))
            failure(QNetworkReply::TimeoutError, QStringLiteral("De server reageerde niet op tijd."));
    }
    // The first stall window starts once the connection stands, so the time for connecting and the
    // handshake does not count towards it.
    windowEnd_.setRemainingTime(bounds_.stallWindow);
    windowBytes_ = 0;
}

void Exchange::send(const QByteArray& method, const Headers& headers, const QByteArray& body)
{
    connect();
    // The fully encoded form is plain ASCII, so the conversion to Latin-1 loses nothing. An empty
    // path has to become "/", since the request line needs a target.
    QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url_.hasQuery())
        target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    const int defaultPort = url_.scheme() == QLatin1String("https") ? 443 : 80;
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + url_.host(QUrl::FullyEncoded).toLatin1();
    // The port is named only when it differs from the scheme's own: https on 8443 sends "Host:
    // name:8443", on 443 just the name.
    if (url_.port() != -1 && url_.port() != defaultPort)
        head += ':' + QByteArray::number(url_.port());
    head += "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // A POST with an empty body still announces a length of 0, so the server does not have to
    // guess whether a body follows. GET, HEAD and DELETE announce one only when they carry a body.
    if (!body.isEmpty() || (method != "GET" && method != "HEAD" && method != "DELETE"))
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_.write(head);
    if (!body.isEmpty())
        socket_.write(body);
    QElapsedTimer idle;
    idle.start();
    // Both counters matter under TLS: the first covers plain bytes not yet encrypted, the second
    // encrypted bytes not yet handed to the system. Each successful write restarts the idle clock,
    // so a long upload may take longer than the idle time-out as long as it progresses.
    while (socket_.bytesToWrite() > 0 || socket_.encryptedBytesToWrite() > 0) {
        checkStopAndTime();
        if (socket_.waitForBytesWritten(pollSlice)) {
            idle.restart();
            continue;
        }
        // A time-out error here means just that the slice passed without a write; any other error,
        // or a lost connection, ends the exchange.
        if (socket_.state() != QAbstractSocket::ConnectedState || socket_.error() != QAbstractSocket::SocketTimeoutError)
            failFromSocket();
        if (idle.hasExpired(bounds_.idleTimeout.count()))
            failure(QNetworkReply::TimeoutError, QStringLiteral("De server nam het verzoek niet op tijd aan."));
    }
}

// More bytes from the socket into `pending_`; false at the end of the connection.
bool Exchange::fill()
{
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        // Buffered bytes are looked at before the connection's state, so data that arrived just
        // before the server closed is still delivered.
        if (socket_.bytesAvailable() > 0) {
            const qsizetype at = pending_.size();
            const qint64 n = std::min<qint64>(socket_.bytesAvailable(), readBlock);
            pending_.resize(at + n);
            const qint64 got = socket_.read(pending_.data() + at, n);
            // The buffer was grown for the full request; this cuts it back to what was really
            // read. A failed read gives -1 and counts as 0, which restores the old size.
            pending_.resize(at + std::max<qint64>(got, 0));
            if (got > 0) {
                checkStall(got);
                return true;
            }
        }
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return false;
        checkStopAndTime();
        // Called with nothing arrived, so that a window can also end, and fail, while the
        // connection is silent.
        checkStall(0);
        if (socket_.waitForReadyRead(pollSlice))
            continue;
        // Bytes or a close may show up although the wait reported nothing. Going round again lets
        // the top of the loop take the bytes first and only then report the end.
        if (socket_.bytesAvailable() > 0 || socket_.state() != QAbstractSocket::ConnectedState)
            continue;
        if (socket_.error() != QAbstractSocket::SocketTimeoutError)
            failFromSocket();
        if (idle.hasExpired(bounds_.idleTimeout.count()))
            failure(QNetworkReply::TimeoutError, QStringLiteral("De server stuurde niets meer binnen de wachttijd."));
    }
}

// The next line of the reply without its line end; none when it would be longer than `limit`.
std::optional<QByteArray> Exchange::line(qsizetype limit)
{
    qsizetype end = -1;
    qsizetype searched = 0;
    while ((end = pending_.indexOf('\n', searched)) < 0) {
        // The next search starts where this one ended, so a line that arrives in many small pieces
        // is not scanned from its start each time.
        searched = pending_.size();
        if (pending_.size() > limit)
            return std::nullopt;
        if (!fill())
            closedEarly();
    }
    // The limit includes the line end: with 1024, a line of 1022 characters plus CR and LF just
    // fits. This repeats the test in the loop because one read can bring in an overlong line
    // together with its end.
    if (end + 1 > limit)
        return std::nullopt;
    QByteArray text = pending_.left(end);
    pending_.remove(0, end + 1);
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

Head Exchange::readHead()
{
    const QString tooLong = QStringLiteral("Het antwoord van de server heeft te veel of te lange kopregels.");
    // The next line of the head, counted towards its bounds.
    const auto headLine = [&] {
        // Each line may use only what is left of the head's budget. "HTTP/1.1 200 OK" has 15
        // characters and counts as 17 with its line end, so 65519 of the 65536 bytes remain. The
        // count is kept in the exchange, so interim heads use up the same budget.
        const std::optional<QByteArray> text = line(maximumHeadBytes - headBytes_);
        if (!text)
            malformed(tooLong);
        headBytes_ += text->size() + 2;
        return *text;
    };
    for (;;) {
        Head head;
        const QList<QByteArray> parts = headLine().trimmed().split(' ');
        bool ok = false;
        // A missing second part reads as an empty text, which fails to convert and is refused
        // below. The reason phrase after the status is ignored.
        head.status = parts.value(1).toInt(&ok);
        if (!parts.value(0).startsWith("HTTP/1.") || !ok || head.status < 100 || head.status > 999)
            malformed(QStringLiteral("Het antwoord van de server is geen HTTP-antwoord."));
        for (;;) {
            const QByteArray text = headLine();
            if (text.isEmpty())
                break;
            // Tested before the line is added, so 100 header lines are accepted and the next one
            // fails.
            if (head.headers.size() >= maximumHeaderLines)
                malformed(tooLong);
            const qsizetype colon = text.indexOf(':');
            // Refuses both a line without a colon (-1) and one with an empty name (0).
            if (colon <= 0)
                malformed(QStringLiteral("Het antwoord van de server heeft een onleesbare kopregel."));
            head.headers.append({text.left(colon).trimmed(), text.mid(colon + 1).trimmed()});
        }
        // Interim answers ("100 Continue") are followed by the real one.
        if (head.status >= 100 && head.status < 200 && head.status != 101)
            continue;
        // Status 101 also ends up here, as no further head follows it on this protocol; the body
        // reader then delivers nothing for it.
        return head;
    }
}

// The sink gets a pointer into the pending buffer that is valid only during the call, since the
// bytes are removed right after it, also when the sink asks to stop. `n` must not exceed what is
// pending.
bool Exchange::deliver(const std::function<bool(const char*, qsizetype)>& sink, qsizetype n)
{
    const bool more = sink(pending_.constData(), n);
    pending_.remove(0, n);
    return more;
}

void Exchange::readBody(const Head& head, bool noBody, const std::function<bool(const char*, qsizetype)>& sink)
{
    // These replies have no body whatever their headers say; waiting for an announced length would
    // end in a time-out or an early close.
    if (noBody || head.status < 200 || head.status == 204 || head.status == 304)
        return;
    const std::optional<QByteArray> encoding = head.header("Transfer-Encoding");
    const std::optional<QByteArray> length = head.header("Content-Length");
    // Chunked encoding goes before a length when both are present. With neither, the body runs
    // until the connection closes.
    if (encoding && encoding->toLower().contains("chunked")) {
        readChunks(sink);
    } else if (length) {
        bool ok = false;
        const qint64 expected = length->toLongLong(&ok);
        if (!ok || expected < 0)
            malformed(QStringLiteral("Het antwoord van de server heeft een onleesbare lengte."));
        for (qint64 received = 0; received < expected;) {
            if (pending_.isEmpty() && !fill())
                closedEarly();
            // Never hands over more than the announced length. For a length of 10 with 4 bytes
            // pending, 4 are delivered, then at most 6 of what arrives next.
            const qsizetype n = qsizetype(std::min<qint64>(pending_.size(), expected - received));
            received += n;
            if (!deliver(sink, n))
                return;
        }
    } else {
        while (!pending_.isEmpty() || fill())
            if (!deliver(sink, pending_.size()))
                return;
    }
}

void Exchange::readChunks(const std::function<bool(const char*, qsizetype)>& sink)
{
    const QString bad = QStringLiteral("Het antwoord van de server heeft een onleesbaar deel.");
    const auto chunkLine = [&] {
        const std::optional<QByteArray> text = line(chunkLineLimit);
        if (!text)
            malformed(bad);
        return *text;
    };
    for (;;) {
        bool ok = false;
        // The size is hexadecimal and may be followed by extensions, which are dropped: "1a;x=y"
        // means 26 bytes.
        const qint64 size = chunkLine().split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            malformed(bad);
        if (size == 0) {
            // Trailer lines, counted with the head's.
            for (int lines = 0; !chunkLine().isEmpty(); ++lines)
                if (lines >= maximumHeaderLines)
                    malformed(bad);
            return;
        }
        // A chunk may span several reads and is passed on as it arrives, so even a very large one
        // is never held whole.
        for (qint64 left = size; left > 0;) {
            if (pending_.isEmpty() && !fill())
                closedEarly();
            const qsizetype n = qsizetype(std::min<qint64>(pending_.size(), left));
            left -= n;
            if (!deliver(sink, n))
                return;
        }
        // The line end after a chunk's data reads as an empty line; anything else means that the
        // size and the data do not agree.
        if (!chunkLine().isEmpty())
            malformed(bad);
    }
}

} // namespace zv::net::wire
