#pragma once
// The browser of a sign-in: a window-modal window with a web view on an off-the-record profile
// (nothing of the sign-in is kept), whose handler of the app's callback scheme takes the exact
// address the sign-in page sends the browser to. Closing the window, or letting go of the
// presenter, cancels the sign-in.
#include "Zervikon/Account/WebAuthenticator.h"

#include <memory>

class QWidget;

namespace zv {

namespace WebSignIn {
// The app's callback scheme, "eu.velmora.zervikon".
QString callbackScheme();
// Registers the callback scheme with the web engine; must run before the application object.
void registerCallbackScheme();
// The window a sign-in from the menu is shown on: the active window, else the first visible
// window, else none (the sign-in then gets a window of its own).
QWidget* menuAnchor();
// Whether the web engine can run here: not as root unless its sandbox was switched off.
bool canStart();
} // namespace WebSignIn

class WebSignInDialog final : public WebAuthenticator {
public:
    // Shown on `anchor`'s window; none: as for a sign-in from the menu.
    explicit WebSignInDialog(QWidget* anchor = nullptr);
    ~WebSignInDialog() override;

    QFuture<QUrl> authenticate(const QUrl& url, const QString& callbackScheme) override;

    // The sign-in window while it shows (tests).
    QWidget* window() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace zv
