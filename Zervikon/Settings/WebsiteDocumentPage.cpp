#include "Zervikon/Settings/WebsiteDocumentPage.h"

#include "Platform/Network/HttpSession.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFuture>
#include <QLocale>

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

} // namespace

WebsiteDocumentPage::WebsiteDocumentPage(WebsiteDocument document, WebsiteDocumentSurface& surface)
    : WebsiteDocumentPage(document, surface, Options{})
{
}

WebsiteDocumentPage::WebsiteDocumentPage(WebsiteDocument document, WebsiteDocumentSurface& surface, Options options)
    : policy_(document, options.origin, options.bundleRoot), surface_(surface), options_(std::move(options))
{
    isEnglish_ = options_.isEnglish.value_or(WebsiteDocuments::prefersEnglish(QLocale::system().uiLanguages()));
    // The session follows no redirect (a 3xx answer fails the checks) and keeps no cookies, cache
    // or credentials; its head and body bounds and the deadline end every fetch.
    net::HttpSession::Options session;
    session.idleTimeout = std::chrono::milliseconds(options_.timeoutMilliseconds);
    session.totalTimeout = std::chrono::milliseconds(options_.timeoutMilliseconds);
    network_ = std::make_shared<net::HttpSession>(session);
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
    if (activeFetch_ != 0) {
        activeFetch_ = 0;
        fetchStop_.request_stop();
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
    fetchStop_ = std::stop_source();
    net::HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "text/html, text/plain;q=0.9"}};
    request.timeout = std::chrono::milliseconds(options_.timeoutMilliseconds);
    request.maximumBodyBytes = options_.maximumBytes;
    request.stop = fetchStop_.get_token();
    const quint64 fetch = activeFetch_ = ++fetches_;
    // The continuation holds the session, so the last fetch to end lets it go, not the page.
    network_->send(std::move(request))
        .then(this, [this, fetch, session = network_](QFuture<net::HttpAnswer> done) {
            if (fetch != activeFetch_)
                return;
            try {
                const net::HttpAnswer answer = done.result();
                fetchFinished(&answer);
            } catch (...) {
                fetchFinished(nullptr);
            }
        });
}

void WebsiteDocumentPage::fetchFinished(const net::HttpAnswer* answer)
{
    activeFetch_ = 0;
    // A failed exchange (connection, deadline, a head out of bounds), an oversized body or an
    // answer the checks refuse: no page.
    const QString contentType =
        answer ? QString::fromLatin1(answer->header("Content-Type").value_or(QByteArray())) : QString();
    if (!answer || answer->bodyTooLarge || answer->body.size() > options_.maximumBytes ||
        !policy_.acceptsResponse(answer->url, answer->status, mimeTypeOf(contentType))) {
        onlineAttemptFailed();
        return;
    }
    const quint64 id = surface_.showContent(answer->body, contentType, answer->url);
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
