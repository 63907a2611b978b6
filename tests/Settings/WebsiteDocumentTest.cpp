// The web documents' addresses: the two paths of each document and language, which addresses a
// window may show online and offline, the language after a navigation, and the content rules.
#include "Zervikon/Settings/WebsiteDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::WebsiteDocuments;

namespace {
// The trailing slash matches the relative paths in Paths: this root followed by
// "releasenotities-en/index.html" gives the bundled address expected further down.
const QUrl offlineRoot = QUrl(QStringLiteral("qrc:/WebsiteDocuments/"));
// Gives a fresh Policy with both the site and the offline root, so a case that needs a window
// without copies has to build its own.
Policy policyOf(WebsiteDocument document) { return Policy(document, WebsiteOrigin::product(), offlineRoot); }
} // namespace

TEST(WebsiteDocument, RawValuesTitlesAndPaths)
{
    // QList compares in order, so adding, removing or reordering a document fails here.
    EXPECT_EQ(allCases(), (QList<WebsiteDocument>{WebsiteDocument::releaseNotes, WebsiteDocument::licenses, WebsiteDocument::privacy}));
    // The round trip needs a distinct raw value for each document; two equal ones could not both
    // parse back.
    for (const WebsiteDocument d : allCases())
        EXPECT_EQ(fromRawValue(rawValue(d)), d);
    // A raw value is neither the title, with its capital, nor a folder name with a language
    // suffix: the language is passed separately as a bool.
    EXPECT_EQ(fromRawValue("Licenties"), std::nullopt);
    EXPECT_EQ(fromRawValue("licenties-en"), std::nullopt);
    EXPECT_EQ(title(WebsiteDocument::releaseNotes), "Releasenotities");
    EXPECT_EQ(title(WebsiteDocument::licenses), "Licenties");
    EXPECT_EQ(title(WebsiteDocument::privacy), "Privacybeleid");
    // The first path is absolute on the site and ends in a slash; the second is relative to the
    // offline root and has to name index.html, since a resource address does not resolve to a
    // folder's index.
    EXPECT_EQ(paths(WebsiteDocument::releaseNotes, false), (Paths{"/releasenotities/", "releasenotities/index.html"}));
    EXPECT_EQ(paths(WebsiteDocument::privacy, true), (Paths{"/privacybeleid-en/", "privacybeleid-en/index.html"}));
    // The first language decides: "en" in second place after "nl-NL" does not count, the match is
    // case-sensitive, and an empty list falls back to Dutch.
    EXPECT_TRUE(prefersEnglish({"en-GB", "nl"}));
    EXPECT_FALSE(prefersEnglish({"nl-NL", "en"}));
    EXPECT_FALSE(prefersEnglish({"EN"}));
    EXPECT_FALSE(prefersEnglish({}));
    EXPECT_EQ(ProductSite::feedbackURL().scheme(), "https");
    EXPECT_EQ(ProductSite::feedbackURL().path(), "/feedback");
}

TEST(WebsiteDocument, OnlineEachWindowShowsOnlyItsOwnDocumentOnTheSite)
{
    // The fragment is ignored, but a query is refused even when empty, as in the row ending in
    // "/?". Scheme, host, port, user info and the case of the path must all match. The notices
    // file belongs to the licences alone, and there to the Dutch folder alone.
    struct Case {
        WebsiteDocument document;
        const char* url;
        bool permitted;
    } cases[] = {
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/", true},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities", true},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/index.html", true},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities-en/", true},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/#versie-0-1", true},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/?v=2", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/?", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/licenties/", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/licenties/notices.txt", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/Releasenotities/", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/oud.html", false},
        {WebsiteDocument::releaseNotes, "http://zervikon.velmora.nl/releasenotities/", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl:8443/releasenotities/", false},
        {WebsiteDocument::releaseNotes, "https://docent@zervikon.velmora.nl/releasenotities/", false},
        {WebsiteDocument::releaseNotes, "https://a:b@zervikon.velmora.nl/releasenotities/", false},
        {WebsiteDocument::releaseNotes, "https://velmora.nl/releasenotities/", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl.example/releasenotities/", false},
        {WebsiteDocument::licenses, "https://zervikon.velmora.nl/licenties/notices.txt", true},
        {WebsiteDocument::licenses, "https://zervikon.velmora.nl/licenties-en/index.html", true},
        {WebsiteDocument::licenses, "https://zervikon.velmora.nl/licenties-en/notices.txt", false},
        {WebsiteDocument::privacy, "https://zervikon.velmora.nl/privacybeleid-en", true},
        {WebsiteDocument::privacy, "qrc:/WebsiteDocuments/privacybeleid/index.html", false},
    };
    // The second argument of permits is the offline flag; with false, even a document's own
    // bundled copy is refused, as the last row shows.
    for (const Case& c : cases)
        EXPECT_EQ(policyOf(c.document).permits(QUrl(c.url), false), c.permitted) << c.url;
    // A missing address is refused, so a caller need not test for one first.
    EXPECT_FALSE(policyOf(WebsiteDocument::privacy).permits(std::nullopt, false));
}

TEST(WebsiteDocument, OfflineEachWindowShowsOnlyItsOwnCopies)
{
    // Offline the file must be named: the bare folder, accepted online, is refused here. One and
    // three slashes after "qrc:" count as the same address, and a path with ".." passes when it
    // resolves to the document's own copy.
    struct Case {
        WebsiteDocument document;
        const char* url;
        bool permitted;
    } cases[] = {
        {WebsiteDocument::releaseNotes, "qrc:/WebsiteDocuments/releasenotities/index.html", true},
        {WebsiteDocument::releaseNotes, "qrc:///WebsiteDocuments/releasenotities-en/index.html", true},
        {WebsiteDocument::releaseNotes, "qrc:/WebsiteDocuments/releasenotities/index.html#versie-0-1", true},
        {WebsiteDocument::releaseNotes, "qrc:/WebsiteDocuments/releasenotities/../releasenotities/index.html", true},
        {WebsiteDocument::releaseNotes, "qrc:/WebsiteDocuments/releasenotities/index.html?x", false},
        {WebsiteDocument::releaseNotes, "qrc:/WebsiteDocuments/licenties/index.html", false},
        {WebsiteDocument::releaseNotes, "qrc:/WebsiteDocuments/releasenotities/", false},
        {WebsiteDocument::releaseNotes, "file:///WebsiteDocuments/releasenotities/index.html", false},
        {WebsiteDocument::releaseNotes, "https://zervikon.velmora.nl/releasenotities/", false},
        {WebsiteDocument::licenses, "qrc:/WebsiteDocuments/licenties/notices.txt", true},
        {WebsiteDocument::licenses, "qrc:/WebsiteDocuments/licenties-en/notices.txt", false},
    };
    // With the offline flag set, the site's own page is refused too, so the two modes never accept
    // each other's addresses in these tables.
    for (const Case& c : cases)
        EXPECT_EQ(policyOf(c.document).permits(QUrl(c.url), true), c.permitted) << c.url;
    // Without an offline root no copy can be permitted or built: bundledURL gives nullopt instead
    // of a partial address.
    const Policy noCopies(WebsiteDocument::releaseNotes, WebsiteOrigin::product(), std::nullopt);
    EXPECT_FALSE(noCopies.permits(QUrl("qrc:/WebsiteDocuments/releasenotities/index.html"), true));
    EXPECT_EQ(noCopies.bundledURL(false), std::nullopt);
    // The bool selects English, here and in remoteURL.
    EXPECT_EQ(policyOf(WebsiteDocument::releaseNotes).bundledURL(true),
              QUrl("qrc:/WebsiteDocuments/releasenotities-en/index.html"));
    EXPECT_EQ(policyOf(WebsiteDocument::privacy).remoteURL(false), QUrl("https://zervikon.velmora.nl/privacybeleid/"));
}

TEST(WebsiteDocument, LanguageFollowsTheAllowedNavigation)
{
    // The second argument is the language before the navigation. The first four checks pass the
    // opposite of the expected answer, so the result has to come from the address.
    const Policy notes = policyOf(WebsiteDocument::releaseNotes);
    EXPECT_TRUE(notes.englishAfterNavigation(QUrl("https://zervikon.velmora.nl/releasenotities-en/"), false));
    EXPECT_TRUE(notes.englishAfterNavigation(QUrl("https://zervikon.velmora.nl/releasenotities-en"), false));
    EXPECT_TRUE(notes.englishAfterNavigation(QUrl("qrc:/WebsiteDocuments/releasenotities-en/index.html"), false));
    EXPECT_FALSE(notes.englishAfterNavigation(QUrl("https://zervikon.velmora.nl/releasenotities/"), true));
    const Policy licences = policyOf(WebsiteDocument::licenses);
    // The notices file exists in one folder for both languages, so its address says nothing about
    // the language and the current one stays: true remains true, false remains false.
    EXPECT_TRUE(licences.englishAfterNavigation(QUrl("https://zervikon.velmora.nl/licenties/notices.txt"), true));
    EXPECT_FALSE(licences.englishAfterNavigation(QUrl("https://zervikon.velmora.nl/licenties/notices.txt"), false));
}

TEST(WebsiteDocument, AnswersNeedASuccessStatusAndExactlyTheExpectedType)
{
    // acceptsResponse weighs three things: the address must belong to the document, the status
    // must be a success (204 passes, 301 and 404 do not), and the type must be the one expected
    // for that address.
    const Policy licences = policyOf(WebsiteDocument::licenses);
    const QUrl page("https://zervikon.velmora.nl/licenties/");
    const QUrl notices("https://zervikon.velmora.nl/licenties/notices.txt");
    EXPECT_TRUE(licences.acceptsResponse(page, 200, "text/html"));
    EXPECT_TRUE(licences.acceptsResponse(page, 204, "text/html"));
    EXPECT_FALSE(licences.acceptsResponse(page, 404, "text/html"));
    EXPECT_FALSE(licences.acceptsResponse(page, 301, "text/html"));
    EXPECT_FALSE(licences.acceptsResponse(page, 200, "text/plain"));
    EXPECT_FALSE(licences.acceptsResponse(page, 200, "application/xhtml+xml"));
    // The expected type depends on the address: plain text for the notices, HTML for the page, and
    // neither is accepted in place of the other.
    EXPECT_TRUE(licences.acceptsResponse(notices, 200, "text/plain"));
    EXPECT_FALSE(licences.acceptsResponse(notices, 200, "text/html"));
    // Status and type are right here; the answer is refused because the address belongs to another
    // document.
    EXPECT_FALSE(licences.acceptsResponse(QUrl("https://zervikon.velmora.nl/privacybeleid/"), 200, "text/html"));
    EXPECT_EQ(Policy::expectedMimeType(std::nullopt), "text/html");
}

TEST(WebsiteDocument, ContentRulesLetThroughOnlyTheDocumentsAssetsAndOfflineCopies)
{
    const QList<ContentRule> rules = contentRules(WebsiteOrigin::product(), offlineRoot);
    // An assertion, because the indexes below would otherwise run past the end of a shorter list.
    ASSERT_EQ(rules.size(), 15);
    // Order matters: this rule blocks everything and the later ones lift the block for what they
    // match. Placed last, it would block the permitted pages again.
    EXPECT_EQ(rules.first(), (ContentRule{".*", true}));
    // The dots of the host are escaped, or they would match any character. The first filter covers
    // the folder by prefix, the second ends in "$" for the address without a slash. Together they
    // keep out "/privacybeleidx/", which has neither a slash nor the end after the name.
    EXPECT_EQ(rules[1].urlFilter.toStdString(), "^https\\:\\/\\/zervikon\\.velmora\\.nl\\/releasenotities/");
    EXPECT_EQ(rules[2].urlFilter.toStdString(), "^https\\:\\/\\/zervikon\\.velmora\\.nl\\/releasenotities$");
    for (int i = 1; i < rules.size(); ++i)
        EXPECT_FALSE(rules[i].blocks) << i;

    // Text that does not parse gives an empty array, so the size check also catches malformed
    // JSON.
    const QJsonArray json = QJsonDocument::fromJson(contentRulesJSON(rules)).array();
    ASSERT_EQ(json.size(), 15);
    EXPECT_EQ(json[0].toObject()["trigger"].toObject()["url-filter"].toString(), ".*");
    EXPECT_EQ(json[0].toObject()["action"].toObject()["type"].toString(), "block");
    EXPECT_EQ(json[14].toObject()["action"].toObject()["type"].toString(), "ignore-previous-rules");

    // Applies the same list in code, so the block and its exceptions are tested by their combined
    // effect on an address and not just by their text.
    const ContentRuleSet set(rules);
    for (const char* through : {"https://zervikon.velmora.nl/releasenotities/", "https://zervikon.velmora.nl/privacybeleid-en",
                                "https://zervikon.velmora.nl/licenties/notices.txt", "https://zervikon.velmora.nl/assets/site.css",
                                "qrc:/WebsiteDocuments/licenties/index.html", "qrc:///WebsiteDocuments/assets/style.css"})
        EXPECT_TRUE(set.allows(QUrl(through))) << through;
    for (const char* blocked : {"https://zervikon.velmora.nl/", "https://zervikon.velmora.nl/account/",
                                "https://zervikon.velmora.nl/privacybeleidx/", "http://zervikon.velmora.nl/releasenotities/",
                                "https://tracker.example/pixel.gif", "qrc:/icons/house.svg", "file:///etc/passwd"})
        EXPECT_FALSE(set.allows(QUrl(blocked))) << blocked;
    // The scheme decides here: https and mailto may leave the app, http and file may not, and the
    // host need not be the product's.
    EXPECT_TRUE(opensExternally(QUrl("https://example.org")));
    EXPECT_TRUE(opensExternally(QUrl("mailto:support@velmora.nl")));
    EXPECT_FALSE(opensExternally(QUrl("http://example.org")));
    EXPECT_FALSE(opensExternally(QUrl("file:///etc/passwd")));
}
