#pragma once
// The web sign-in that the account asks for: open the authorization address in a browser of the
// app's own and hand back the address the browser was sent to on the callback scheme. The real
// one is a window with a web view (WebSignInDialog); tests answer with a fake.
#include <QFuture>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace zv {

// The teacher closed the sign-in window.
class WebAuthenticationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "web sign-in cancelled"; }
};

class WebAuthenticator {
public:
    virtual ~WebAuthenticator() = default;
    // Opens `url`; the future ends with the first address of `callbackScheme` the browser is sent
    // to, or with WebAuthenticationCancelled, or with AccountError::requestFailed when the
    // browser cannot start. Called on the UI thread.
    virtual QFuture<QUrl> authenticate(const QUrl& url, const QString& callbackScheme) = 0;
};

// Makes the authenticator of a sign-in started from the app menu, where no window hands one in.
using WebAuthenticatorFactory = std::function<std::unique_ptr<WebAuthenticator>()>;

} // namespace zv
