// The browser session's web views over Qt WebEngine: an off-the-record profile per session, every
// navigation of every frame decided by the session, popups in windows of their own that share the
// session's profile, downloads cancelled, and the profile's data removed on close. The page
// scripts run in the application world, their arguments passed in as JSON literals and their
// replies polled and bounded inside the page. The only source of the school service that includes
// WebEngine headers.
#include "Zervikon/SchoolService/SomtodayBrowserSession.h"

#include "Zervikon/SchoolService/SomtodayFutures_p.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>
#include <unistd.h>

#include <stdexcept>

namespace zv {

namespace {

using namespace somtoday;

// net::ERR_ABORTED: a load that was cancelled (by a refused navigation, a stop or a newer load).
constexpr int abortedLoad = -3;
// How long a script may take before its reply counts as lost.
constexpr int scriptTimeoutMs = 20000;
constexpr int pollIntervalMs = 20;

// A frame request that the configuration does not allow is blocked before it leaves; runs on
// WebEngine's IO thread with a copy of the rules.
class FrameRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    FrameRequestFilter(SomtodayBrowserConfiguration configuration, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), configuration_(std::move(configuration))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const auto type = info.resourceType();
        if ((type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            && !configuration_.allowsNavigation(info.requestUrl()))
            info.block(true);
    }

private:
    const SomtodayBrowserConfiguration configuration_;
};

// A JSON text that is safe inside a script: the characters that could end a script element or a
// line are written as escapes.
QString scriptLiteral(const QJsonDocument& document)
{
    QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    text.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    text.replace(QChar(0x2028), QLatin1String("\\u2028"));
    text.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}

QString scriptLiteral(const QString& text)
{
    return scriptLiteral(QJsonDocument(QJsonArray{text})).mid(1).chopped(1);
}

// Deletes the session's profile once it has been released and the last page that uses it is gone
// (WebEngine wants the pages deleted before their profile).
struct ProfileKeeper {
    QPointer<QWebEngineProfile> profile;
    int pages = 0;
    bool released = false;

    void settle()
    {
        if (released && pages == 0 && profile) {
            profile->deleteLater();
            profile = nullptr;
        }
    }
};

class WebEngineSession;

class SessionPage final : public QWebEnginePage {
public:
    SessionPage(QWebEngineProfile* profile, WebEngineSession& session, bool popup);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    WebEngineSession& session_;
    bool popup_;
};

// A popup's own window; closing it tears its web view down.
class PopupWindow final : public QWidget {
public:
    std::function<void(PopupWindow*)> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (auto closing = std::move(onClose))
            closing(this);
        QWidget::closeEvent(event);
    }
};

class WebEngineSession final : public SomtodayBrowserSession {
public:
    explicit WebEngineSession(const SomtodayBrowserConfiguration& configuration) : SomtodayBrowserSession(configuration)
    {
        // A profile without a storage name is off the record: nothing reaches the disk.
        profile_ = new QWebEngineProfile(this);
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        profile_->setUrlRequestInterceptor(new FrameRequestFilter(configuration, profile_));
        keeper_->profile = profile_;
        connect(profile_, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
            download->cancel();
        });
        view_ = new QWebEngineView;
        QWebEnginePage* page = makePage(false);
        page->setParent(view_);
        view_->setPage(page);
        connect(view_->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                navigationFailed(info.errorCode() == abortedLoad);
        });
    }
    ~WebEngineSession() override
    {
        tearDown();
        releaseProfile();
    }

    QWidget* webView() const override { return view_; }
    bool isLoading() const override { return view_ && loading_; }
    QUrl currentUrl() const override { return view_ ? view_->page()->url() : QUrl(); }

    QFuture<QByteArray> runScript(const QString& body, const QJsonObject& arguments, qsizetype maxReplyBytes) override;

    SessionPage* makePage(bool popup)
    {
        auto* page = new SessionPage(profile_, *this, popup);
        ++keeper_->pages;
        connect(page, &QObject::destroyed, [keeper = keeper_] {
            --keeper->pages;
            keeper->settle();
        });
        QWebEngineSettings* s = page->settings();
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        return page;
    }

    // A page asked for a window: its popup page, shown in a window once its first navigation is
    // allowed; a refused first navigation never shows one.
    QWebEnginePage* createPopup()
    {
        if (!SomtodayNavigation::allowsPopup(configuration(), {}, false, isClosed()))
            return nullptr;
        SessionPage* page = makePage(true);
        auto* view = new QWebEngineView;
        view->setPage(page);
        page->setParent(view);
        pendingPopups_.insert(page, view);
        connect(page, &QWebEnginePage::windowCloseRequested, this, [this, page] { closePopupOf(page); });
        connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                navigationFailed(info.errorCode() == abortedLoad);
        });
        return page;
    }

    // The first decided navigation of a popup page: show its window, or drop it.
    void popupNavigationDecided(QWebEnginePage* page, bool allowed)
    {
        const auto pending = pendingPopups_.find(page);
        if (pending == pendingPopups_.end())
            return;
        QWebEngineView* view = *pending;
        pendingPopups_.erase(pending);
        if (!allowed || isClosed()) {
            view->deleteLater();
            return;
        }
        auto* window = new PopupWindow;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setWindowTitle(QStringLiteral("Aanmelden bij Somtoday"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window->resize(820, 680);
        window->onClose = [this](PopupWindow* w) { popupClosing(w); };
        popups_.insert(window, view);
        if (const QScreen* screen = window->screen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->show();
        window->raise();
        window->activateWindow();
    }

    int popupCount() const { return int(popups_.size()); }

protected:
    void load(const QUrl& url) override
    {
        // Loading from now on, before the engine reports the start.
        loading_ = true;
        QWebEngineHttpRequest request(url);
        request.setHeader("Cache-Control", "no-cache");
        view_->page()->load(request);
        // The page's own time-out: a load still going after 60 s counts as failed.
        QTimer::singleShot(60000, this, [this, view = QPointer<QWebEngineView>(view_)] {
            if (view && loading_ && !isClosed()) {
                view->page()->triggerAction(QWebEnginePage::Stop);
                navigationFailed(false);
            }
        });
    }

    void tearDown() override
    {
        for (auto it = popups_.begin(); it != popups_.end(); ++it) {
            PopupWindow* window = it.key();
            window->onClose = nullptr;
            tearDownView(it.value());
            window->close();
            window->deleteLater();
        }
        popups_.clear();
        for (QWebEngineView* view : std::as_const(pendingPopups_))
            tearDownView(view);
        pendingPopups_.clear();
        if (view_) {
            tearDownView(view_);
            view_ = nullptr;
        }
    }

    QFuture<void> wipe() override
    {
        profile_->clearHttpCache();
        profile_->cookieStore()->deleteAllCookies();
        profile_->clearAllVisitedLinks();
        releaseProfile();
        return QtFuture::makeReadyFuture();
    }

private:
    // The off-the-record profile keeps its storage in memory; it goes with the profile, after the
    // pages that use it (their deletion is already queued).
    void releaseProfile()
    {
        if (!profile_)
            return;
        profile_->setParent(nullptr);
        profile_ = nullptr;
        keeper_->released = true;
        keeper_->settle();
    }

    void closePopupOf(QWebEnginePage* page)
    {
        for (auto it = popups_.begin(); it != popups_.end(); ++it)
            if (it.value()->page() == page) {
                it.key()->close();
                return;
            }
    }

    void popupClosing(PopupWindow* window)
    {
        const auto it = popups_.find(window);
        if (it == popups_.end())
            return;
        QWebEngineView* view = it.value();
        popups_.erase(it);
        tearDownView(view);
        window->deleteLater();
    }

    static void tearDownView(QWebEngineView* view)
    {
        if (!view)
            return;
        view->page()->triggerAction(QWebEnginePage::Stop);
        view->page()->scripts().clear();
        view->page()->disconnect();
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }

    QWebEngineProfile* profile_ = nullptr;
    std::shared_ptr<ProfileKeeper> keeper_ = std::make_shared<ProfileKeeper>();
    QPointer<QWebEngineView> view_;
    QHash<PopupWindow*, QWebEngineView*> popups_;
    QHash<QWebEnginePage*, QWebEngineView*> pendingPopups_;
    bool loading_ = false;
};

SessionPage::SessionPage(QWebEngineProfile* profile, WebEngineSession& session, bool popup)
    : QWebEnginePage(profile), session_(session), popup_(popup)
{
}

bool SessionPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    const bool allowed = session_.decideNavigation(url, false);
    if (popup_ && isMainFrame)
        session_.popupNavigationDecided(this, allowed);
    return allowed;
}

QWebEnginePage* SessionPage::createWindow(WebWindowType) { return session_.createPopup(); }

QFuture<QByteArray> WebEngineSession::runScript(const QString& body, const QJsonObject& arguments, qsizetype maxReplyBytes)
{
    const auto fail = [] { return failed<QByteArray>(std::runtime_error("the script did not run")); };
    if (!view_ || isClosed())
        return fail();
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
    QStringList names;
    QStringList values;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (!identifier.match(it.key()).hasMatch())
            return fail();
        names.append(it.key());
        values.append(QStringLiteral("zvArguments[%1]").arg(scriptLiteral(it.key())));
    }
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString source =
        QStringLiteral("(function () {\n"
                       "const zvArguments = %1;\n"
                       "const zvReplies = (window.zervikonReplies = window.zervikonReplies || {});\n"
                       "const zvToken = %2;\n"
                       "const zvLimit = %3;\n"
                       "zvReplies[zvToken] = { done: false };\n"
                       "(async function (%4) {\n%5\n})(%6).then((reply) => {\n"
                       "  if (reply === null || typeof reply !== 'object') { zvReplies[zvToken] = { done: true, ok: false }; return; }\n"
                       "  let json;\n"
                       "  try { json = JSON.stringify(reply); } catch (e) { zvReplies[zvToken] = { done: true, ok: false }; return; }\n"
                       "  if (typeof json !== 'string' || json.length > zvLimit || new TextEncoder().encode(json).length > zvLimit)\n"
                       "    { zvReplies[zvToken] = { done: true, ok: false }; return; }\n"
                       "  zvReplies[zvToken] = { done: true, ok: true, json: json };\n"
                       "}, () => { zvReplies[zvToken] = { done: true, ok: false }; });\n"
                       "return true;\n"
                       "})()")
            .arg(scriptLiteral(QJsonDocument(arguments)), scriptLiteral(token), QString::number(maxReplyBytes),
                 names.join(QStringLiteral(", ")), body, values.join(QStringLiteral(", ")));
    const QString poll = QStringLiteral("(function () {\n"
                                        "const replies = window.zervikonReplies;\n"
                                        "const slot = replies && replies[%1];\n"
                                        "if (!slot) return false;\n"
                                        "if (!slot.done) return null;\n"
                                        "delete replies[%1];\n"
                                        "return slot.ok ? slot.json : false;\n"
                                        "})()")
                             .arg(scriptLiteral(token));

    auto promise = startedPromise<QByteArray>();
    QFuture<QByteArray> result = promise->future();
    QWebEnginePage* page = view_->page();
    page->runJavaScript(source, QWebEngineScript::ApplicationWorld);
    // The timer outlives the session, so that a session gone while a script runs ends the call.
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(pollIntervalMs);
    auto deadline = std::make_shared<QDeadlineTimer>(scriptTimeoutMs);
    auto asked = std::make_shared<bool>(false);
    const QPointer<QWebEnginePage> watched(page);
    const QPointer<WebEngineSession> self(this);
    connect(timer, &QTimer::timeout, timer, [self, timer, promise, poll, watched, deadline, asked, maxReplyBytes] {
        const auto finish = [timer, promise](std::optional<QByteArray> json) {
            timer->stop();
            timer->deleteLater();
            if (json)
                fulfil(*promise, std::move(*json));
            else
                reject(*promise, std::make_exception_ptr(std::runtime_error("the script failed")));
        };
        if (!self || !watched || self->isClosed() || deadline->hasExpired()) {
            finish(std::nullopt);
            return;
        }
        if (*asked)
            return;
        *asked = true;
        watched->runJavaScript(poll, QWebEngineScript::ApplicationWorld,
                               [finish, asked, maxReplyBytes, timer = QPointer<QTimer>(timer)](const QVariant& reply) {
            *asked = false;
            if (!timer || !timer->isActive())
                return;
            if (reply.isNull() || !reply.isValid())
                return;
            if (reply.typeId() != QMetaType::QString) {
                finish(std::nullopt);
                return;
            }
            const QString json = reply.toString();
            // The page bounded it already; a reply past the limit is refused all the same.
            if (json.size() > maxReplyBytes) {
                finish(std::nullopt);
                return;
            }
            QByteArray bytes = json.toUtf8();
            if (bytes.size() > maxReplyBytes)
                finish(std::nullopt);
            else
                finish(std::move(bytes));
        });
    });
    timer->start();
    return result;
}

} // namespace

std::unique_ptr<SomtodayBrowserSession> SomtodayBrowserSession::create(const SomtodayBrowserConfiguration& configuration)
{
    if (const Factory& testing = factoryForTesting())
        return testing(configuration);
    // Chromium has no sandbox for root and ends the process when asked for one: as root the
    // session opens only where the sandbox was switched off on purpose.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return nullptr;
    return std::make_unique<WebEngineSession>(configuration);
}

} // namespace zv
