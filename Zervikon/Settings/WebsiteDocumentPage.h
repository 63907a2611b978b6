#pragma once
// One web document's page: it fetches the document from the site and checks the answer (status,
// type, address) before the web view shows it; when the site fails or answers anything unexpected
// it shows the offline copy, and when that fails too it is unavailable until the teacher retries.
// The web view itself sits behind WebsiteDocumentSurface, so this logic runs without a display.
#include "Zervikon/Settings/WebsiteDocument.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zv::net {
class HttpSession;
struct HttpAnswer;
} // namespace zv::net

namespace zv {

// The web view as the page sees it. Navigation ids are the surface's own, never 0.
class WebsiteDocumentSurface {
public:
    virtual ~WebsiteDocumentSurface() = default;
    // Installs the content rules once; false when they cannot be installed.
    virtual bool installContentRules(const QList<WebsiteDocuments::ContentRule>& rules) = 0;
    // Shows fetched bytes as the main frame's document at `url`; 0 when no navigation started.
    virtual quint64 showContent(const QByteArray& content, const QString& contentType, const QUrl& url) = 0;
    // Loads a local address (an offline copy); 0 when no navigation started.
    virtual quint64 loadLocal(const QUrl& url) = 0;
    virtual void stopLoading() = 0;
    // The address of the document shown; empty before the first.
    virtual QUrl shownURL() const = 0;
};

class WebsiteDocumentPage : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, unavailable };
    enum class Decision { allow, cancel };

    struct Options {
        WebsiteOrigin origin = WebsiteOrigin::current();
        std::optional<QUrl> bundleRoot = WebsiteDocuments::defaultBundleRoot();
        // None: from the user's preferred languages.
        std::optional<bool> isEnglish;
        // The online request gives up after this long in all.
        int timeoutMilliseconds = 8000;
        // Answers larger than this count as failures. A fetched page is shown as a base64 data
        // address, which WebEngine refuses above 2 MiB; 1500 KiB of content stays below that.
        qint64 maximumBytes = 1500 * 1024;
    };

    WebsiteDocumentPage(WebsiteDocument document, WebsiteDocumentSurface& surface);
    WebsiteDocumentPage(WebsiteDocument document, WebsiteDocumentSurface& surface, Options options);
    ~WebsiteDocumentPage() override;

    WebsiteDocument document() const { return policy_.document(); }
    const WebsiteDocuments::Policy& policy() const { return policy_; }
    State state() const { return state_; }
    bool isOffline() const { return isOffline_; }
    bool isEnglish() const { return isEnglish_; }
    bool hasContentRules() const { return hasContentRules_; }

    // Starts again online: the window was shown, or the teacher chose "Opnieuw proberen".
    void load();
    // Stops what runs; the state stays.
    void cancelLoad();
    // The offline copy; unavailable when that copy itself failed or there is none.
    void loadBundledPage();

    // What the surface reports.
    void navigationStarted(quint64 id);
    void navigationFinished(quint64 id);
    void navigationFailed(quint64 id);
    void contentProcessTerminated();
    // A navigation the surface did not start itself: a link, a step back, a new window
    // (`isMainFrame` false). Links the window does not follow go to the browser or mail program
    // when they are https or mailto.
    Decision decideNavigation(const QUrl& url, bool isMainFrame, bool isLinkActivation);

    // Where links that leave the document go (the desktop's browser or mail program); tests
    // catch them. Nothing restores the default but passing an empty function.
    static void setExternalOpenerForTesting(std::function<void(const QUrl&)> opener);

Q_SIGNALS:
    void stateChanged(zv::WebsiteDocumentPage::State state);

private:
    void setState(State state);
    void fetch(const QUrl& url);
    // The answer of the active fetch; none when the exchange failed.
    void fetchFinished(const net::HttpAnswer* answer);
    void forgetActive();
    void onlineAttemptFailed();

    WebsiteDocuments::Policy policy_;
    WebsiteDocumentSurface& surface_;
    Options options_;
    State state_ = State::loading;
    bool hasContentRules_ = false;
    bool isOffline_ = false;
    bool isEnglish_ = false;
    // The one navigation whose outcome the page waits for: a fetch, or a surface navigation.
    // A fetch is known by its number (0: none) and stopped through its own token.
    quint64 activeFetch_ = 0;
    quint64 fetches_ = 0;
    std::stop_source fetchStop_;
    quint64 activeNavigation_ = 0;
    // Shared with the fetches still under way, so the page never waits for one as it ends.
    std::shared_ptr<net::HttpSession> network_;
};

} // namespace zv
