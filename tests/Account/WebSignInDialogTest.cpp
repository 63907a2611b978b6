// The real sign-in window once, under Xvfb: a loopback sign-in page sends the browser to the
// callback scheme and the window hands back that exact address; closing the window cancels.
#include "Zervikon/Account/WebSignInDialog.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/OnlineFixtures.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zv {
namespace {

std::optional<std::string> webSignInCannotStart()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X server (run through under-xvfb.sh)";
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    if (!QFileInfo(helper).isExecutable())
        return "the WebEngine helper process is not installed";
    return std::nullopt;
}

TEST(XvfbWebEngine, TheSignInWindowHandsBackTheExactCallback)
{
    if (const auto reason = webSignInCannotStart())
        GTEST_SKIP() << *reason;
    const QString callback = "eu.velmora.zervikon:/oauth/callback?state=Zq0-_state&code=" + QString(64, u'e');
    test::LoopbackHttpServer site;
    site.serve("/signin", {200, "text/html; charset=utf-8",
                           "<!doctype html><title>Aanmelden</title><p>Aanmelden…</p><script>"
                           "setTimeout(function(){ location.href = '" + callback.toUtf8() + "'; }, 200);</script>"});
    site.serve("/wait", {200, "text/html; charset=utf-8", "<!doctype html><title>Wacht</title><p>Wacht</p>"});

    QWidget anchor;
    anchor.resize(700, 700);
    anchor.show();
    {
        WebSignInDialog browser(&anchor);
        const QFuture<QUrl> result = browser.authenticate(QUrl(site.origin().toString() + "/signin"), "eu.velmora.zervikon");
        ASSERT_TRUE(browser.window());
        EXPECT_EQ(browser.window()->windowTitle(), "Aanmelden bij Zervikon");
        const QUrl answered = test::awaitFuture(result, 60);
        EXPECT_EQ(answered.toString(QUrl::FullyEncoded), callback);
        EXPECT_EQ(site.count("/signin"), 1);
    }
    {
        WebSignInDialog browser(&anchor);
        const QFuture<QUrl> result = browser.authenticate(QUrl(site.origin().toString() + "/wait"), "eu.velmora.zervikon");
        ASSERT_TRUE(QTest::qWaitFor([&] { return site.count("/wait") == 1; }, 30000));
        browser.window()->close();
        EXPECT_THROW(test::awaitFuture(result, 10), WebAuthenticationCancelled);
    }
}

} // namespace
} // namespace zv
