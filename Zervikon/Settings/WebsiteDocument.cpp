/*
 * Turns a document and a language into addresses, on the site or below the offline folder, and
 * judges other addresses against them. The names from rawValue() are the base: paths() and
 * contentRules() both build on them, so changing one moves the page, its offline copy and its
 * rules together. Policy answers for one document, while the content rules cover all the documents
 * at once and are applied in order by ContentRuleSet. The one mutable value shared here is the
 * origin set for tests, which current() consults on each call.
 */
#include "Zervikon/Settings/WebsiteDocument.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace zv {

namespace {
std::optional<WebsiteOrigin>& testOrigin()
{
    static std::optional<WebsiteOrigin> origin;
    return origin;
}
} // namespace

WebsiteOrigin WebsiteOrigin::product() { return {QStringLiteral("https"), QStringLiteral("zervikon.velmora.nl"), -1}; }

WebsiteOrigin WebsiteOrigin::current() { return testOrigin().value_or(product()); }

// Passing std::nullopt brings the product's origin back.
void WebsiteOrigin::setCurrentForTesting(std::optional<WebsiteOrigin> origin) { testOrigin() = std::move(origin); }

QString WebsiteOrigin::text() const
{
    QString out = scheme + QStringLiteral("://") + host;
    if (port >= 0)
        out += QLatin1Char(':') + QString::number(port);
    return out;
}

// The path is appended as it is, so it must begin with a slash or it would run into the host name.
QUrl WebsiteOrigin::url(const QString& path) const { return QUrl(text() + path); }

namespace ProductSite {
QUrl feedbackURL() { return WebsiteOrigin::product().url(QStringLiteral("/feedback")); }
QString supportEmail() { return QStringLiteral("support@velmora.nl"); }
} // namespace ProductSite

namespace WebsiteDocuments {

QList<WebsiteDocument> allCases() { return {WebsiteDocument::releaseNotes, WebsiteDocument::licenses, WebsiteDocument::privacy}; }

QString rawValue(WebsiteDocument document)
{
    switch (document) {
    case WebsiteDocument::releaseNotes: return QStringLiteral("releasenotities");
    case WebsiteDocument::licenses: return QStringLiteral("licenties");
    case WebsiteDocument::privacy: return QStringLiteral("privacybeleid");
    }
    return {};
}

std::optional<WebsiteDocument> fromRawValue(const QString& raw)
{
    // The match is exact and case-sensitive; an unknown or empty string gives no document.
    for (const WebsiteDocument d : allCases())
        if (rawValue(d) == raw)
            return d;
    return std::nullopt;
}

QString title(WebsiteDocument document)
{
    switch (document) {
    case WebsiteDocument::releaseNotes: return QStringLiteral("Releasenotities");
    case WebsiteDocument::licenses: return QStringLiteral("Licenties");
    case WebsiteDocument::privacy: return QStringLiteral("Privacybeleid");
    }
    return {};
}

Paths paths(WebsiteDocument document, bool isEnglish)
{
    // The privacy policy in English gives "/privacybeleid-en/" and "privacybeleid-en/index.html".
    // The bundled path has no leading slash because bundledURL() resolves it against the root, and
    // a slash would discard the root's own path. The "-en" suffix is also spelled out in
    // contentRules() and must stay the same there.
    const QString name = rawValue(document) + (isEnglish ? QStringLiteral("-en") : QString());
    return {QLatin1Char('/') + name + QLatin1Char('/'), name + QStringLiteral("/index.html")};
}

bool prefersEnglish(const QStringList& preferredLanguages)
{
    // Only the first language counts: "nl-NL" followed by "en-GB" gives false.
    return !preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(QLatin1String("en"));
}

std::optional<QUrl> defaultBundleRoot()
{
    if (!QDir(QStringLiteral(":/WebsiteDocuments")).exists())
        return std::nullopt;
    // The trailing slash matters to bundledURL(): without it, resolving would replace
    // "WebsiteDocuments" instead of going below it.
    return QUrl(QStringLiteral("qrc:/WebsiteDocuments/"));
}

namespace {

// A local address as a cleaned path, for the offline copies: "qrc:" and "file:" addresses only,
// without a host.
std::optional<QString> localPath(const QUrl& url, const QString& scheme)
{
    if (url.scheme() != scheme || !url.host().isEmpty() || url.hasQuery())
        return std::nullopt;
    if (scheme != QLatin1String("qrc") && scheme != QLatin1String("file"))
        return std::nullopt;
    // Cleaning resolves ".." first, so "/WebsiteDocuments/../x" is compared as "/x".
    return QDir::cleanPath(url.path());
}

} // namespace

Policy::Policy(WebsiteDocument document, WebsiteOrigin origin, std::optional<QUrl> bundleRoot)
    : document_(document), origin_(std::move(origin)), bundleRoot_(std::move(bundleRoot))
{
}

bool Policy::permits(const std::optional<QUrl>& url, bool isOffline) const
{
    if (!url || !url->isValid() || url->hasQuery())
        return false;
    if (!isOffline) {
        // QUrl reports -1 when an address names no port, so an explicit ":443" does not equal the
        // product's origin.
        if (url->scheme() != origin_.scheme || url->host() != origin_.host || url->port() != origin_.port)
            return false;
        if (!url->userName().isEmpty() || !url->password().isEmpty())
            return false;
        // The encoded form keeps "%2F" distinct from a real slash in the comparisons below.
        const QString path = url->path(QUrl::FullyEncoded);
        for (const bool english : {false, true}) {
            const QString remote = paths(document_, english).remote;
            // Accepts "/licenties/", "/licenties" and "/licenties/index.html", but nothing deeper
            // in the folder.
            if (path == remote || path == remote.chopped(1) || path == remote + QStringLiteral("index.html"))
                return true;
        }
        return document_ == WebsiteDocument::licenses && path == QLatin1String(noticesRemotePath);
    }
    if (!bundleRoot_)
        return false;
    // The root's scheme is required of the address too, so a "qrc:" root never admits a "file:"
    // address.
    const QString scheme = bundleRoot_->scheme();
    const auto root = localPath(*bundleRoot_, scheme);
    const auto path = localPath(*url, scheme);
    if (!root || !path)
        return false;
    QStringList allowed{paths(document_, false).bundled, paths(document_, true).bundled};
    if (document_ == WebsiteDocument::licenses)
        allowed << QString::fromLatin1(noticesBundledPath);
    for (const QString& bundled : allowed)
        if (*path == QDir::cleanPath(*root + QLatin1Char('/') + bundled))
            return true;
    return false;
}

bool Policy::englishAfterNavigation(const QUrl& url, bool wasEnglish) const
{
    const QString path = url.path();
    const QString en = paths(document_, true).remote;
    // The suffix test also recognises offline copies, whose path has the root in front, as in
    // "/WebsiteDocuments/licenties-en/index.html".
    if (path == en || path == en.chopped(1) || path.endsWith(en + QStringLiteral("index.html")))
        return true;
    // The notices exist once for both languages, so the page keeps the language it had.
    if (path.endsWith(QLatin1String("/notices.txt")))
        return wasEnglish;
    return false;
}

QString Policy::expectedMimeType(const std::optional<QUrl>& url)
{
    if (url && url->path().endsWith(QLatin1String("/notices.txt")))
        return QStringLiteral("text/plain");
    return QStringLiteral("text/html");
}

bool Policy::acceptsResponse(const QUrl& url, int status, const QString& mimeType) const
{
    // The type is compared whole, so the caller must already have removed parameters: "text/html;
    // charset=utf-8" would be refused.
    return permits(url, false) && status >= 200 && status <= 299 && mimeType == expectedMimeType(url);
}

QUrl Policy::remoteURL(bool isEnglish) const { return origin_.url(paths(document_, isEnglish).remote); }

std::optional<QUrl> Policy::bundledURL(bool isEnglish) const
{
    if (!bundleRoot_)
        return std::nullopt;
    return bundleRoot_->resolved(QUrl(paths(document_, isEnglish).bundled));
}

bool opensExternally(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("mailto");
}

QList<ContentRule> contentRules(const WebsiteOrigin& origin, const std::optional<QUrl>& bundleRoot)
{
    // Escaping makes the dots in the host literal, and the closing slash ends the host, so a
    // longer host name that merely starts the same does not match.
    const QString site = QRegularExpression::escape(origin.text() + QLatin1Char('/'));
    // This must stay first: the last matching rule wins, so at the end it would block everything.
    QList<ContentRule> rules{{QStringLiteral(".*"), true}};
    for (const WebsiteDocument document : allCases())
        for (const QString& name : {rawValue(document), rawValue(document) + QStringLiteral("-en")}) {
            // A prefix pattern for everything in the folder; the next one, closed by "$", admits
            // only the bare name without its slash. Three documents in two languages with two
            // patterns each make 12 rules.
            rules.append({QLatin1Char('^') + site + name + QLatin1Char('/'), false});
            rules.append({QLatin1Char('^') + site + name + QLatin1Char('$'), false});
        }
    rules.append({QLatin1Char('^') + site + QStringLiteral("assets/"), false});
    // The offline copies, and only their folder ("qrc:/x/" or "qrc:///x/" alike).
    if (bundleRoot)
        rules.append({QLatin1Char('^') + QRegularExpression::escape(bundleRoot->scheme() + QLatin1Char(':')) +
                          QStringLiteral("(//)?") + QRegularExpression::escape(bundleRoot->path(QUrl::FullyEncoded)),
                      false});
    else
        rules.append({QStringLiteral("^file:"), false});
    return rules;
}

QByteArray contentRulesJSON(const QList<ContentRule>& rules)
{
    QJsonArray array;
    // The array keeps the order of the list, which carries meaning: "ignore-previous-rules" lifts
    // only the blocks before it.
    for (const ContentRule& rule : rules)
        array.append(QJsonObject{
            {QStringLiteral("trigger"), QJsonObject{{QStringLiteral("url-filter"), rule.urlFilter}}},
            {QStringLiteral("action"),
             QJsonObject{{QStringLiteral("type"), rule.blocks ? QStringLiteral("block") : QStringLiteral("ignore-previous-rules")}}}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

struct ContentRuleSet::Compiled {
    QRegularExpression pattern;
    bool blocks;
};

ContentRuleSet::ContentRuleSet(const QList<ContentRule>& rules)
{
    for (const ContentRule& rule : rules) {
        QRegularExpression pattern(rule.urlFilter);
        // Compiles the pattern now rather than at the first match.
        pattern.optimize();
        rules_.append(std::make_shared<const Compiled>(Compiled{std::move(pattern), rule.blocks}));
    }
}

bool ContentRuleSet::allows(const QUrl& url) const
{
    const QString text = url.toString(QUrl::FullyEncoded);
    bool allowed = true;
    // No early exit, because a later match overrides an earlier one: an address below "assets/" is
    // first blocked by ".*" and then let through. An invalid pattern counts as not matching.
    for (const auto& rule : rules_)
        if (rule->pattern.isValid() && rule->pattern.match(text).hasMatch())
            allowed = !rule->blocks;
    return allowed;
}

} // namespace WebsiteDocuments
} // namespace zv
