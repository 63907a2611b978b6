// The web document windows with the real WebEngine view on a virtual X server: the site's page
// from a loopback server, with only its own assets fetched and no script run; the offline copy
// when the site fails; "unavailable" when both are missing; screenshots of the offline pages; and
// the licences opened from the running app's Help menu.
// Run through under-xvfb.sh (with QTWEBENGINE_DISABLE_SANDBOX=1, which the view sets by itself
// for root); skipped where WebEngine cannot start. ZERVIKON_TEST_APPEARANCE=dark takes the screenshots in dark appearance
// (WebEngine takes the appearance once per process).
#include "Zervikon/Settings/ReleaseNotesWindow.h"
#include "Zervikon/Settings/WebsiteDocumentView.h"
#include "tests/support/Appearance.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/ui/AppFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using State = WebsiteDocumentPage::State;

namespace XvfbWebEngineTest {

// Why WebEngine cannot start here; none when it can.
std::optional<std::string> cannotStart()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X server (run through under-xvfb.sh)";
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
    if (!QFileInfo(helper).isExecutable())
        return "the WebEngine helper process is not installed (" + helper.toStdString() + ")";
    return std::nullopt;
}

bool dark() { return qgetenv("ZERVIKON_TEST_APPEARANCE") == "dark"; }

// The windows over the app's offline copies (or `copies`) and a loopback site.
struct Documents {
    LoopbackHttpServer site;

    explicit Documents(std::optional<QUrl> copies = std::nullopt)
    {
        ReleaseNotesWindow::closeAllForTesting();
        WebsiteDocumentPage::Options options;
        options.origin = WebsiteOrigin{"http", "127.0.0.1", site.port()};
        if (copies)
            options.bundleRoot = copies;
        options.isEnglish = false;
        ReleaseNotesWindow::setPageOptionsForTesting(options);
    }
    ~Documents()
    {
        ReleaseNotesWindow::closeAllForTesting();
        ReleaseNotesWindow::setPageOptionsForTesting(std::nullopt);
    }
    ReleaseNotesWindow& show(WebsiteDocument document)
    {
        ReleaseNotesWindow::show(document);
        ReleaseNotesWindow& window = *ReleaseNotesWindow::existing(document);
        window.resize(780, 720);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.page().state() != State::loading; }, 20000));
        return window;
    }
};

bool titled(ReleaseNotesWindow& window, const QString& title)
{
    return QTest::qWaitFor([&] { return window.view().documentTitle() == title; }, 5000);
}

} // namespace XvfbWebEngineTest

using namespace XvfbWebEngineTest;

TEST(XvfbWebEngine, TheSitesPageWithItsOwnAssetsOnlyAndNoScript)
{
    if (const auto reason = cannotStart())
        GTEST_SKIP() << *reason;
    if (dark())
        QApplication::setPalette(darkPalette());
    Documents documents;
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Van de site</title>"
                            "<link rel=\"stylesheet\" href=\"/assets/site.css\">"
                            "<script>document.title = 'script';</script></head><body><h1>Releasenotities</h1>"
                            "<img src=\"/elders/beeld.png\"><iframe src=\"/licenties/\"></iframe></body></html>";
    documents.site.serve("/releasenotities/", {200, "text/html; charset=utf-8", page});
    documents.site.serve("/assets/site.css", {200, "text/css", "body { margin: 0; }"});
    documents.site.serve("/elders/beeld.png", {200, "image/png", "x"});
    ReleaseNotesWindow& window = documents.show(WebsiteDocument::releaseNotes);
    ASSERT_EQ(window.page().state(), State::ready);
    EXPECT_FALSE(window.page().isOffline());
    EXPECT_TRUE(titled(window, "Van de site")) << window.view().documentTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return documents.site.count("/assets/site.css") == 1; }, 5000));
    QTest::qWait(300);
    // Outside the document's folders nothing is fetched; no frame opens another document.
    EXPECT_EQ(documents.site.count("/elders/beeld.png"), 0);
    EXPECT_EQ(documents.site.count("/licenties/"), 0);
    EXPECT_EQ(documents.site.count("/releasenotities/"), 1);
}

TEST(XvfbWebEngine, AFailingSiteShowsTheOfflineCopyAndScreenshotsOfTheCopies)
{
    if (const auto reason = cannotStart())
        GTEST_SKIP() << *reason;
    if (dark())
        QApplication::setPalette(darkPalette());
    Documents documents;
    documents.site.serve("/releasenotities/", {404, "text/html", "<html>weg</html>"});
    const struct {
        WebsiteDocument document;
        QString title;
        QString shot;
    } copies[] = {{WebsiteDocument::releaseNotes, "Releasenotities", "releasenotities"},
                  {WebsiteDocument::licenses, "Licenties", "licenties"},
                  {WebsiteDocument::privacy, "Privacybeleid", "privacybeleid"}};
    for (const auto& c : copies) {
        ReleaseNotesWindow& window = documents.show(c.document);
        ASSERT_EQ(window.page().state(), State::ready) << c.shot.toStdString();
        EXPECT_TRUE(window.page().isOffline()) << c.shot.toStdString();
        EXPECT_TRUE(titled(window, c.title)) << window.view().documentTitle().toStdString();
        QTest::qWait(600);
        const QString path = screenshotFolder() + "/document-" + c.shot + (dark() ? "-dark" : "-light") + ".png";
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    EXPECT_EQ(documents.site.count("/releasenotities/"), 1);
}

TEST(XvfbWebEngine, WithoutTheSiteAndTheCopyThePageIsNotAvailable)
{
    if (const auto reason = cannotStart())
        GTEST_SKIP() << *reason;
    QTemporaryDir nothing;
    Documents documents(QUrl::fromLocalFile(nothing.path() + "/"));
    ReleaseNotesWindow& window = documents.show(WebsiteDocument::privacy);
    EXPECT_EQ(window.page().state(), State::unavailable);
    EXPECT_EQ(documents.site.count("/privacybeleid/"), 1);
    QWidget* cover = window.findChild<QWidget*>("website-document-unavailable");
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->isVisible());
    const QString path = screenshotFolder() + "/document-unavailable" + (dark() ? "-dark" : "-light") + ".png";
    EXPECT_TRUE(window.grab().save(path));
}

// "Licenties" from the Help menu of the running app: the site's page in the document's one window,
// which the menu brings forward again without loading it again.
class XvfbWebEngineApp : public AppFixture {
protected:
    void SetUp() override
    {
        if (const auto reason = cannotStart())
            GTEST_SKIP() << *reason;
        AppFixture::SetUp();
    }
    void TearDown() override
    {
        if (app)
            AppFixture::TearDown();
    }
};

TEST_F(XvfbWebEngineApp, TheLicencesFromTheHelpMenuShowTheSitesPageInOneWindow)
{
    Documents documents;
    documents.site.serve("/licenties/", {200, "text/html; charset=utf-8",
                                         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Licenties van de site"
                                         "</title></head><body><h1>Licenties</h1></body></html>"});
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    m->action("licenses")->trigger();
    ReleaseNotesWindow* window = ReleaseNotesWindow::existing(WebsiteDocument::licenses);
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->page().state() != State::loading; }, 20000));
    EXPECT_EQ(window->page().state(), State::ready);
    EXPECT_FALSE(window->page().isOffline());
    EXPECT_TRUE(titled(*window, "Licenties van de site")) << window->view().documentTitle().toStdString();
    m->action("licenses")->trigger();
    EXPECT_EQ(ReleaseNotesWindow::existing(WebsiteDocument::licenses), window);
    QTest::qWait(200);
    EXPECT_EQ(documents.site.count("/licenties/"), 1);
    window->close();
}
