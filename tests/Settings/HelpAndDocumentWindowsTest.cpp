// The help window over the app's help book and over books on disk, the About panel, and the web
// document windows with a scripted view against a loopback site.
#include "Platform/Info/AppInfo.h"
#include "Zervikon/Settings/HelpBookReader.h"
#include "Zervikon/Settings/HelpWindow.h"
#include "Zervikon/Settings/ReleaseNotesWindow.h"
#include "Zervikon/Settings/WebsiteDocumentView.h"
#include "Zervikon/Settings/ZervikonAboutWindow.h"
#include "tests/support/Appearance.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/ui/AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace HelpAndDocumentWindowsTest {

using Chapters = QList<HelpChapter>;
// The order counts, as this list is compared with the rows from top to bottom. The start page is
// not in it because it has no row.
const Chapters everyChapter{HelpChapter::assigning, HelpChapter::linking, HelpChapter::grading, HelpChapter::analyze,
                            HelpChapter::discussion};

// The help window's content, shown.
struct Help {
    // The location can be replaced to test a book on disk or none at all. The content is resized
    // and shown at once, so the widgets behave as they do in a window.
    explicit Help(const QString& location = HelpBook::defaultLocation()) : content(location)
    {
        content.resize(850, 720);
        content.show();
    }
    // Read from the text browser itself, so the checks see the page that is displayed and not
    // merely the one that was asked for.
    QUrl page() const { return content.reader().view()->source(); }
    QString pageName() const { return page().fileName(); }
    // Selects the row as a click would, by making it current. Rows carry their chapter as a number
    // in the user role. When a search has filtered the chapter out, nothing matches and the
    // selection stays as it was.
    void choose(HelpChapter chapter)
    {
        for (int i = 0; i < content.chapterList()->count(); ++i)
            if (HelpChapter(content.chapterList()->item(i)->data(Qt::UserRole).toInt()) == chapter)
                content.chapterList()->setCurrentRow(i);
    }
    HelpWindowContent content;
};

// Every relative link of a page: its file and its fragment.
QList<QUrl> links(const QString& html)
{
    QList<QUrl> out;
    // Static, so the pattern is compiled once. It takes what stands between double quotes after
    // href.
    static const QRegularExpression href(QStringLiteral(R"re(href\s*=\s*"([^"]*)")re"));
    for (auto match = href.globalMatch(html); match.hasNext();) {
        const QUrl url(match.next().captured(1));
        // An address with a scheme, such as mailto: or https:, leads out of the book and is
        // skipped; grading.html#toetsen has none and is kept.
        if (url.scheme().isEmpty())
            out << url;
    }
    return out;
}

// A file that can't be opened reads as empty text, so a check for a title or an id in it fails
// with its own message.
QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace HelpAndDocumentWindowsTest

using namespace HelpAndDocumentWindowsTest;

// Goes through the pages of the installed book itself, so a renamed file, title or anchor in the
// help text fails here.
TEST(HelpWindow, TheAppsBookHasEveryChapterWithoutDeadLinks)
{
    const HelpBook book;
    ASSERT_TRUE(book.isAvailable());
    const QString root = HelpBook::defaultLocation();
    for (const HelpChapter chapter : HelpChapters::allCases()) {
        ASSERT_TRUE(book.pages().contains(chapter)) << HelpChapters::rawValue(chapter).toStdString();
        // The raw value of a chapter is also its file name without the extension.
        const QString html = read(root + "/" + HelpChapters::rawValue(chapter) + ".html");
        // Each chapter page is titled as its row.
        EXPECT_TRUE(html.contains("<title>" + HelpChapters::title(chapter) + "</title>"))
            << HelpChapters::rawValue(chapter).toStdString();
        EXPECT_TRUE(html.contains("<h1>" + HelpChapters::title(chapter) + "</h1>")) << HelpChapters::rawValue(chapter).toStdString();
        // The lower bound catches a page that exists but from which the search got little or no
        // text.
        EXPECT_GT(book.searchableText().value(chapter).size(), 1000) << HelpChapters::rawValue(chapter).toStdString();
        for (const QUrl& link : links(html)) {
            // The style sheet is a valid relative link but not a chapter, so the lookup below
            // would reject it.
            if (link.path() == "style.css")
                continue;
            // Links are resolved against the page they stand on. One that consists of a fragment
            // alone resolves to that same page, so its anchor is looked up there.
            const QUrl target = book.pages().value(chapter).resolved(link);
            EXPECT_TRUE(book.chapter(target)) << HelpChapters::rawValue(chapter).toStdString() << " → "
                                              << link.toString().toStdString();
            if (link.hasFragment())
                EXPECT_TRUE(read(root + "/" + target.fileName()).contains("id=\"" + link.fragment() + "\""))
                    << link.toString().toStdString();
        }
        // No keys of another desktop.
        EXPECT_FALSE(html.contains("⌘") || html.contains("Cmd") || html.contains("macOS") || html.contains("Finder"))
            << HelpChapters::rawValue(chapter).toStdString();
    }
    // The search reads the pages: a phrase that the page breaks over two lines is found.
    EXPECT_EQ(book.results("hierop uitlijnen"), Chapters{HelpChapter::grading});
    // The whole result list is compared, so the term must be found in this chapter and in no
    // other. A new mention elsewhere in the help text makes this fail.
    EXPECT_EQ(book.results("toetsvolgorde"), Chapters{HelpChapter::discussion});
    EXPECT_EQ(book.results("A3-overdruk exporteren"), Chapters{HelpChapter::analyze});
}

TEST(HelpWindow, OpensAtTheStartPageWithNoRowSelected)
{
    Help help;
    EXPECT_EQ(help.pageName(), "index.html");
    EXPECT_EQ(help.content.reader().current(), HelpChapter::home);
    EXPECT_EQ(help.content.listedChapters(), everyChapter);
    // The start page is shown but has no row, so the selection has to be empty and not fall on the
    // first chapter.
    EXPECT_EQ(help.content.selectedChapter(), std::nullopt);
    EXPECT_EQ(help.content.chapterList()->item(2)->text(), "Zervikon");
    EXPECT_FALSE(help.content.backButton()->isEnabled());
    EXPECT_FALSE(help.content.forwardButton()->isEnabled());
    EXPECT_TRUE(help.content.homeButton()->isEnabled());
    EXPECT_FALSE(help.content.showsUnavailable());
}

// Follows one reader through rows, back, forward, links and the start button. Each step builds on
// the page the previous one left, so the order of the steps matters.
TEST(HelpWindow, ARowShowsItsChapterAndTheButtonsStepThroughWhatWasShown)
{
    Help help;
    help.choose(HelpChapter::grading);
    EXPECT_EQ(help.pageName(), "grading.html");
    EXPECT_EQ(help.content.selectedChapter(), HelpChapter::grading);
    EXPECT_TRUE(help.content.backButton()->isEnabled());
    EXPECT_FALSE(help.content.forwardButton()->isEnabled());

    // The row of the page shown loads nothing.
    const bool couldGoForward = help.content.reader().canGoForward();
    help.choose(HelpChapter::grading);
    EXPECT_EQ(help.content.reader().canGoForward(), couldGoForward);

    help.content.backButton()->click();
    EXPECT_EQ(help.pageName(), "index.html");
    // Going back must clear the selection as well, since the row would otherwise name a page that
    // is no longer shown.
    EXPECT_EQ(help.content.selectedChapter(), std::nullopt);
    EXPECT_FALSE(help.content.backButton()->isEnabled());
    EXPECT_TRUE(help.content.forwardButton()->isEnabled());
    help.content.forwardButton()->click();
    EXPECT_EQ(help.content.selectedChapter(), HelpChapter::grading);

    // Links within the book are followed, to the anchor; others do nothing.
    help.content.reader().followLink(QUrl("analyze.html"));
    EXPECT_EQ(help.content.selectedChapter(), HelpChapter::analyze);
    // A link to another page with a fragment moves both the page and the selected row, and keeps
    // the fragment in the source address.
    help.content.reader().followLink(QUrl("grading.html#toetsen"));
    EXPECT_EQ(help.page().fragment(), "toetsen");
    EXPECT_EQ(help.content.selectedChapter(), HelpChapter::grading);
    // Four kinds of link that are not pages of the book: a website, a mail address, a file that is
    // no chapter, and a path outside the folder. The page from the step before must remain.
    for (const char* elsewhere : {"https://zervikon.velmora.nl/", "mailto:support@velmora.nl", "style.css", "../x.html"}) {
        help.content.reader().followLink(QUrl(QString::fromLatin1(elsewhere)));
        EXPECT_EQ(help.pageName(), "grading.html") << elsewhere;
    }

    // The start page button also works on the start page.
    help.content.homeButton()->click();
    EXPECT_EQ(help.pageName(), "index.html");
    EXPECT_TRUE(help.content.homeButton()->isEnabled());
}

// The search changes which rows are listed, not which page is shown. The selection is derived from
// the two: it is set only while the row of the shown page is listed.
TEST(HelpWindow, TheSearchFiltersTheRowsAndKeepsThePageShown)
{
    Help help;
    help.choose(HelpChapter::grading);
    help.content.searchField()->setText("overdruk");
    EXPECT_EQ(help.content.listedChapters(), Chapters{HelpChapter::analyze});
    EXPECT_EQ(help.content.selectedChapter(), std::nullopt);
    EXPECT_EQ(help.pageName(), "grading.html");

    // Spaces alone count as no search, so the full list returns, and with it the row of the page
    // that stayed open.
    help.content.searchField()->setText("   ");
    EXPECT_EQ(help.content.listedChapters(), everyChapter);
    EXPECT_EQ(help.content.selectedChapter(), HelpChapter::grading);
    help.content.searchField()->setText("qwxz");
    EXPECT_TRUE(help.content.listedChapters().isEmpty());
    help.content.searchField()->clear();
    EXPECT_EQ(help.content.selectedChapter(), HelpChapter::grading);
}

TEST(HelpWindow, WithoutABookItSaysSo)
{
    QTemporaryDir empty;
    // The folder exists but the book in it does not, so the path is valid and there is nothing to
    // read.
    Help help(empty.filePath("Zervikon.help"));
    EXPECT_TRUE(help.content.showsUnavailable());
    EXPECT_FALSE(help.content.homeButton()->isEnabled());
    // The disabled button gives its reason to assistive technology as well.
    EXPECT_EQ(help.content.homeButton()->accessibleDescription(), "Hulpinformatie niet beschikbaar");
    EXPECT_TRUE(help.content.listedChapters().isEmpty());
}

// --- About --------------------------------------------------------------------------------------

namespace HelpAndDocumentWindowsTest {

// A web view that shows nothing: it reports every load as finished at once.
class ShownView final : public WebsiteDocumentView {
public:
    using WebsiteDocumentView::WebsiteDocumentView;
    // The page is kept as the receiver of the load results; finish() reports nothing while there
    // is none.
    void attach(WebsiteDocumentPage& page) override { page_ = &page; }
    QString documentTitle() const override { return {}; }
    // Answers that the rules were installed, without looking at them.
    bool installContentRules(const QList<WebsiteDocuments::ContentRule>&) override { return true; }
    // Content handed over directly counts as shown, whatever the bytes are.
    quint64 showContent(const QByteArray&, const QString&, const QUrl& url) override { return finish(url, true); }
    // Succeeds only if the file exists, so an offline copy that was not written ends as a failed
    // navigation.
    quint64 loadLocal(const QUrl& url) override
    {
        ++localLoads;
        return finish(url, QFile::exists(url.toLocalFile()));
    }
    void stopLoading() override {}
    QUrl shownURL() const override { return shown_; }

    int localLoads = 0;

private:
    // Gives each load a new number and reports its end from the event loop. The caller therefore
    // has the returned number before the report with that number arrives. With the view as context
    // object, Qt drops the pending report when the view is destroyed.
    quint64 finish(const QUrl& url, bool ok)
    {
        const quint64 id = ++last_;
        shown_ = url;
        QTimer::singleShot(0, this, [this, id, ok] {
            if (page_)
                ok ? page_->navigationFinished(id) : page_->navigationFailed(id);
        });
        return id;
    }
    WebsiteDocumentPage* page_ = nullptr;
    quint64 last_ = 0;
    QUrl shown_;
};

// The document windows over shown views, a loopback site and an offline folder.
struct DocumentWindows {
    LoopbackHttpServer site;
    QTemporaryDir copies;
    // Plain pointers to views that the factory hands over to its caller, in the order they were
    // made. They are valid only as long as those views live.
    QList<ShownView*> views;

    DocumentWindows()
    {
        // The windows are held outside this object and can survive a test, so old ones are closed
        // before the new factory and options are set.
        ReleaseNotesWindow::closeAllForTesting();
        // Called whenever a document window needs a view. The pointer is noted before ownership
        // passes on, so that a test can ask the view what it shows.
        ReleaseNotesWindow::setViewFactoryForTesting([this](QWidget* parent) {
            auto view = std::make_unique<ShownView>(parent);
            views << view.get();
            return view;
        });
        WebsiteDocumentPage::Options options;
        options.origin = WebsiteOrigin{"http", "127.0.0.1", site.port()};
        // The closing slash makes the address name the folder; when a relative path is resolved
        // against a base without it, the last part is replaced.
        options.bundleRoot = QUrl::fromLocalFile(copies.path() + "/");
        options.isEnglish = false;
        // Shorter than the five seconds settles() waits, so a site that stays silent ends in a
        // state the test can check.
        options.timeoutMilliseconds = 3000;
        ReleaseNotesWindow::setPageOptionsForTesting(options);
    }
    // The factory captures this object, so it must be removed before the object goes. Closing the
    // windows comes first, while the site and the folder still exist.
    ~DocumentWindows()
    {
        ReleaseNotesWindow::closeAllForTesting();
        ReleaseNotesWindow::setViewFactoryForTesting({});
        ReleaseNotesWindow::setPageOptionsForTesting(std::nullopt);
    }
    void serve(const QString& path) { site.serve(path, {200, "text/html; charset=utf-8", "<html><body>site</body></html>"}); }
    // Creates the folders on the way, since a copy such as privacybeleid/index.html lies one level
    // down.
    void writeCopy(const QString& relative)
    {
        QDir().mkpath(QFileInfo(copies.filePath(relative)).path());
        QFile file(copies.filePath(relative));
        file.open(QIODevice::WriteOnly);
        file.write("<html><body>copy</body></html>");
    }
    // Waits until the document has a window that is no longer loading. Ready and unavailable both
    // count as settled, so callers check the state themselves. It gives false when there is still
    // no window, or one still loading, after five seconds.
    static bool settles(WebsiteDocument document)
    {
        return QTest::qWaitFor(
            [document] {
                ReleaseNotesWindow* w = ReleaseNotesWindow::existing(document);
                return w && w->page().state() != WebsiteDocumentPage::State::loading;
            },
            5000);
    }
    // The window must exist already, as the pointer is used directly. A cover also counts as
    // absent while its window is hidden.
    static bool covers(WebsiteDocument document, const char* name)
    {
        QWidget* cover = ReleaseNotesWindow::existing(document)->findChild<QWidget*>(QString::fromLatin1(name));
        return cover && cover->isVisible();
    }
};

} // namespace HelpAndDocumentWindowsTest

TEST(AboutWindow, OnePanelWhileVisibleAndAFreshOneAfterClosing)
{
    DocumentWindows documents;
    AppInfo::setMainForTesting(AppInfo(QJsonObject{{"CFBundleShortVersionString", "0.1.0"}, {"CFBundleVersion", "1"}}));

    ZervikonAboutWindow::show();
    // The guarded pointer becomes null when the panel is deleted, which is how the test later
    // tells a fresh panel from a reused one.
    QPointer<QWidget> first = ZervikonAboutWindow::panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Over Zervikon");
    EXPECT_EQ(first->findChild<QLabel*>("about-version")->text(), "Versie 0.1.0 (1)");
    EXPECT_TRUE(first->findChild<QLabel*>("about-email")->text().contains("mailto:support@velmora.nl"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of difference is allowed, because centring an odd size in an even one has to
    // round.
    EXPECT_LE(std::abs(first->geometry().center().x() - screen.center().x()), 1);

    ZervikonAboutWindow::show();
    EXPECT_EQ(ZervikonAboutWindow::panel(), first.data());

    first->close();
    ZervikonAboutWindow::show();
    // The closed panel stays until the next show(), which replaces it; from then on the old
    // pointer is null.
    EXPECT_FALSE(first);
    ASSERT_TRUE(ZervikonAboutWindow::panel());
    EXPECT_TRUE(ZervikonAboutWindow::panel()->isVisible());

    // "Licenties" opens the licences and closes the panel; "Privacybeleid" the same.
    ZervikonAboutWindow::panel()->findChild<QPushButton*>("licenties")->click();
    ASSERT_TRUE(ReleaseNotesWindow::existing(WebsiteDocument::licenses));
    EXPECT_TRUE(ReleaseNotesWindow::existing(WebsiteDocument::licenses)->isVisible());
    // After closing, panel() still returns the object, so visibility is what tells that it was
    // closed.
    EXPECT_FALSE(ZervikonAboutWindow::panel()->isVisible());
    ZervikonAboutWindow::show();
    ZervikonAboutWindow::panel()->findChild<QPushButton*>("privacybeleid")->click();
    EXPECT_TRUE(ReleaseNotesWindow::existing(WebsiteDocument::privacy)->isVisible());
    EXPECT_FALSE(ZervikonAboutWindow::panel()->isVisible());

    EXPECT_EQ(ZervikonAboutContent::versionLine("1.2", "34"), "Versie 1.2 (34)");
    // Deleted by hand so that no closed panel is left behind for the tests that follow.
    delete ZervikonAboutWindow::panel();
    // A build number that is not a text shows as empty.
    AppInfo::setMainForTesting(AppInfo(QJsonObject{{"CFBundleShortVersionString", "0.1.0"}, {"CFBundleVersion", 1}}));
    // The version is given as the JSON number 1, not as text, and is not converted.
    EXPECT_EQ(ZervikonAboutWindow::build(), "");
    AppInfo::setMainForTesting(std::nullopt);
}

// The About panel and the web documents as the teacher opens them, from the running app's menus:
// the panel shows the version and build of the app's information file; each document has one
// window, which the menu and the panel's buttons bring forward without loading it again.
class DocumentsFromTheMenus : public AppFixture {
protected:
    // As a member of the fixture it is set up after the base class and taken down before it, so
    // the replaced views and options are in place whenever a test body runs.
    DocumentWindows documents;
};

TEST_F(DocumentsFromTheMenus, AboutAndEachDocumentOpenOneWindowThatTheMenusBringForward)
{
    // Set before the app is launched and the panel opened, so both work with these values.
    AppInfo::setMainForTesting(AppInfo(QJsonObject{{"CFBundleShortVersionString", "2.4.0"}, {"CFBundleVersion", "317"}}));
    for (const char* path : {"/licenties/", "/privacybeleid/", "/releasenotities/"})
        documents.serve(path);
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);

    m->action("about")->trigger();
    QPointer<QWidget> about = ZervikonAboutWindow::panel();
    ASSERT_TRUE(about && about->isVisible());
    EXPECT_EQ(about->windowTitle(), "Over Zervikon");
    EXPECT_EQ(about->findChild<QLabel*>("about-name")->text(), "Zervikon");
    EXPECT_EQ(about->findChild<QLabel*>("about-version")->text(), "Versie 2.4.0 (317)");
    m->action("about")->trigger();
    // Choosing the command while the panel is visible must give the same object, not a second
    // panel.
    EXPECT_EQ(ZervikonAboutWindow::panel(), about.data());

    const struct {
        const char* command;
        WebsiteDocument document;
        const char* title;
        const char* path;
    } items[] = {{"licenses", WebsiteDocument::licenses, "Licenties", "/licenties/"},
                 {"privacy", WebsiteDocument::privacy, "Privacybeleid", "/privacybeleid/"},
                 {"releaseNotes", WebsiteDocument::releaseNotes, "Releasenotities", "/releasenotities/"}};
    // Each document is opened twice from the menu: the first time it loads, the second time the
    // same window has to come forward.
    for (const auto& item : items) {
        SCOPED_TRACE(item.command);
        m->action(item.command)->trigger();
        ASSERT_TRUE(DocumentWindows::settles(item.document));
        ReleaseNotesWindow* window = ReleaseNotesWindow::existing(item.document);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), item.title);
        EXPECT_EQ(window->page().state(), WebsiteDocumentPage::State::ready);
        m->action(item.command)->trigger();
        EXPECT_EQ(ReleaseNotesWindow::existing(item.document), window);
        // Gives a second request the time to reach the site; without this pause a count of 1 could
        // merely be too early.
        settle();
        EXPECT_EQ(documents.site.count(item.path), 1) << "shown again, not loaded again";
    }

    // The panel's "Licenties": the licences' one window comes forward and the panel closes.
    ZervikonAboutWindow::show();
    ASSERT_TRUE(ZervikonAboutWindow::panel()->isVisible());
    ZervikonAboutWindow::panel()->findChild<QPushButton*>("licenties")->click();
    EXPECT_FALSE(ZervikonAboutWindow::panel()->isVisible());
    EXPECT_TRUE(ReleaseNotesWindow::existing(WebsiteDocument::licenses)->isVisible());
    settle();
    // Still the one request from the menu: opening the licences from the panel must reuse the
    // loaded page.
    EXPECT_EQ(documents.site.count("/licenties/"), 1);
    AppInfo::setMainForTesting(std::nullopt);
}

// The About panel with the version and build of an information file, light and dark.
TEST(XvfbScreenshot, TheAboutPanelLightAndDark)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    AppInfo::setMainForTesting(AppInfo(QJsonObject{{"CFBundleShortVersionString", "2.4.0"}, {"CFBundleVersion", "317"}}));
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ZervikonAboutWindow::show();
        QWidget* panel = ZervikonAboutWindow::panel();
        ASSERT_TRUE(panel);
        QTest::qWait(300);
        EXPECT_TRUE(panel->grab().save(screenshotFolder() + (dark ? "/about-dark.png" : "/about-light.png")));
        // Closing makes the next show() build a new panel, so the dark picture is taken of one
        // created under the dark palette.
        panel->close();
    }
    QApplication::setPalette(original);
    AppInfo::setMainForTesting(std::nullopt);
}

// --- The web document windows ------------------------------------------------------------------

TEST(DocumentWindow, TakesMostOfTheScreenAtMost780Wide)
{
    // The width stops at 780 although the screen offers 1440; the height of 743 is about 85
    // percent of the available 875.
    EXPECT_EQ(ReleaseNotesWindow::frameOn(QRect(0, 25, 1440, 875)).size(), QSize(780, 743));
    // Centred, the left edge is (1440 - 780) / 2 = 330 and the last column 1109. QRect takes the
    // middle of those, 719.5, rounded down to 719.
    EXPECT_EQ(ReleaseNotesWindow::frameOn(QRect(0, 25, 1440, 875)).center().x(), 719);
    // A screen narrower than 780 is filled over its whole width.
    EXPECT_EQ(ReleaseNotesWindow::frameOn(QRect(0, 0, 700, 600)).width(), 700);
}

// Follows one window through loading, moving, showing again and reopening. The request count of
// the site separates bringing forward, which leaves it at 1, from reopening, which raises it to 2.
TEST(DocumentWindow, AVisibleWindowComesForwardAndAReopenedOneLoadsTheSiteAgain)
{
    DocumentWindows documents;
    documents.serve("/releasenotities/");
    ReleaseNotesWindow::show(WebsiteDocument::releaseNotes);
    ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::releaseNotes));
    ReleaseNotesWindow* window = ReleaseNotesWindow::existing(WebsiteDocument::releaseNotes);
    EXPECT_EQ(window->windowTitle(), "Releasenotities");
    EXPECT_EQ(window->page().state(), WebsiteDocumentPage::State::ready);
    EXPECT_FALSE(window->page().isOffline());
    EXPECT_FALSE(DocumentWindows::covers(WebsiteDocument::releaseNotes, "website-document-loading"));
    EXPECT_EQ(documents.site.count("/releasenotities/"), 1);
    const QRect expected = ReleaseNotesWindow::frameOn(QGuiApplication::primaryScreen()->availableGeometry());
    // Only the size is compared here; the position is checked after reopening, once the window has
    // been moved away from it.
    EXPECT_EQ(window->size(), expected.size());

    // Visible: forward, unchanged, not loaded again.
    window->move(window->pos() + QPoint(40, 30));
    // Read back after the move, so the comparison uses the position the window really got.
    const QPoint moved = window->pos();
    ReleaseNotesWindow::show(WebsiteDocument::releaseNotes);
    EXPECT_EQ(ReleaseNotesWindow::existing(WebsiteDocument::releaseNotes), window);
    EXPECT_EQ(window->pos(), moved);
    // A reload would show up as a second request within this time.
    QTest::qWait(50);
    EXPECT_EQ(documents.site.count("/releasenotities/"), 1);

    // Closed, then shown again: centred again and loaded from the site again.
    window->close();
    EXPECT_FALSE(window->isVisible());
    ReleaseNotesWindow::show(WebsiteDocument::releaseNotes);
    ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::releaseNotes));
    // Closing hides the window but keeps the object, so reopening must return the same pointer.
    EXPECT_EQ(ReleaseNotesWindow::existing(WebsiteDocument::releaseNotes), window);
    // The window had been moved by 40 and 30 pixels, so this shows that reopening centres it
    // afresh.
    EXPECT_EQ(window->pos(), expected.topLeft());
    EXPECT_EQ(documents.site.count("/releasenotities/"), 2);

    // The three documents each have a window of their own.
    ReleaseNotesWindow::show(WebsiteDocument::licenses);
    ReleaseNotesWindow::show(WebsiteDocument::privacy);
    EXPECT_NE(ReleaseNotesWindow::existing(WebsiteDocument::licenses), window);
    EXPECT_NE(ReleaseNotesWindow::existing(WebsiteDocument::privacy), ReleaseNotesWindow::existing(WebsiteDocument::licenses));
    // Opening the other two documents leaves this window open.
    EXPECT_TRUE(window->isVisible());
}

TEST(DocumentWindow, TheOfflineCopyThenThePageNotAvailableUntilRetried)
{
    DocumentWindows documents;
    // The site has no page at this address, so only the copy on disk can make the document ready.
    documents.writeCopy("privacybeleid/index.html");
    ReleaseNotesWindow::show(WebsiteDocument::privacy);
    ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::privacy));
    EXPECT_EQ(ReleaseNotesWindow::existing(WebsiteDocument::privacy)->page().state(), WebsiteDocumentPage::State::ready);
    EXPECT_TRUE(ReleaseNotesWindow::existing(WebsiteDocument::privacy)->page().isOffline());

    // This document has neither a page on the site nor a copy, so both attempts fail and the cover
    // appears.
    ReleaseNotesWindow::show(WebsiteDocument::licenses);
    ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::licenses));
    ReleaseNotesWindow* licences = ReleaseNotesWindow::existing(WebsiteDocument::licenses);
    EXPECT_EQ(licences->page().state(), WebsiteDocumentPage::State::unavailable);
    EXPECT_TRUE(DocumentWindows::covers(WebsiteDocument::licenses, "website-document-unavailable"));
    // The site counts requests it has no page for as well, which makes this first attempt visible.
    EXPECT_EQ(documents.site.count("/licenties/"), 1);

    // "Opnieuw proberen" asks the site again; now it answers.
    documents.serve("/licenties/");
    licences->findChild<QPushButton*>("website-document-retry")->click();
    // This needs the click to put the page back into loading at once. If it were still unavailable
    // here, the wait would end immediately and the next check would fail.
    ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::licenses));
    EXPECT_EQ(licences->page().state(), WebsiteDocumentPage::State::ready);
    EXPECT_FALSE(DocumentWindows::covers(WebsiteDocument::licenses, "website-document-unavailable"));
    EXPECT_EQ(documents.site.count("/licenties/"), 2);
}

// A site whose reply head never ends, or is too large or too long, fails within the head's bounds
// long before the page's deadline: the window shows "Pagina niet beschikbaar" while there is no
// offline copy, and the offline copy once there is one.
TEST(DocumentWindow, AReplyHeadOutOfBoundsEndsInTheOfflineCopyOrThePageNotAvailable)
{
    using Reply = LoopbackHttpsServer::Reply;
    // Each reply is made by a function, so the retry gets a fresh one. The large header is 64 <<
    // 20 = 67108864 bytes.
    const struct {
        const char* name;
        std::function<Reply()> reply;
    } cases[] = {
        {"endless header lines", &Reply::endlessHeaders},
        {"a 64 MiB header", [] { return Reply::hugeHeader(qint64(64) << 20); }},
        {"150 header lines", [] { return Reply::manyHeaders(150); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, which closes the window of the previous case and starts with an
        // empty folder for copies.
        DocumentWindows documents;
        LoopbackHttpsServer site(LoopbackHttpsServer::Options{true});
        site.setHandler([&](const LoopbackHttpsServer::Request&) { return c.reply(); });
        WebsiteDocumentPage::Options options;
        options.origin = WebsiteOrigin{"http", "127.0.0.1", int(site.port())};
        options.bundleRoot = QUrl::fromLocalFile(documents.copies.path() + "/");
        options.isEnglish = false;
        // Far beyond the wait below: only the head's bounds can end these fetches in time.
        options.timeoutMilliseconds = 10 * 60 * 1000;
        // Replaces the options that DocumentWindows has just set, so it must come after that
        // object and before the window is shown. Its destructor clears them again.
        ReleaseNotesWindow::setPageOptionsForTesting(options);

        ReleaseNotesWindow::show(WebsiteDocument::releaseNotes);
        ReleaseNotesWindow* window = ReleaseNotesWindow::existing(WebsiteDocument::releaseNotes);
        // The wait lasts five seconds against a deadline of ten minutes, so settling here cannot
        // come from the page's timeout.
        ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::releaseNotes));
        EXPECT_EQ(window->page().state(), WebsiteDocumentPage::State::unavailable);
        EXPECT_TRUE(DocumentWindows::covers(WebsiteDocument::releaseNotes, "website-document-unavailable"));

        // Written only now, so the first load had nothing to fall back on and the retry does.
        documents.writeCopy("releasenotities/index.html");
        window->findChild<QPushButton*>("website-document-retry")->click();
        ASSERT_TRUE(DocumentWindows::settles(WebsiteDocument::releaseNotes));
        EXPECT_EQ(window->page().state(), WebsiteDocumentPage::State::ready);
        EXPECT_TRUE(window->page().isOffline());
        // The last view made must show the file itself, which proves that the ready state comes
        // from the copy and not from the site.
        EXPECT_EQ(documents.views.last()->shownURL(), QUrl::fromLocalFile(documents.copies.filePath("releasenotities/index.html")));
        // One request for the first load and one for the retry: the site is asked again even
        // though a copy now exists.
        EXPECT_EQ(site.requests().size(), 2);
    }
}
