#pragma once
// A controlled browser of the school service: one web view with website data of its own that no
// other session sees and that its closing wipes, its navigations and popups held to the
// configuration's rules. This is the session's face to its owners; the web view itself lives in a
// widget layer (`SomtodayBrowserSession::create`).
#include "Zervikon/SchoolService/SomtodayBrowserConfiguration.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace zv {

class SomtodayBrowserSession : public QObject {
    Q_OBJECT
public:
    using Decision = SomtodayAuthenticationPilotPolicy::Decision;

    const SomtodayBrowserConfiguration& configuration() const { return configuration_; }
    bool isClosed() const { return closed_; }
    bool visitedIdentityProvider() const { return visitedIdentityProvider_; }

    // Set by the sign-in check; cleared by close().
    std::function<void(Decision)> onPilotStopped;
    std::function<void()> onPilotLoadingFailed;

    // Loads the results page; throws SomtodayTransferError::unknownPage when the session is
    // closed, has no web view or its results page is not an allowed navigation.
    void open();
    // Tears the web views and popups down and wipes the website data; a second call ends at once.
    QFuture<void> close();

    // The main web view; none after close().
    virtual QWidget* webView() const = 0;
    virtual bool hasWebView() const { return webView() != nullptr; }
    virtual bool isLoading() const = 0;
    virtual QUrl currentUrl() const = 0;
    // Runs `body` as the body of an async function in the session's own script world, its
    // arguments bound as named variables from JSON literals. The future ends with the compact
    // JSON of the reply (an object or an array), or fails when the script throws, its reply is
    // not JSON or its JSON is longer than `maxReplyBytes`; the reply is bounded before it leaves
    // the page.
    virtual QFuture<QByteArray> runScript(const QString& body, const QJsonObject& arguments, qsizetype maxReplyBytes) = 0;

    // The decision for one navigation of any frame; remembers a visit of the identity provider and
    // reports a pilot stop through onPilotStopped.
    bool decideNavigation(const QUrl& url, bool isDownload);
    // A navigation failed to load (`cancelled`: an aborted load, which is ignored).
    void navigationFailed(bool cancelled);

    // The web-view session for `configuration`.
    using Factory = std::function<std::unique_ptr<SomtodayBrowserSession>(const SomtodayBrowserConfiguration&)>;
    static std::unique_ptr<SomtodayBrowserSession> create(const SomtodayBrowserConfiguration& configuration);
    // Sessions of a test's making in place of the web-view ones (none: the web view again).
    static void setFactoryForTesting(Factory factory);
    static const Factory& factoryForTesting();

protected:
    explicit SomtodayBrowserSession(SomtodayBrowserConfiguration configuration, QObject* parent = nullptr);
    virtual void load(const QUrl& url) = 0;
    // Closes the popups and tears the web views down (no wipe yet).
    virtual void tearDown() = 0;
    // Removes all website data of the session's store.
    virtual QFuture<void> wipe() = 0;

private:
    SomtodayBrowserConfiguration configuration_;
    bool closed_ = false;
    bool visitedIdentityProvider_ = false;
};

} // namespace zv
