#pragma once
// The three documents of the product's website shown inside the app (release notes, licences,
// privacy policy), the site they come from, their offline copies and the rules that keep each
// document window on its own document.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace zv {

enum class WebsiteDocument { releaseNotes, licenses, privacy };

// The site of the product server: scheme, host and port (none on the real site). Tests point it
// at a loopback server.
struct WebsiteOrigin {
    QString scheme;
    QString host;
    int port = -1;

    // https://zervikon.velmora.nl
    static WebsiteOrigin product();
    // The origin the app uses: the product's, or the one set for tests.
    static WebsiteOrigin current();
    static void setCurrentForTesting(std::optional<WebsiteOrigin> origin);

    // "https://zervikon.velmora.nl", without a trailing slash.
    QString text() const;
    QUrl url(const QString& path) const;
    friend bool operator==(const WebsiteOrigin&, const WebsiteOrigin&) = default;
};

// The maker's addresses that the Help menu and the About window open.
namespace ProductSite {
QUrl feedbackURL();
QString supportEmail();
} // namespace ProductSite

namespace WebsiteDocuments {

QList<WebsiteDocument> allCases();
QString rawValue(WebsiteDocument document);
std::optional<WebsiteDocument> fromRawValue(const QString& raw);
QString title(WebsiteDocument document);

struct Paths {
    QString remote;  // "/releasenotities/": a path on the site
    QString bundled; // "releasenotities/index.html": below the offline folder
    friend bool operator==(const Paths&, const Paths&) = default;
};
Paths paths(WebsiteDocument document, bool isEnglish);

// The language of a new page: English when the first preferred language begins with "en".
bool prefersEnglish(const QStringList& preferredLanguages);

// The path of the licence notices, on the site and below the offline folder.
inline constexpr char noticesRemotePath[] = "/licenties/notices.txt";
inline constexpr char noticesBundledPath[] = "licenties/notices.txt";

// The folder of the offline copies in the app's resources; none without one.
std::optional<QUrl> defaultBundleRoot();

// Everything a document window decides about an address.
class Policy {
public:
    Policy(WebsiteDocument document, WebsiteOrigin origin, std::optional<QUrl> bundleRoot);

    WebsiteDocument document() const { return document_; }
    const WebsiteOrigin& origin() const { return origin_; }
    const std::optional<QUrl>& bundleRoot() const { return bundleRoot_; }

    // Whether the window may show `url`: online, a page of its own document on the site (either
    // language; the licences also their notices); offline, its own offline copies. No query, no
    // credentials, no other port; every comparison exact.
    bool permits(const std::optional<QUrl>& url, bool isOffline) const;
    // The language after an allowed navigation to `url`.
    bool englishAfterNavigation(const QUrl& url, bool wasEnglish) const;
    // The type a main-frame answer must have: "text/plain" for the notices, else "text/html".
    static QString expectedMimeType(const std::optional<QUrl>& url);
    // Whether an online answer may be shown: permitted address, status 200 to 299 and exactly
    // the expected type. (Offline copies only need a permitted address.)
    bool acceptsResponse(const QUrl& url, int status, const QString& mimeType) const;

    // The document's page on the site and its offline copy.
    QUrl remoteURL(bool isEnglish) const;
    std::optional<QUrl> bundledURL(bool isEnglish) const;

private:
    WebsiteDocument document_;
    WebsiteOrigin origin_;
    std::optional<QUrl> bundleRoot_;
};

// A link that the window does not follow itself: https and mailto addresses go to the desktop's
// browser or mail program, everything else is dropped.
bool opensExternally(const QUrl& url);

// The content rules of every document window, in order: block everything, then let through the
// three documents' folders on the site in both languages, the site's "assets/" folder and the
// offline copies. Each rule is a URL pattern (a regular expression) and whether it blocks; a rule
// that does not block lets through what the rules before it blocked.
struct ContentRule {
    QString urlFilter;
    bool blocks = false;
    friend bool operator==(const ContentRule&, const ContentRule&) = default;
};
QList<ContentRule> contentRules(const WebsiteOrigin& origin, const std::optional<QUrl>& bundleRoot);
// The rules as compact JSON: [{"trigger":{"url-filter":...},"action":{"type":"block"}}, ...].
QByteArray contentRulesJSON(const QList<ContentRule>& rules);

// The rules compiled once; asked from any thread.
class ContentRuleSet {
public:
    explicit ContentRuleSet(const QList<ContentRule>& rules);
    // Whether the last rule that matches `url` lets it through; through when none matches.
    bool allows(const QUrl& url) const;

private:
    struct Compiled;
    QList<std::shared_ptr<const Compiled>> rules_;
};

} // namespace WebsiteDocuments
} // namespace zv
