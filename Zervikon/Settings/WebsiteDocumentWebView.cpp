// The Qt WebEngine view of the web documents. The only source of the app that includes WebEngine
// headers; it builds into its own library.
#include "Zervikon/Settings/WebsiteDocumentView.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace zv {

namespace {

// Blocks every request that the content rules do not let through. Runs on WebEngine's IO thread;
// the rules are fixed once made.
class DocumentRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    DocumentRequestFilter(const QList<WebsiteDocuments::ContentRule>& rules, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), rules_(rules)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // A fetched page is shown as a data address of the main frame; only the page's own
        // showing makes one, as links and subframes never reach a data address.
        const bool shownPage = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                               info.requestUrl().scheme() == QLatin1String("data");
        if (!shownPage && !rules_.allows(info.requestUrl()))
            info.block(true);
    }

private:
    const WebsiteDocuments::ContentRuleSet rules_;
};

class WebEngineDocumentView;

// Takes the address a new window would open and hands it to the page's decision (which sends
// https and mailto links to the browser or mail program); the window itself never opens.
class NewWindowCatcher final : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, QPointer<WebsiteDocumentPage> page, QObject* parent)
        : QWebEnginePage(profile, parent), page_(std::move(page))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (page_ && !handled_)
            page_->decideNavigation(url, false, true);
        handled_ = true;
        deleteLater();
        return false;
    }

private:
    QPointer<WebsiteDocumentPage> page_;
    bool handled_ = false;
};

class DocumentWebPage final : public QWebEnginePage {
public:
    DocumentWebPage(QWebEngineProfile* profile, WebEngineDocumentView& owner) : QWebEnginePage(profile), owner_(owner) {}

    // The next main-frame navigation to `url` is the view's own (a load it asked for).
    void expectOwnNavigation(const QUrl& url) { expected_ = url; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override;

private:
    WebEngineDocumentView& owner_;
    std::optional<QUrl> expected_;
};

// WebEngine reads its switches once, when the first profile is made.
void prepareWebEngine(const QPalette& palette)
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Chromium has no sandbox for root and ends the whole process when asked for one; run as
    // root, the views go without it: they show only the app's own pages, without scripts.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Pages that follow the desktop's dark appearance see it when the app is dark at this moment.
    if (!isDarkAppearance(palette))
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--force-dark-mode"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --force-dark-mode").trimmed());
}

class WebEngineDocumentView final : public WebsiteDocumentView {
public:
    explicit WebEngineDocumentView(QWidget* parent) : WebsiteDocumentView(parent)
    {
        prepareWebEngine(palette());
        // Off the record: no cookies, cache or site data outlive the view or reach the disk.
        profile_ = new QWebEngineProfile(this);
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        connect(profile_, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
            download->cancel();
        });
        webPage_ = new DocumentWebPage(profile_, *this);
        webPage_->setBackgroundColor(palette().color(QPalette::Window));
        QWebEngineSettings* settings = webPage_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

        view_ = new QWebEngineView(this);
        view_->setPage(webPage_);
        view_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(view_);
            menu.addAction(webPage_->action(QWebEnginePage::Copy));
            menu.addAction(webPage_->action(QWebEnginePage::SelectAll));
            menu.exec(view_->mapToGlobal(at));
        });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);

        connect(webPage_, &QWebEnginePage::loadStarted, this, [this] { loadStarted(); });
        connect(webPage_, &QWebEnginePage::loadFinished, this, [this](bool ok) { loadFinished(ok); });
        connect(webPage_, &QWebEnginePage::renderProcessTerminated, this, [this] {
            pending_ = 0;
            if (page_)
                page_->contentProcessTerminated();
        });
    }

    ~WebEngineDocumentView() override
    {
        // Every page goes before its profile.
        delete view_;
        delete webPage_;
        qDeleteAll(findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly));
        delete profile_;
    }

    void attach(WebsiteDocumentPage& page) override { page_ = &page; }

    bool installContentRules(const QList<WebsiteDocuments::ContentRule>& rules) override
    {
        profile_->setUrlRequestInterceptor(new DocumentRequestFilter(rules, profile_));
        return true;
    }

    quint64 showContent(const QByteArray& content, const QString& contentType, const QUrl& url) override
    {
        const quint64 id = begin();
        webPage_->expectOwnNavigation(url);
        webPage_->setContent(content, contentType.isEmpty() ? QStringLiteral("text/html") : contentType, url);
        return id;
    }

    quint64 loadLocal(const QUrl& url) override
    {
        const quint64 id = begin();
        webPage_->expectOwnNavigation(url);
        webPage_->load(url);
        return id;
    }

    void stopLoading() override
    {
        pending_ = 0;
        webPage_->triggerAction(QWebEnginePage::Stop);
    }

    QUrl shownURL() const override { return webPage_->url(); }
    QString documentTitle() const override { return webPage_->title(); }

    WebsiteDocumentPage* page() const { return page_; }

private:
    quint64 begin()
    {
        pending_ = ++counter_;
        started_ = false;
        return pending_;
    }

    void loadStarted()
    {
        if (pending_ != 0 && !started_) {
            started_ = true; // the load the page asked for
            return;
        }
        // A navigation of the view's own: a permitted link in an offline copy.
        pending_ = ++counter_;
        started_ = true;
        if (page_)
            page_->navigationStarted(pending_);
    }

    void loadFinished(bool ok)
    {
        // The end of a load that was replaced before it started counts for nothing.
        if (pending_ == 0 || !started_)
            return;
        const quint64 id = pending_;
        pending_ = 0;
        if (!page_)
            return;
        if (ok)
            page_->navigationFinished(id);
        else
            page_->navigationFailed(id);
    }

    QWebEngineProfile* profile_ = nullptr;
    DocumentWebPage* webPage_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QPointer<WebsiteDocumentPage> page_;
    quint64 counter_ = 0;
    quint64 pending_ = 0;
    bool started_ = false;
};

bool DocumentWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && expected_) {
        const bool own = url == *expected_ || url.scheme() == QLatin1String("data");
        if (own) {
            expected_.reset();
            return true;
        }
    }
    WebsiteDocumentPage* page = owner_.page();
    if (!page)
        return false;
    return page->decideNavigation(url, isMainFrame, type == NavigationTypeLinkClicked) ==
           WebsiteDocumentPage::Decision::allow;
}

QWebEnginePage* DocumentWebPage::createWindow(WebWindowType)
{
    return new NewWindowCatcher(profile(), owner_.page(), &owner_);
}

} // namespace

std::unique_ptr<WebsiteDocumentView> makeWebEngineDocumentView(QWidget* parent)
{
    return std::make_unique<WebEngineDocumentView>(parent);
}

} // namespace zv
