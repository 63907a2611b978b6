// A web document's page against a loopback site and offline copies on disk, with a scripted web
// view: the site's page when it answers as expected, the offline copy when it fails or answers
// anything else, "unavailable" when the copy is missing too, and links that stay or leave.
#include "Zervikon/Settings/WebsiteDocumentPage.h"
#include "tests/support/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using State = WebsiteDocumentPage::State;

namespace WebsiteDocumentPageTest {

// The web view: it records what it was asked to show; the test finishes or fails its loads.
class ScriptedSurface final : public WebsiteDocumentSurface {
public:
    // The answer installContentRules gives; false stands for a view that cannot install them, and
    // the page must then use the offline copy without a single request to the site.
    bool rulesInstall = true;
    int ruleInstalls = 0;
    // Makes showContent and loadLocal return 0 and record nothing, which tells the page that no
    // navigation began. Real ids start at 1 because last is incremented before use, so 0 never
    // matches a load.
    bool refuseNavigations = false;
    struct Shown {
        QByteArray content;
        QString contentType;
        QUrl url;
        quint64 id;
    };
    QList<Shown> shown;
    QList<QUrl> local;
    // The newest id, shared by both kinds of load, so a fetched page and an offline copy never
    // carry the same one. Tests pass it back to report on the latest load; an older id counts as
    // stale.
    quint64 last = 0;
    QUrl current;
    int stops = 0;

    bool installContentRules(const QList<WebsiteDocuments::ContentRule>&) override
    {
        ++ruleInstalls;
        return rulesInstall;
    }
    quint64 showContent(const QByteArray& content, const QString& contentType, const QUrl& url) override
    {
        if (refuseNavigations)
            return 0;
        shown.append({content, contentType, url, ++last});
        current = url;
        return last;
    }
    quint64 loadLocal(const QUrl& url) override
    {
        if (refuseNavigations)
            return 0;
        local.append(url);
        current = url;
        return ++last;
    }
    void stopLoading() override { ++stops; }
    QUrl shownURL() const override { return current; }
};

// Declare a Site before the page that uses it: the page is then destroyed first, while the surface
// it was given still exists.
struct Site {
    LoopbackHttpServer server;
    QTemporaryDir copies;
    ScriptedSurface surface;
    QList<QUrl> opened;

    Site()
    {
        // The opener is one static hook for all pages, so with two Sites alive the one built last
        // receives the links. The lambda holds this, which is why the destructor must replace it;
        // a link opened later would otherwise append to a destroyed list.
        WebsiteDocumentPage::setExternalOpenerForTesting([this](const QUrl& url) { opened.append(url); });
        // There is no privacy folder here, so a test that needs that offline copy writes it
        // itself.
        for (const char* folder : {"releasenotities", "releasenotities-en", "licenties", "licenties-en"})
            write(QString::fromLatin1(folder) + "/index.html", QByteArray("<html><body>") + folder + "</body></html>");
        write("licenties/notices.txt", "Qt: LGPL-3.0");
    }
    ~Site() { WebsiteDocumentPage::setExternalOpenerForTesting({}); }

    // Creates missing parent folders and truncates an existing file, so a second write to the same
    // path replaces the first. The bytes reach the disk when file goes out of scope and closes.
    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = copies.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    // The port is read from the server at the time of the call. The 8000 ms deadline stays below
    // the 10000 ms that settles waits, so a page that runs into it can still fall back in time;
    // the size limit is 1 MiB.
    WebsiteDocumentPage::Options options(bool english = false, int timeout = 8000) const
    {
        WebsiteOrigin origin{"http", "127.0.0.1", server.port()};
        return {origin, QUrl::fromLocalFile(copies.path() + "/"), english, timeout, 1024 * 1024};
    }
    // Built from the same root string as bundleRoot, so tests can compare it exactly with the
    // address the surface recorded.
    QUrl copy(const QString& relative) const { return QUrl::fromLocalFile(copies.path() + "/" + relative); }
};

// Waits until the page has shown something or given up.
bool settles(const WebsiteDocumentPage& page, const ScriptedSurface& surface, qsizetype shown, qsizetype local)
{
    // The two numbers are how many loads were recorded before the awaited one, so a second load
    // after one shown page passes 1 and 0. True only means that something happened, including
    // giving up; callers still check which of the three it was.
    return QTest::qWaitFor([&] { return surface.shown.size() > shown || surface.local.size() > local ||
                                        page.state() == State::unavailable; }, 10000);
}

} // namespace WebsiteDocumentPageTest

using namespace WebsiteDocumentPageTest;

TEST(WebsiteDocumentPage, ShowsTheSitePageWhenItAnswersAsExpected)
{
    Site site;
    site.server.serve("/releasenotities/", {200, "text/html; charset=utf-8", "<html><body>Versie 0.1</body></html>"});
    WebsiteDocumentPage page(WebsiteDocument::releaseNotes, site.surface, site.options());
    QSignalSpy states(&page, &WebsiteDocumentPage::stateChanged);
    EXPECT_EQ(page.state(), State::loading);
    page.load();
    ASSERT_TRUE(settles(page, site.surface, 0, 0));
    ASSERT_EQ(site.surface.shown.size(), 1);
    EXPECT_EQ(site.surface.shown[0].content, "<html><body>Versie 0.1</body></html>");
    EXPECT_EQ(site.surface.shown[0].contentType, "text/html; charset=utf-8");
    EXPECT_EQ(site.surface.shown[0].url, site.server.origin().resolved(QUrl("/releasenotities/")));
    EXPECT_EQ(site.surface.ruleInstalls, 1);
    EXPECT_EQ(page.state(), State::loading); // until the view has finished
    page.navigationFinished(site.surface.shown[0].id);
    EXPECT_EQ(page.state(), State::ready);
    EXPECT_FALSE(page.isOffline());
    EXPECT_TRUE(site.surface.local.isEmpty());

    // A stale report changes nothing; a second load installs the rules no second time.
    page.navigationFailed(site.surface.shown[0].id);
    EXPECT_EQ(page.state(), State::ready);
    page.load();
    // The first page is still in the list, so only a second entry counts as settled.
    ASSERT_TRUE(settles(page, site.surface, 1, 0));
    EXPECT_EQ(site.surface.ruleInstalls, 1);
    EXPECT_EQ(site.server.count("/releasenotities/"), 2);
}

TEST(WebsiteDocumentPage, FailuresOfTheSiteShowTheOfflineCopy)
{
    struct Case {
        const char* what;
        LoopbackHttpServer::Response response;
    } cases[] = {
        {"404", {404, "text/html", "<html>weg</html>"}},
        {"500", {500, "text/html", "<html>stuk</html>"}},
        {"redirect", {301, "text/html", ""}},
        {"wrong type", {200, "text/plain", "Versie 0.1"}},
        {"no type", {200, "", "<html></html>"}},
        {"dropped connection", {200, "text/html", "", true}},
        {"too large", {200, "text/html", QByteArray(2 * 1024 * 1024, 'x')}},
    };
    for (const Case& c : cases) {
        // A new Site for each case starts the recorded lists empty and keeps the previous answer
        // from being served again.
        Site site;
        site.server.serve("/releasenotities/", c.response);
        WebsiteDocumentPage page(WebsiteDocument::releaseNotes, site.surface, site.options());
        page.load();
        ASSERT_TRUE(settles(page, site.surface, 0, 0)) << c.what;
        EXPECT_TRUE(site.surface.shown.isEmpty()) << c.what;
        ASSERT_EQ(site.surface.local.size(), 1) << c.what;
        EXPECT_EQ(site.surface.local[0], site.copy("releasenotities/index.html")) << c.what;
        EXPECT_TRUE(page.isOffline()) << c.what;
        // The page becomes ready for an offline copy in the same way as for a fetched page: only
        // when the view reports that load's id as finished.
        page.navigationFinished(site.surface.last);
        EXPECT_EQ(page.state(), State::ready) << c.what;
    }
}

TEST(WebsiteDocumentPage, TheLargestAcceptedPageStillFitsTheViewsDataAddress)
{
    // WebEngine shows fetched bytes as "data:<type>;charset=utf-8;base64,<bytes>" and refuses
    // addresses above 2 MiB.
    const qint64 limit = WebsiteDocumentPage::Options{}.maximumBytes;
    // Base64 turns every started group of 3 bytes into 4 characters, so the division must round up
    // before multiplying; 64 leaves room for the prefix. A limit of 1048576 gives 349526 groups,
    // 1398104 characters and an address of 1398168. The highest limit that passes is 1572816,
    // which gives exactly 2097152.
    const qint64 address = 64 + (limit + 2) / 3 * 4;
    EXPECT_LE(address, 2 * 1024 * 1024);
    // Keeps the limit from being lowered below 1 MiB just to satisfy the check above.
    EXPECT_GE(limit, 1024 * 1024);
}

TEST(WebsiteDocumentPage, WithoutTheSiteTheOfflineCopyAndWithoutThatUnavailableUntilRetried)
{
    Site site;
    // Taken before close and put into the options afterwards, so the address does not depend on
    // what the closed server reports.
    const int port = site.server.port();
    site.server.close(); // nothing listens any more
    WebsiteDocumentPage::Options options = site.options();
    options.origin.port = port;
    WebsiteDocumentPage page(WebsiteDocument::releaseNotes, site.surface, options);
    page.load();
    ASSERT_TRUE(settles(page, site.surface, 0, 0));
    ASSERT_EQ(site.surface.local.size(), 1);

    // The offline copy fails as well: unavailable, and the retry starts online again.
    page.navigationFailed(site.surface.last);
    EXPECT_EQ(page.state(), State::unavailable);
    page.load();
    // load leaves the unavailable state before it returns; otherwise the wait below would end at
    // once on the old state.
    EXPECT_EQ(page.state(), State::loading);
    EXPECT_FALSE(page.isOffline());
    ASSERT_TRUE(settles(page, site.surface, 0, 1));
    EXPECT_EQ(site.surface.local.size(), 2);

    // Without an offline copy at all the page is unavailable at once after the site failed.
    QFile::remove(site.copies.filePath("releasenotities/index.html"));
    page.load();
    ASSERT_TRUE(settles(page, site.surface, 0, 2));
    EXPECT_EQ(page.state(), State::unavailable);
    // Still 2: the page found the copy missing without asking the view to load it.
    EXPECT_EQ(site.surface.local.size(), 2);

    ScriptedSurface other;
    WebsiteDocumentPage::Options noCopies = options;
    noCopies.bundleRoot = std::nullopt;
    WebsiteDocumentPage bare(WebsiteDocument::privacy, other, noCopies);
    // Goes straight to the offline copy, without the site. With no bundle root the outcome is
    // known before the call returns, so nothing is waited for.
    bare.loadBundledPage();
    EXPECT_EQ(bare.state(), State::unavailable);
}

TEST(WebsiteDocumentPage, TheSiteIsNeverAskedWithoutContentRulesOrPastTheDeadline)
{
    Site site;
    site.surface.rulesInstall = false;
    WebsiteDocumentPage page(WebsiteDocument::releaseNotes, site.surface, site.options());
    page.load();
    // No wait is needed: without rules there is no request to wait for, and the fallback happens
    // within load.
    EXPECT_EQ(site.surface.local.size(), 1);
    EXPECT_TRUE(site.server.requests().isEmpty());
    EXPECT_FALSE(page.hasContentRules());

    Site slow;
    slow.server.serve("/releasenotities/", {200, "text/html", "", false, true});
    WebsiteDocumentPage waiting(WebsiteDocument::releaseNotes, slow.surface, slow.options(false, 300));
    waiting.load();
    ASSERT_TRUE(settles(waiting, slow.surface, 0, 0));
    EXPECT_EQ(slow.surface.local.size(), 1);
    EXPECT_TRUE(waiting.isOffline());
}

TEST(WebsiteDocumentPage, EnglishRequestsAndFallsBackToTheEnglishPages)
{
    Site site;
    WebsiteDocumentPage page(WebsiteDocument::releaseNotes, site.surface, site.options(true));
    EXPECT_TRUE(page.isEnglish());
    page.load();
    ASSERT_TRUE(settles(page, site.surface, 0, 0));
    // Exactly one request: the Dutch page is not tried before or after the English one.
    EXPECT_EQ(site.server.requests(), QStringList{"/releasenotities-en/"});
    ASSERT_EQ(site.surface.local.size(), 1);
    EXPECT_EQ(site.surface.local[0], site.copy("releasenotities-en/index.html"));
}

TEST(WebsiteDocumentPage, LinksStayInTheDocumentOrGoToTheBrowser)
{
    Site site;
    site.server.serve("/releasenotities/", {200, "text/html", "<a href=\"/releasenotities-en/\">English</a>"});
    site.server.serve("/releasenotities-en/", {404, "text/html", ""});
    WebsiteDocumentPage page(WebsiteDocument::releaseNotes, site.surface, site.options());
    page.load();
    ASSERT_TRUE(settles(page, site.surface, 0, 0));
    page.navigationFinished(site.surface.last);
    // A copy, because current changes as soon as the English page is loaded further on.
    const QUrl shown = site.surface.current;
    using D = WebsiteDocumentPage::Decision;

    // An anchor within the page is followed by the view itself; with a query it is refused.
    EXPECT_EQ(page.decideNavigation(shown.resolved(QUrl("#versie-0-1")), true, true), D::allow);
    EXPECT_EQ(page.decideNavigation(shown.resolved(QUrl("?v=1#versie-0-1")), true, true), D::cancel);
    // Another document, even on the site, and https or mailto links go to the browser or mail
    // program; http and other schemes go nowhere; new windows never open.
    EXPECT_EQ(page.decideNavigation(site.server.origin().resolved(QUrl("/licenties/")), true, true), D::cancel);
    EXPECT_EQ(page.decideNavigation(QUrl("https://zervikon.velmora.nl/licenties/"), true, true), D::cancel);
    EXPECT_EQ(page.decideNavigation(QUrl("mailto:support@velmora.nl"), true, true), D::cancel);
    EXPECT_EQ(page.decideNavigation(QUrl("http://example.org/"), true, true), D::cancel);
    // An https address that would otherwise be opened, but with the last argument false it is only
    // cancelled.
    EXPECT_EQ(page.decideNavigation(QUrl("https://example.org/form"), true, false), D::cancel);
    // Even the address already on show is cancelled when the second argument is false.
    EXPECT_EQ(page.decideNavigation(shown, false, true), D::cancel);
    EXPECT_EQ(site.opened, (QList<QUrl>{QUrl("https://zervikon.velmora.nl/licenties/"), QUrl("mailto:support@velmora.nl")}));
    EXPECT_EQ(page.state(), State::ready);

    // The English page of the same document is fetched and checked like the first; it fails, and
    // the fallback is the English offline copy.
    EXPECT_EQ(page.decideNavigation(site.server.origin().resolved(QUrl("/releasenotities-en/")), true, true), D::cancel);
    EXPECT_TRUE(page.isEnglish());
    ASSERT_TRUE(settles(page, site.surface, 1, 0));
    EXPECT_EQ(site.server.count("/releasenotities-en/"), 1);
    ASSERT_EQ(site.surface.local.size(), 1);
    EXPECT_EQ(site.surface.local[0], site.copy("releasenotities-en/index.html"));
}

TEST(WebsiteDocumentPage, TheLicenceNoticesMustBePlainText)
{
    // Both rounds serve the same bytes, so only the content type decides between showing the
    // notices and falling back.
    for (const QByteArray& type : {QByteArray("text/plain; charset=utf-8"), QByteArray("text/html")}) {
        Site site;
        site.server.serve("/licenties/", {200, "text/html", "<a href=\"notices.txt\">notices</a>"});
        site.server.serve("/licenties/notices.txt", {200, type, "Qt: LGPL-3.0"});
        WebsiteDocumentPage page(WebsiteDocument::licenses, site.surface, site.options());
        page.load();
        ASSERT_TRUE(settles(page, site.surface, 0, 0));
        page.navigationFinished(site.surface.last);
        EXPECT_EQ(page.decideNavigation(site.server.origin().resolved(QUrl("/licenties/notices.txt")), true, true),
                  WebsiteDocumentPage::Decision::cancel);
        ASSERT_TRUE(settles(page, site.surface, 1, 0));
        if (type.startsWith("text/plain")) {
            ASSERT_EQ(site.surface.shown.size(), 2);
            EXPECT_EQ(site.surface.shown[1].content, "Qt: LGPL-3.0");
        } else {
            ASSERT_EQ(site.surface.local.size(), 1);
            // The fallback is the document's index page, although Site also wrote an offline
            // notices.txt.
            EXPECT_EQ(site.surface.local[0], site.copy("licenties/index.html"));
        }
    }
}

TEST(WebsiteDocumentPage, AnEndedContentProcessFallsBackOneStepAtATime)
{
    Site site;
    site.server.serve("/privacybeleid/", {200, "text/html", "<html>privacy</html>"});
    site.write("privacybeleid/index.html", "<html>offline</html>");
    WebsiteDocumentPage page(WebsiteDocument::privacy, site.surface, site.options());
    page.load();
    ASSERT_TRUE(settles(page, site.surface, 0, 0));
    page.navigationFinished(site.surface.last);
    page.contentProcessTerminated();
    EXPECT_TRUE(page.isOffline());
    // The offline copy is requested inside contentProcessTerminated, so it can be checked without
    // waiting.
    ASSERT_EQ(site.surface.local.size(), 1);
    page.navigationFinished(site.surface.last);
    EXPECT_EQ(page.state(), State::ready);
    // The offline copy was on show this time, so there is no further step to fall back to.
    page.contentProcessTerminated();
    EXPECT_EQ(page.state(), State::unavailable);

    // A view that starts no navigation for the offline copy leaves the page unavailable.
    site.surface.refuseNavigations = true;
    page.load();
    // The site still answers properly, but showContent returns 0 and so does loadLocal after it.
    // Neither records anything, which leaves the state as the only sign of the outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.state() == State::unavailable; }, 10000));
}
