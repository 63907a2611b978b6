#include "Zervikon/Account/WebSignInDialog.h"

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

} // namespace WebSignIn

struct WebSignInDialog::Impl {
    QPointer<QWidget> anchor;
    QPointer<QDialog> dialog;
    std::shared_ptr<QPromise<QUrl>> pending;

    // Hands the result to the waiting sign-in once; a second result is dropped.
    void finish(const std::function<void(QPromise<QUrl>&)>& settle)
    {
        std::shared_ptr<QPromise<QUrl>> promise = std::move(pending);
        pending.reset();
        if (promise) {
            settle(*promise);
            promise->finish();
        }
        if (dialog) {
            QDialog* window = dialog;
            dialog = nullptr;
            window->hide();
            window->deleteLater();
        }
    }
};

WebSignInDialog::WebSignInDialog(QWidget* anchor) : d(std::make_unique<Impl>())
{
    d->anchor = anchor ? anchor->window() : WebSignIn::menuAnchor();
}

WebSignInDialog::~WebSignInDialog()
{
    d->finish([](QPromise<QUrl>& p) { p.setException(std::make_exception_ptr(WebAuthenticationCancelled())); });
}

QWidget* WebSignInDialog::window() const { return d->dialog; }

QFuture<QUrl> WebSignInDialog::authenticate(const QUrl& url, const QString& callbackScheme)
{
    if (d->pending || callbackScheme.isEmpty())
        return QtFuture::makeExceptionalFuture<QUrl>(
            std::make_exception_ptr(AccountError(AccountError::Case::requestFailed)));
    d->pending = std::make_shared<QPromise<QUrl>>();
    d->pending->start();
    QFuture<QUrl> future = d->pending->future();

    auto* dialog = new QDialog(d->anchor);
    d->dialog = dialog;
    dialog->setObjectName(QStringLiteral("web-sign-in"));
    dialog->setWindowTitle(QStringLiteral("Aanmelden bij Zervikon"));
    dialog->setWindowModality(d->anchor ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->resize(520, 680);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Off the record: no cookies, cache or storage outlive the window.
    auto* profile = new QWebEngineProfile(dialog);
    Impl* impl = d.get();
    auto* handler = new CallbackSchemeHandler(
        [impl](const QUrl& callback) { impl->finish([callback](QPromise<QUrl>& p) { p.addResult(callback); }); }, profile);
    profile->installUrlSchemeHandler(callbackScheme.toUtf8(), handler);
    auto* view = new QWebEngineView(dialog);
    view->setPage(new QWebEnginePage(profile, view));
    layout->addWidget(view);
    QObject::connect(dialog, &QDialog::finished, dialog, [impl] {
        impl->finish([](QPromise<QUrl>& p) { p.setException(std::make_exception_ptr(WebAuthenticationCancelled())); });
    });
    view->load(url);
    dialog->show();
    return future;
}

} // namespace zv
