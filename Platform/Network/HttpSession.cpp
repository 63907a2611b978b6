#include "Platform/Network/HttpSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace zv::net {

std::optional<QByteArray> HttpAnswer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

namespace {

// A jar that never hands out or keeps a cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};

// Errors of the connection itself (1 to 99) and of a proxy (101 to 199): no complete answer came.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// One request on the session's thread, from sending to its future's end.
class Exchange {
public:
    Exchange(QNetworkReply* reply, qint64 cap, std::shared_ptr<QPromise<HttpAnswer>> promise, const bool& closing)
        : reply_(reply), cap_(cap), promise_(std::move(promise)), closing_(closing)
    {
    }

    void headersArrived()
    {
        if (cap_ < 0 || done_)
            return;
        bool ok = false;
        const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > cap_)
            stopTooLarge();
    }

    void bodyArrived()
    {
        if (done_)
            return;
        readAvailable();
        if (cap_ >= 0 && body_.size() > cap_)
            stopTooLarge();
    }

    void finished(bool timedOut)
    {
        if (done_)
            return;
        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (closing_ && !timedOut) {
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("The session was closed."));
            return;
        }
        // Qt's idle time-out aborts the reply, as the session's total time-out does.
        if (timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            fail(QNetworkReply::TimeoutError, QStringLiteral("The exchange took too long."));
            return;
        }
        if (isTransportError(error) || (error != QNetworkReply::NoError && !status.isValid())) {
            fail(error, reply_->errorString());
            return;
        }
        readAvailable();
        if (cap_ >= 0 && body_.size() > cap_) {
            stopTooLarge();
            return;
        }
        deliver(false);
    }

private:
    void readAvailable()
    {
        // Never more than the cap plus the one byte that shows it was passed.
        const qint64 room = cap_ < 0 ? reply_->bytesAvailable() : cap_ + 1 - body_.size();
        if (room > 0)
            body_ += reply_->read(room);
    }

    void stopTooLarge()
    {
        deliver(true);
        reply_->abort();
    }

    HttpAnswer answer(bool tooLarge) const
    {
        HttpAnswer a;
        a.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.url = reply_->url();
        a.headers = reply_->rawHeaderPairs();
        a.body = body_;
        a.bodyTooLarge = tooLarge;
        return a;
    }

    void deliver(bool tooLarge)
    {
        done_ = true;
        promise_->addResult(answer(tooLarge));
        promise_->finish();
    }

    void fail(QNetworkReply::NetworkError code, const QString& text)
    {
        done_ = true;
        promise_->setException(std::make_exception_ptr(TransferError(int(code), text)));
        promise_->finish();
    }

    QNetworkReply* reply_;
    qint64 cap_;
    std::shared_ptr<QPromise<HttpAnswer>> promise_;
    const bool& closing_;
    QByteArray body_;
    bool done_ = false;
};

// A request body that can be read only once. Qt sends a request again on its own when the
// connection closes before the answer; for a body that would repeat what the server may already
// have done (an assessment, a sign-in), so with this body such a resend fails instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : bytes_(std::move(bytes)) { QIODevice::open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return bytes_.size() - offset_ + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maximum) override
    {
        const qint64 n = std::min<qint64>(maximum, bytes_.size() - offset_);
        if (n <= 0)
            return -1;
        std::memcpy(data, bytes_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 offset_ = 0;
};

} // namespace

struct HttpSession::Impl {
    Options options;
    QThread thread;
    QObject* home = nullptr;                  // lives on `thread`
    QNetworkAccessManager* manager = nullptr; // made and used on `thread`
    bool closing = false;                     // set on `thread` as the session ends

    QNetworkAccessManager* makeManager()
    {
        auto* m = new QNetworkAccessManager(home);
        m->setCookieJar(new NoCookieJar(m));
        m->setCache(nullptr);
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m->setStrictTransportSecurityEnabled(false);
        if (options.directConnection)
            m->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return m;
    }

    QNetworkAccessManager& network()
    {
        if (!manager)
            manager = makeManager();
        return *manager;
    }

    void start(const HttpRequest& request, const std::shared_ptr<QPromise<HttpAnswer>>& promise)
    {
        QNetworkRequest r(request.url);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        r.setTransferTimeout(int(std::min(request.timeout, options.idleTimeout).count()));
        if (options.tls)
            r.setSslConfiguration(*options.tls);
        for (const auto& [name, value] : request.headers)
            r.setRawHeader(name, value);

        // Without a body no device is handed over, so Qt adds no body headers of its own. A body
        // goes out once, on a connection of its own: a kept-alive connection the server has
        // already closed would otherwise fail the request instead of Qt's resend on it.
        QNetworkReply* reply = nullptr;
        if (request.body.isEmpty()) {
            reply = network().sendCustomRequest(r, request.method, static_cast<QIODevice*>(nullptr));
        } else {
            r.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
            r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            QNetworkAccessManager* own = makeManager();
            auto* body = new OneShotBody(request.body);
            reply = own->sendCustomRequest(r, request.method, body);
            body->setParent(reply);
            QObject::connect(reply, &QObject::destroyed, own, &QObject::deleteLater);
        }
        if (request.maximumBodyBytes >= 0)
            reply->setReadBufferSize(std::max<qint64>(request.maximumBodyBytes + 1, 16 * 1024));

        auto exchange = std::make_shared<Exchange>(reply, request.maximumBodyBytes, promise, closing);
        auto* total = new QTimer(reply);
        total->setSingleShot(true);
        auto timedOut = std::make_shared<bool>(false);
        QObject::connect(total, &QTimer::timeout, reply, [reply, timedOut] {
            *timedOut = true;
            reply->abort();
        });
        total->start(options.totalTimeout);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange] { exchange->headersArrived(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] { exchange->bodyArrived(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply, timedOut] {
            exchange->finished(*timedOut);
            reply->deleteLater();
        });
    }
};

HttpSession::HttpSession(Options options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->thread.setObjectName(QStringLiteral("http-session"));
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    d->thread.start();
}

HttpSession::~HttpSession()
{
    Impl* impl = d.release();
    const auto close = [impl] {
        // Aborting ends each open exchange's future with a TransferError.
        impl->closing = true;
        for (QNetworkReply* reply : impl->home->findChildren<QNetworkReply*>())
            reply->abort();
        delete impl->home;
        impl->home = nullptr;
        impl->manager = nullptr;
    };
    if (QThread::currentThread() == &impl->thread) {
        // The last owner let go in one of the session's own continuations: the thread cannot wait
        // for itself, so the application's thread ends it.
        close();
        impl->thread.quit();
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [impl] {
                impl->thread.wait();
                delete impl;
            }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(impl->home, close, Qt::BlockingQueuedConnection);
    impl->thread.quit();
    impl->thread.wait();
    delete impl;
}

QFuture<HttpAnswer> HttpSession::send(HttpRequest request)
{
    auto promise = std::make_shared<QPromise<HttpAnswer>>();
    promise->start();
    QFuture<HttpAnswer> future = promise->future();
    Impl* impl = d.get();
    QMetaObject::invokeMethod(impl->home, [impl, request = std::move(request), promise] { impl->start(request, promise); },
                              Qt::QueuedConnection);
    return future;
}

const HttpSession::Options& HttpSession::options() const { return d->options; }

} // namespace zv::net
