#include "Zervikon/Account/WebSignInDialog.h"

#include "Platform/Document/ScreenPlacement.h"
#include "Zervikon/Account/AccountSession.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <functional>
#include <unistd.h>

namespace zv {

namespace {

// Takes every request of the callback scheme: the address is the sign-in's answer, and nothing
// is loaded.
class CallbackSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    explicit CallbackSchemeHandler(std::function<void(const QUrl&)> arrived, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), arrived_(std::move(arrived))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        if (arrived_)
            arrived_(url);
    }

private:
    std::function<void(const QUrl&)> arrived_;
};

// The sign-in window: a web view on a profile of its own, off the record. The page goes before
// its profile, as the web engine requires.
class SignInWindow final : public QDialog {
public:
    SignInWindow(QWidget* anchor, const QString& callbackScheme, std::function<void(const QUrl&)> arrived)
        : QDialog(anchor)
    {
        setObjectName(QStringLiteral("web-sign-in"));
        setWindowTitle(QStringLiteral("Aanmelden bij Zervikon"));
        setWindowModality(anchor ? Qt::WindowModal : Qt::ApplicationModal);
        resize(520, 680);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Off the record: no cookies, cache or storage outlive the window.
        profile_ = new QWebEngineProfile;
        profile_->installUrlSchemeHandler(callbackScheme.toUtf8(), new CallbackSchemeHandler(std::move(arrived), profile_));
        view_ = new QWebEngineView(this);
        view_->setPage(new QWebEnginePage(profile_, view_));
        layout->addWidget(view_);
    }

    ~SignInWindow() override
    {
        delete view_;
        delete profile_;
    }

    void load(const QUrl& url) { view_->load(url); }

private:
    QWebEngineView* view_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
};

} // namespace

namespace WebSignIn {

QString callbackScheme() { return QStringLiteral("eu.velmora.zervikon"); }

void registerCallbackScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(callbackScheme().toUtf8());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWidget* menuAnchor()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible() && !(w->windowFlags() & Qt::Popup) && !(w->windowType() == Qt::ToolTip))
            return w;
    return nullptr;
}

bool canStart()
{
    // Chromium has no sandbox for root and ends the whole process when asked for one; the sign-in
    // page is the maker's, with its scripts, so as root it opens only where the sandbox was
    // switched off on purpose.
    return geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX");
}

} // namespace WebSignIn

// Shared with the window's callbacks, which hold it weakly: a result that comes after the
// presenter has gone is dropped.
struct WebSignInDialog::Impl {
    QPointer<QWidget> anchor;
    QPointer<SignInWindow> window;
    std::shared_ptr<QPromise<QUrl>> pending;

    // Closes the window, then hands the result to the waiting sign-in once; a second result is
    // dropped. The waiting side may let go of the presenter while it takes the result, so nothing
    // of this object is touched once the result is handed over.
    void finish(const std::function<void(QPromise<QUrl>&)>& settle)
    {
        const std::shared_ptr<QPromise<QUrl>> promise = std::exchange(pending, nullptr);
        if (SignInWindow* shown = std::exchange(window, nullptr)) {
            shown->hide();
            shown->deleteLater();
        }
        if (promise) {
            settle(*promise);
            promise->finish();
        }
    }
};

WebSignInDialog::WebSignInDialog(QWidget* anchor) : d(std::make_shared<Impl>())
{
    d->anchor = anchor ? anchor->window() : WebSignIn::menuAnchor();
}

WebSignInDialog::~WebSignInDialog()
{
    // The waiting sign-in ends as cancelled; it runs its course after this presenter is gone.
    const std::shared_ptr<Impl> impl = std::move(d);
    impl->finish([](QPromise<QUrl>& p) { p.setException(std::make_exception_ptr(WebAuthenticationCancelled())); });
}

QWidget* WebSignInDialog::window() const { return d->window; }

QFuture<QUrl> WebSignInDialog::authenticate(const QUrl& url, const QString& callbackScheme)
{
    if (d->pending || callbackScheme.isEmpty() || !WebSignIn::canStart())
        return QtFuture::makeExceptionalFuture<QUrl>(
            std::make_exception_ptr(AccountError(AccountError::Case::requestFailed)));
    d->pending = std::make_shared<QPromise<QUrl>>();
    d->pending->start();
    QFuture<QUrl> future = d->pending->future();

    const std::weak_ptr<Impl> weak = d;
    auto* window = new SignInWindow(d->anchor, callbackScheme, [weak](const QUrl& callback) {
        if (const std::shared_ptr<Impl> impl = weak.lock())
            impl->finish([callback](QPromise<QUrl>& p) { p.addResult(callback); });
    });
    d->window = window;
    QObject::connect(window, &QDialog::finished, window, [weak] {
        if (const std::shared_ptr<Impl> impl = weak.lock())
            impl->finish([](QPromise<QUrl>& p) { p.setException(std::make_exception_ptr(WebAuthenticationCancelled())); });
    });
    // A window without an anchor opens in the middle of the screen the teacher works on.
    if (!d->anchor)
        ScreenPlacement::centre(*window);
    window->load(url);
    window->show();
    window->raise();
    window->activateWindow();
    return future;
}

} // namespace zv
