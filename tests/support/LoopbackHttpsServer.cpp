/*
 * Serves scripted replies over TLS, or plain HTTP when asked, from a thread of its own. The
 * constructor makes a CA and a server certificate, starts the thread and waits until the listener
 * is up. The thread then gives each accepted socket a ServerConnection, which reads one request,
 * gets its reply through Impl::answer and pumps it out as the socket drains. The handler, the
 * request log and the sequence number are shared with the calling threads under one mutex, and
 * stop() tears down the objects on the server thread before that thread ends.
 */
#include "tests/support/LoopbackHttpsServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace zv::test {

namespace {

// ---- certificates -------------------------------------------------------------------------------

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

[[noreturn]] void certificateFailure(const char* what) { throw std::runtime_error(std::string("test CA: ") + what); }

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value)
{
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext || !X509_add_ext(cert, ext, -1))
        certificateFailure("extension");
    // X509_add_ext stores a copy, so this one still has to be freed.
    X509_EXTENSION_free(ext);
}

// Makes and signs a certificate. Null issuer and issuerKey mean self-signed, which is how the CA
// is made. The public key and names are set before the extensions, because some extension values
// are computed from them.
Cert makeCertificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const char* commonName, bool authority)
{
    Cert cert(X509_new());
    if (!cert)
        certificateFailure("X509_new");
    // The field counts from zero: 2 means X.509 version 3, the version that carries extensions.
    X509_set_version(cert.get(), 2);
    quint64 serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // The shift keeps the serial below 2^63, so it fits in eight bytes with its sign bit clear.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
    // Valid from an hour before now until 86400 seconds, one day, after it; the hour leaves room
    // for small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zervikon tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Has to equal the CA's subject exactly, since chains are built by matching these names.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Gives the extension code the certificates to read: "hash" takes the subject's key,
    // "keyid:always" the issuer's key identifier. A self-signed certificate is its own issuer
    // here.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    if (authority) {
        addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they connect to with this list. The IP entry is needed for
        // url(), because a numeric address is not matched against DNS entries.
        addExtension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
        // Copied from the CA's subject key identifier, so the CA must be complete before a server
        // certificate is made.
        addExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    }
    // Last, because the signature covers everything set above; a field changed afterwards would
    // break it.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        certificateFailure("X509_sign");
    return cert;
}

// Runs one of OpenSSL's PEM writers against a memory buffer and returns the text. The writer gets
// the BIO and reports failure with zero.
template <class Write> QByteArray pem(Write write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || !write(bio))
        certificateFailure("PEM");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data pointer goes into the BIO's own memory, so the bytes are copied before the BIO is
    // freed.
    QByteArray out(data, n);
    BIO_free(bio);
    return out;
}

struct Certificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
    QByteArray authorityPem;
};

// Every server of the process presents the same key (each with a certificate and CA of its own),
// so a web engine told to accept that one key reaches all of them.
EVP_PKEY* processServerKey()
{
    // A function static is initialised once, even when two threads get here together. It keeps
    // ownership: callers borrow the pointer and must not free it.
    static const Key key = [] {
        Key made(EVP_EC_gen("P-256"));
        if (!made)
            certificateFailure("EC key");
        return made;
    }();
    return key.get();
}

Certificates makeCertificates()
{
    const Key caKey(EVP_EC_gen("P-256"));
    EVP_PKEY* serverKey = processServerKey();
    if (!caKey)
        certificateFailure("EC key");
    // The CA comes first, since the server certificate takes its issuer name, key identifier and
    // signature from it. The CA's private key is dropped on return, so nothing more can be signed
    // with it.
    const Cert ca = makeCertificate(caKey.get(), nullptr, nullptr, "Zervikon test CA", true);
    const Cert server = makeCertificate(serverKey, ca.get(), caKey.get(), "127.0.0.1", false);
    Certificates out;
    out.authorityPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
    out.authority = QSslCertificate(out.authorityPem, QSsl::Pem);
    out.server = QSslCertificate(pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); }), QSsl::Pem);
    out.serverKey = QSslKey(pem([&](BIO* b) {
                                return PEM_write_bio_PrivateKey(b, serverKey, nullptr, nullptr, 0, nullptr, nullptr);
                            }),
                            QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    // Qt reports unreadable PEM by null objects. Checked here, the failure shows when the server
    // is made and not as a puzzling handshake error later.
    if (out.authority.isNull() || out.server.isNull() || out.serverKey.isNull())
        certificateFailure("Qt could not read the certificates");
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

constexpr qint64 pieceSize = qint64(1) << 20;
// The most that may wait unsent before pump() stops adding. The check comes before a piece is
// written, so the queue can reach this plus nearly one piece, about 5 MiB, however long the body
// is.
constexpr qint64 writeAhead = qint64(4) << 20;

} // namespace

// ---- the server ---------------------------------------------------------------------------------

struct LoopbackHttpsServer::Impl {
    Certificates certificates;
    // Holds the CA file and removes it on destruction, so the path from caCertificateFile() lasts
    // as long as the server.
    QTemporaryDir folder;
    QString caFile;
    QThread thread;
    QObject* anchor = nullptr;    // lives on `thread`: the parent of the server and its connections
    QTcpServer* server = nullptr;
    bool plain = false;
    quint16 port = 0;
    // Guards handler, requests and sequence. The port and certificates need no lock, being written
    // before the constructor returns and left alone afterwards.
    mutable std::mutex mutex;
    Handler handler;
    QList<Request> requests;
    int sequence = 0;

    // Numbers and logs the request, then asks the handler, or answers 404 when none is set. The
    // log entry is there before the handler runs.
    Reply answer(Request& request)
    {
        Handler h;
        {
            const std::lock_guard lock(mutex);
            request.sequence = sequence++;
            requests.append(request);
            // Copied so that it can run without the lock: a handler may then call requests() or
            // setHandler() without blocking itself, and a slow one does not hold up the test's
            // thread.
            h = handler;
        }
        return h ? h(request) : Reply::withStatus(404);
    }
};

namespace {

// One accepted connection: reads one request, sends its reply and closes.
class ServerConnection : public QObject {
public:
    // Runs on the server thread and takes over the socket as its child, so deleting the connection
    // deletes the socket too.
    ServerConnection(QTcpSocket* socket, LoopbackHttpsServer::Impl& server)
        : socket_(socket), tls_(qobject_cast<QSslSocket*>(socket)), server_(server)
    {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readRequest(); });
        // Under TLS the bytes reach the network in encrypted form, so the encrypted signal is the
        // one that tells of room in the queue.
        if (tls_)
            connect(tls_, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        else
            connect(socket_, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            // While the socket is still connected, the disconnected signal will do the cleaning
            // up. Both may ask for deletion, since a repeated deleteLater does no harm.
            if (socket_->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        // Bytes may have come in before readyRead was connected, and no new signal would announce
        // them.
        readRequest();
    }

private:
    // Called again for each arrival of bytes, and acts once the head and the announced body are
    // complete. After that further bytes are ignored, which keeps a connection to one request.
    void readRequest()
    {
        if (answered_)
            return;
        buffer_ += socket_->readAll();
        const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // The head is parsed once; without the flag, each further piece of a long body would
        // append the headers again.
        if (!parsed_) {
            const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
            // value() gives an empty string where a part is missing, so a malformed request line
            // leaves method or target empty and the handler still gets the request.
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            request_.method = start.value(0);
            request_.target = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request_.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // A missing or unreadable length counts as 0, and the request is then complete at its
            // blank line.
            bodyLength_ = request_.header("Content-Length").value_or("0").toLongLong();
            parsed_ = true;
        }
        // The 4 is the blank line's "\r\n\r\n". With it found at 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (buffer_.size() - (headEnd + 4) < bodyLength_)
            return;
        request_.body = buffer_.mid(headEnd + 4, bodyLength_);
        answered_ = true;
        reply_ = server_.answer(request_);
        // With this object as its context, the timer does nothing if the client leaves and the
        // connection is deleted during the delay.
        if (reply_.delay.count() > 0)
            QTimer::singleShot(reply_.delay, this, [this] { sendHead(); });
        else
            sendHead();
    }

    void sendHead()
    {
        if (reply_.dropWithoutReply) {
            socket_->disconnectFromHost();
            return;
        }
        socket_->write("HTTP/1.1 " + QByteArray::number(reply_.status) + ' ' + reasonPhrase(reply_.status) + "\r\n");
        // Streamed header bytes go between the status line and the ordinary headers; pump() calls
        // sendRestOfHead() when they run out, which for an endless stream does not happen.
        if (reply_.headerStream) {
            streamingHead_ = true;
            pump();
            return;
        }
        sendRestOfHead();
    }

    void sendRestOfHead()
    {
        QByteArray head;
        bool hasLength = false;
        for (const auto& [name, value] : reply_.headers) {
            // A length or transfer encoding that the reply sets itself is left as it is, so no
            // second, conflicting length is added.
            hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
                        name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
            head += name + ": " + value + "\r\n";
        }
        // An explicit contentLength wins over the real size, which lets a reply announce more or
        // less than it sends.
        if (!hasLength)
            head += "Content-Length: " + QByteArray::number(reply_.contentLength.value_or(reply_.bodyLength())) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket_->write(head);
        limit_ = reply_.bodyLength();
        // Cuts what is sent, not what was announced: a body of 1000 bytes with dropAfter 300
        // promises 1000 and closes after 300.
        if (reply_.dropAfter)
            limit_ = std::min(limit_, *reply_.dropAfter);
        sending_ = true;
        pump();
    }

    // Under TLS, written data waits first as plain bytes and then as encrypted ones; leaving out
    // either would let the queue outgrow writeAhead.
    qint64 queued() const { return socket_->bytesToWrite() + (tls_ ? tls_->encryptedBytesToWrite() : 0); }

    // Sends as much as the state allows and returns. It is entered again when bytes leave the
    // socket or the trickle timer fires, and headSent_ and sent_ say where to go on.
    void pump()
    {
        if (streamingHead_) {
            const qint64 total = reply_.headerStreamLength;
            // A negative total means an endless stream: the loop then stops just for a full queue,
            // and the next drain signal resumes it.
            while ((total < 0 || headSent_ < total) && queued() < writeAhead) {
                const qint64 n = total < 0 ? pieceSize : std::min(pieceSize, total - headSent_);
                socket_->write(reply_.headerStream(headSent_, n));
                headSent_ += n;
            }
            if (total < 0 || headSent_ < total)
                return;
            streamingHead_ = false;
            sendRestOfHead();
            return;
        }
        if (!sending_)
            return;
        if (reply_.trickleInterval.count() > 0) {
            // Drain signals that come in between two pieces end here, so the timer alone sets the
            // pace. The close also waits for a tick: 5 bytes by 2 go out as 2, 2 and 1, and the
            // fourth tick's turn closes.
            if (trickleWaiting_ || sent_ >= limit_) {
                if (sent_ >= limit_ && !trickleWaiting_) {
                    sending_ = false;
                    socket_->disconnectFromHost();
                }
                return;
            }
            const qint64 n = std::min(reply_.trickleBytes, limit_ - sent_);
            socket_->write(reply_.source ? reply_.source(sent_, n) : reply_.body.mid(sent_, n));
            sent_ += n;
            trickleWaiting_ = true;
            QTimer::singleShot(reply_.trickleInterval, this, [this] {
                trickleWaiting_ = false;
                pump();
            });
            return;
        }
        while (sent_ < limit_ && queued() < writeAhead) {
            const qint64 n = std::min(pieceSize, limit_ - sent_);
            // The source is asked for one piece at a time, so a very large streamed body is not
            // held in memory whole.
            const QByteArray piece = reply_.source ? reply_.source(sent_, n) : reply_.body.mid(sent_, n);
            socket_->write(piece);
            sent_ += n;
        }
        if (sent_ >= limit_) {
            // Cleared first, so drain signals from the last queued bytes do not get back in here.
            // Disconnecting still lets those bytes go out.
            sending_ = false;
            socket_->disconnectFromHost();
        }
    }

    QTcpSocket* socket_;
    QSslSocket* tls_;
    // A plain reference is enough because stop() deletes the connections before Impl goes.
    LoopbackHttpsServer::Impl& server_;
    QByteArray buffer_;
    LoopbackHttpsServer::Request request_;
    LoopbackHttpsServer::Reply reply_;
    qint64 bodyLength_ = 0;
    // Body bytes to send before closing; may be less than the length announced in the head.
    qint64 limit_ = 0;
    qint64 sent_ = 0;
    qint64 headSent_ = 0;
    bool parsed_ = false;
    bool answered_ = false;
    bool sending_ = false;
    bool streamingHead_ = false;
    bool trickleWaiting_ = false;
};

} // namespace

// Names compare without regard to case, as HTTP requires. Of repeated headers the first one
// counts.
std::optional<QByteArray> LoopbackHttpsServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Without the query and with percent escapes decoded: "/a%20b?x=1" gives "/a b".
QString LoopbackHttpsServer::Request::path() const
{
    return QUrl::fromEncoded(target, QUrl::TolerantMode).path(QUrl::FullyDecoded);
}

// Both ends are inclusive: "bytes=0-499" gives 0 and 499, which is 500 bytes. Open-ended ranges
// such as "bytes=500-", suffixes such as "bytes=-500" and lists of ranges give nothing, and
// rangedStream() then sends the whole.
std::optional<std::pair<qint64, qint64>> LoopbackHttpsServer::Request::range() const
{
    const std::optional<QByteArray> value = header("Range");
    if (!value || !value->startsWith("bytes="))
        return std::nullopt;
    const QList<QByteArray> parts = value->mid(6).split('-');
    bool firstOk = false, lastOk = false;
    const qint64 first = parts.value(0).toLongLong(&firstOk);
    const qint64 last = parts.value(1).toLongLong(&lastOk);
    if (parts.size() != 2 || !firstOk || !lastOk || last < first)
        return std::nullopt;
    return std::pair(first, last);
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::ok(QByteArray body, QByteArray contentType)
{
    Reply r;
    r.body = std::move(body);
    r.headers.append({"Content-Type", std::move(contentType)});
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::withStatus(int status, QByteArray body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::redirect(const QByteArray& location, int status)
{
    Reply r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// The source is called with offsets into the whole, on the server thread and piece by piece, so
// what it captures must outlive the connection.
LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::rangedStream(
    const Request& request, qint64 size, std::function<QByteArray(qint64 offset, qint64 length)> source)
{
    Reply r;
    const std::optional<std::pair<qint64, qint64>> range = request.range();
    qint64 first = 0;
    qint64 length = size;
    if (range) {
        // Starts past the end. For an empty whole this holds for any range, while a request
        // without a range gets an empty 200.
        if (range->first >= size)
            return withStatus(416);
        first = range->first;
        // An end past the data is cut back: 900-1999 of 1000 bytes becomes 900-999, so the length
        // is 100 and the reply says "bytes 900-999/1000".
        const qint64 last = std::min(range->second, size - 1);
        length = last - first + 1;
        r.status = 206;
        r.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                               QByteArray::number(size)});
    }
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/octet-stream"));
    r.streamedLength = length;
    // The connection counts from the start of the reply; adding first turns that into a position
    // in the whole.
    r.source = [first, source = std::move(source)](qint64 offset, qint64 n) { return source(first + offset, n); };
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::ranged(const Request& request, const QByteArray& whole)
{
    Reply r = rangedStream(request, whole.size(), [whole](qint64 offset, qint64 n) { return whole.mid(offset, n); });
    // The 416 reply has no source and passes through unchanged. Otherwise the range is copied into
    // body and the source cleared, because pump() prefers a source over the body.
    if (r.source) {
        r.body = r.source(0, r.streamedLength);
        r.source = {};
        r.streamedLength = -1;
    }
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::dropAfterBytes(Reply reply, qint64 bytes)
{
    reply.dropAfter = bytes;
    return reply;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::dropped()
{
    Reply r;
    r.dropWithoutReply = true;
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::endlessHeaders()
{
    Reply r = ok("never");
    // Negative means endless, so the status line goes out but the head is not finished and the
    // body is not sent.
    r.headerStreamLength = -1;
    r.headerStream = [](qint64 offset, qint64 length) {
        QByteArray lines;
        lines.reserve(length + 64);
        // Lines of exactly 32 bytes let the offset tell the line number. Pieces start at multiples
        // of 1 MiB, which 32 divides, so lines run on across pieces without a seam.
        for (qint64 n = offset / 32; lines.size() < length; ++n)
            lines += "X-Filler-" + QByteArray::number(n).rightJustified(8, '0') + ": abcdefghijk\r\n"; // 32 bytes
        return lines.left(length);
    };
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::hugeHeader(qint64 bytes)
{
    Reply r = ok("after the header");
    const QByteArray name = "X-Huge: ";
    // Name, value and line end: 10 value bytes make 8 + 10 + 2 = 20, with "\r" at 18 and "\n" at
    // 19.
    r.headerStreamLength = name.size() + bytes + 2;
    r.headerStream = [name, bytes](qint64 offset, qint64 length) {
        QByteArray piece(length, 'h');
        // Each byte depends on its absolute position alone, so the header comes out the same
        // however it is cut into pieces.
        for (qint64 i = 0; i < length; ++i) {
            const qint64 at = offset + i;
            if (at < name.size())
                piece[i] = name[at];
            else if (at == name.size() + bytes)
                piece[i] = '\r';
            else if (at == name.size() + bytes + 1)
                piece[i] = '\n';
        }
        return piece;
    };
    return r;
}

LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::manyHeaders(int lines)
{
    Reply r = ok("after the headers");
    for (int i = 0; i < lines; ++i)
        r.headers.append({"X-Line-" + QByteArray::number(i), "x"});
    return r;
}

// Sends the body in pieces with a pause after each. bytesPerPiece must be above zero, or sent_
// would not advance.
LoopbackHttpsServer::Reply LoopbackHttpsServer::Reply::trickle(QByteArray body, std::chrono::milliseconds interval,
                                                               qint64 bytesPerPiece)
{
    Reply r = ok(std::move(body));
    r.trickleInterval = interval;
    r.trickleBytes = bytesPerPiece;
    return r;
}

LoopbackHttpsServer::Reply& LoopbackHttpsServer::Reply::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

LoopbackHttpsServer::LoopbackHttpsServer() : LoopbackHttpsServer(Options{}) {}

LoopbackHttpsServer::LoopbackHttpsServer(Options options) : d(std::make_unique<Impl>())
{
    d->plain = options.plainHttp;
    // Certificates and CA file come before the thread starts, so a failure here throws with no
    // thread to stop.
    d->certificates = makeCertificates();
    d->caFile = d->folder.filePath(QStringLiteral("test-ca.pem"));
    QFile ca(d->caFile);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(d->certificates.authorityPem) != d->certificates.authorityPem.size())
        throw std::runtime_error("test CA: cannot write the CA file");
    ca.close();

    d->thread.setObjectName(QStringLiteral("loopback-https"));
    d->thread.start();
    QSemaphore ready;
    QString error;
    Impl* impl = d.get();
    auto* anchor = new QObject;
    // Moved before anything is created under it: a QObject child must live in its parent's thread,
    // so the server is made inside the call below.
    anchor->moveToThread(&d->thread);
    const quint16 preferredPort = options.preferredPort;
    // Queued to the server thread, as the anchor lives there. Capturing ready and error by
    // reference works because the constructor waits on the semaphore until the call has released
    // it.
    QMetaObject::invokeMethod(anchor, [impl, anchor, preferredPort, &ready, &error] {
        impl->anchor = anchor;
        if (impl->plain) {
            impl->server = new QTcpServer(anchor);
        } else {
            auto* server = new QSslServer(anchor);
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificateChain({impl->certificates.server, impl->certificates.authority});
            tls.setPrivateKey(impl->certificates.serverKey);
            // The server asks for no client certificate; checking this server is the client's
            // part, see clientConfiguration().
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls.setProtocol(QSsl::TlsV1_2OrLater);
            server->setSslConfiguration(tls);
            impl->server = server;
        }
        // This signal comes when a socket is in the queue, under TLS after the handshake.
        // newConnection can come earlier, when there is nothing to take yet.
        QObject::connect(impl->server, &QTcpServer::pendingConnectionAvailable, impl->server, [impl] {
            while (QTcpSocket* socket = impl->server->nextPendingConnection())
                (new ServerConnection(socket, *impl))->setParent(impl->anchor);
        });
        // A preferred port that is taken falls back to a free one, so callers must read port() and
        // not assume their wish was granted.
        const bool listening = (preferredPort != 0 && impl->server->listen(QHostAddress::LocalHost, preferredPort))
                               || impl->server->listen(QHostAddress::LocalHost, 0);
        if (!listening)
            error = impl->server->errorString();
        impl->port = impl->server->serverPort();
        // Released after port and error are written, which makes both visible to the waiting
        // constructor.
        ready.release();
    });
    ready.acquire();
    if (!error.isEmpty()) {
        // A constructor that throws gets no destructor call, and destroying a QThread that still
        // runs ends the program.
        stop();
        throw std::runtime_error("loopback server: " + error.toStdString());
    }
}

// The server, its connections and their sockets go on their own thread.
void LoopbackHttpsServer::stop()
{
    // The exchange makes a second call skip the deletion. The blocking call needs the event loop,
    // so it comes before quit(); made from the server thread itself it would deadlock, so a
    // handler must not destroy the server.
    if (QObject* anchor = std::exchange(d->anchor, nullptr))
        QMetaObject::invokeMethod(anchor, [anchor] { delete anchor; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

LoopbackHttpsServer::~LoopbackHttpsServer() { stop(); }

// Takes effect from the next request; one being answered keeps the handler it copied.
void LoopbackHttpsServer::setHandler(Handler handler)
{
    const std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

// Keys are decoded paths with a leading slash. The map is moved into the handler, so a change of
// files takes a new call.
void LoopbackHttpsServer::serveFiles(QMap<QString, QByteArray> files)
{
    setHandler([files = std::move(files)](const Request& request) {
        const auto it = files.constFind(request.path());
        return it == files.cend() ? Reply::withStatus(404) : Reply::ranged(request, *it);
    });
}

// The base64 SHA-256 of the DER-encoded public key, the form Chromium's switch takes. It fits
// every server of this process, since they share the key, but not those of another process, which
// makes its own.
QByteArray LoopbackHttpsServer::webEngineTrustFlag()
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(processServerKey(), &der);
    if (length <= 0)
        certificateFailure("public key");
    const QByteArray spki(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return "--ignore-certificate-errors-spki-list=" + QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toBase64();
}

// Each rule sets the port as well as the address, so a URL with a host's default port reaches the
// server. Rules for several hosts are joined by commas inside one quoted value.
QByteArray LoopbackHttpsServer::webEngineHostMap(const QStringList& hosts, quint16 port)
{
    QStringList rules;
    for (const QString& host : hosts)
        rules << QStringLiteral("MAP %1 127.0.0.1:%2").arg(host).arg(port);
    // The web engine's own parser keeps a quoted value together.
    return "--host-resolver-rules=\"" + rules.join(u',').toLatin1() + '"';
}

// Binds to port 0, reads back which port the system chose and closes again; 0 means failure. The
// port is not reserved after that, so another process can take it before it is used.
quint16 LoopbackHttpsServer::freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

quint16 LoopbackHttpsServer::port() const { return d->port; }

QUrl LoopbackHttpsServer::url(const QString& path) const
{
    QUrl u;
    u.setScheme(d->plain ? QStringLiteral("http") : QStringLiteral("https"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(d->port);
    // The path needs a leading slash, as a URL with a host is invalid otherwise. It is taken as
    // decoded text, so a "?" in it belongs to the path and starts no query.
    u.setPath(path);
    return u;
}

QSslConfiguration LoopbackHttpsServer::clientConfiguration() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's CAs with this server's own, so a client set up this way refuses
    // another instance, whose CA differs.
    tls.setCaCertificates({d->certificates.authority});
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

QByteArray LoopbackHttpsServer::caCertificatePem() const { return d->certificates.authorityPem; }
QString LoopbackHttpsServer::caCertificateFile() const { return d->caFile; }

// A snapshot: requests that come in later do not change the returned list.
QList<LoopbackHttpsServer::Request> LoopbackHttpsServer::requests() const
{
    const std::lock_guard lock(d->mutex);
    return d->requests;
}

// The sequence number keeps counting, so requests after a clear do not start again at 0.
void LoopbackHttpsServer::clearRequests()
{
    const std::lock_guard lock(d->mutex);
    d->requests.clear();
}

} // namespace zv::test
