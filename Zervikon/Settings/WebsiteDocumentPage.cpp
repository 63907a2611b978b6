#include "Zervikon/Settings/WebsiteDocumentPage.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zv {

namespace {

std::function<void(const QUrl&)>& externalOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

void openExternally(const QUrl& url)
{
    if (externalOpener())
        externalOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

// Whether an offline copy exists: a resource ("qrc:") or a local file.
bool localCopyExists(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qrc"))
        return QFileInfo(QLatin1Char(':') + url.path()).isFile();
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}

// "text/html; charset=utf-8" -> "text/html".
QString mimeTypeOf(const QString& contentType)
{
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

const char* tooLargeProperty = "zvTooLarge";

} // namespace

WebsiteDocumentPage::WebsiteDocumentPage(WebsiteDocument document, WebsiteDocumentSurface& surface)
    : WebsiteDocumentPage(document, surface, Options{})
{
}

WebsiteDocumentPage::WebsiteDocumentPage(WebsiteDocument document, WebsiteDocumentSurface& surface, Options options)
    : policy_(document, options.origin, options.bundleRoot), surface_(surface), options_(std::move(options)),
      network_(std::make_unique<QNetworkAccessManager>())
{
    isEnglish_ = options_.isEnglish.value_or(WebsiteDocuments::prefersEnglish(QLocale::system().uiLanguages()));
    // Redirects count as failures; requests carry no cookies, cache or stored credentials.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        if (QNetworkReply* reply = activeFetch_)
            reply->abort();
    });
}

WebsiteDocumentPage::~WebsiteDocumentPage() { forgetActive(); }

void WebsiteDocumentPage::setExternalOpenerForTesting(std::function<void(const QUrl&)> opener)
{
    externalOpener() = std::move(opener);
}

void WebsiteDocumentPage::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void WebsiteDocumentPage::forgetActive()
{
    activeNavigation_ = 0;
    if (deadline_)
        deadline_->stop();
    if (QNetworkReply* reply = activeFetch_) {
        activeFetch_ = nullptr;
        reply->abort();
        reply->deleteLater();
    }
}

void WebsiteDocumentPage::load()
{
    cancelLoad();
    isOffline_ = false;
    setState(State::loading);
    // The site is never asked before the rules are in place.
    if (!hasContentRules_) {
        if (!surface_.installContentRules(WebsiteDocuments::contentRules(policy_.origin(), policy_.bundleRoot()))) {
            loadBundledPage();
            return;
        }
        hasContentRules_ = true;
    }
    fetch(policy_.remoteURL(isEnglish_));
}

void WebsiteDocumentPage::cancelLoad()
{
    forgetActive();
    surface_.stopLoading();
}

void WebsiteDocumentPage::fetch(const QUrl& url)
{
    forgetActive();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "text/html, text/plain;q=0.9");
    QNetworkReply* reply = network_->get(request);
    activeFetch_ = reply;
    const qint64 limit = options_.maximumBytes;
    const auto checkSize = [reply, limit] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > limit || (declared.isValid() && declared.toLongLong() > limit)) {
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { fetchFinished(reply); });
    deadline_->start(options_.timeoutMilliseconds);
}

void WebsiteDocumentPage::fetchFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != activeFetch_)
        return;
    activeFetch_ = nullptr;
    deadline_->stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // An error status, a dropped connection, the deadline or an oversized body: no page.
    const bool complete = reply->error() == QNetworkReply::NoError && !reply->property(tooLargeProperty).toBool();
    const QByteArray body = complete ? reply->readAll() : QByteArray();
    if (!complete || body.size() > options_.maximumBytes ||
        !policy_.acceptsResponse(reply->url(), status, mimeTypeOf(contentType))) {
        onlineAttemptFailed();
        return;
    }
    const quint64 id = surface_.showContent(body, contentType, reply->url());
    if (id == 0) {
        onlineAttemptFailed();
        return;
    }
    activeNavigation_ = id;
}

void WebsiteDocumentPage::onlineAttemptFailed()
{
    forgetActive();
    if (isOffline_)
        setState(State::unavailable);
    else
        loadBundledPage();
}

void WebsiteDocumentPage::loadBundledPage()
{
    const std::optional<QUrl> file = policy_.bundledURL(isEnglish_);
    if (isOffline_ || !file) {
        forgetActive();
        setState(State::unavailable);
        return;
    }
    forgetActive();
    surface_.stopLoading();
    isOffline_ = true;
    setState(State::loading);
    if (localCopyExists(*file)) {
        if (const quint64 id = surface_.loadLocal(*file)) {
            activeNavigation_ = id;
            return;
        }
    }
    setState(State::unavailable);
}

void WebsiteDocumentPage::navigationStarted(quint64 id)
{
    forgetActive();
    activeNavigation_ = id;
}

void WebsiteDocumentPage::navigationFinished(quint64 id)
{
    if (id == 0 || id != activeNavigation_)
        return;
    activeNavigation_ = 0;
    setState(State::ready);
}

void WebsiteDocumentPage::navigationFailed(quint64 id)
{
    if (id == 0 || id != activeNavigation_)
        return;
    activeNavigation_ = 0;
    onlineAttemptFailed();
}

void WebsiteDocumentPage::contentProcessTerminated() { onlineAttemptFailed(); }

WebsiteDocumentPage::Decision WebsiteDocumentPage::decideNavigation(const QUrl& url, bool isMainFrame, bool isLinkActivation)
{
    if (isMainFrame && policy_.permits(url, isOffline_)) {
        isEnglish_ = policy_.englishAfterNavigation(url, isEnglish_);
        const QUrl shown = surface_.shownURL();
        // An anchor within the page shown: the view scrolls there itself.
        if (url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == shown.adjusted(QUrl::RemoveFragment))
            return Decision::allow;
        // Online, every page goes through the checks of a fetch; offline copies load as they are.
        if (!isOffline_) {
            fetch(url);
            return Decision::cancel;
        }
        return Decision::allow;
    }
    if (isLinkActivation && WebsiteDocuments::opensExternally(url))
        openExternally(url);
    return Decision::cancel;
}

} // namespace zv
