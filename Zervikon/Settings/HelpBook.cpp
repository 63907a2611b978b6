/*
 * Turns a folder of HTML pages into a lookup from chapter to page address and to searchable text.
 * The constructor does all the reading: it derives each file name from the chapter, records the
 * address and stores the text both as written and normalized. Searches then run on the normalized
 * copy without touching the pages again. Addresses are compared by the file they name, so resource
 * and disk folders take the same route through the two conversion helpers.
 */
#include "Zervikon/Settings/HelpBook.h"

#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Model/RecognitionNormalized.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace zv {

namespace HelpChapters {

// A new chapter has to be added here too: the constructor of the book and fromRawValue() both walk
// this list.
QList<HelpChapter> allCases()
{
    return {HelpChapter::home, HelpChapter::assigning, HelpChapter::linking,
            HelpChapter::grading, HelpChapter::analyze, HelpChapter::discussion};
}

// Also the file name without ".html", so changing a value here means renaming the page. The start
// page is "index", not "home".
QString rawValue(HelpChapter chapter)
{
    switch (chapter) {
    case HelpChapter::home: return QStringLiteral("index");
    case HelpChapter::assigning: return QStringLiteral("assigning");
    case HelpChapter::linking: return QStringLiteral("linking");
    case HelpChapter::grading: return QStringLiteral("grading");
    case HelpChapter::analyze: return QStringLiteral("analyze");
    case HelpChapter::discussion: return QStringLiteral("discussion");
    }
    return {};
}

// The exact inverse of rawValue(), case included: "index" gives the start page, "home" gives
// nothing.
std::optional<HelpChapter> fromRawValue(const QString& raw)
{
    for (const HelpChapter c : allCases())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

QString title(HelpChapter chapter)
{
    switch (chapter) {
    case HelpChapter::home: return QStringLiteral("Zervikon Help");
    case HelpChapter::assigning: return QStringLiteral("Toewijzen");
    case HelpChapter::linking: return QStringLiteral("Koppelen");
    case HelpChapter::grading: return QStringLiteral("Zervikon");
    case HelpChapter::analyze: return QStringLiteral("Analyseren");
    case HelpChapter::discussion: return QStringLiteral("Bespreken");
    }
    return {};
}

} // namespace HelpChapters

namespace {

bool isResource(const QString& path) { return path.startsWith(QLatin1Char(':')); }

// A file of the book as an address: "qrc:/Zervikon.help/index.html" or a file address with
// symbolic links resolved.
QUrl addressOf(const QString& path)
{
    if (isResource(path))
        return QUrl(QStringLiteral("qrc") + path);
    // canonicalFilePath() is empty for a file that does not exist, so callers check that the
    // folder or page exists first.
    return QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
}

// The file a book address names, symbolic links resolved; empty for other addresses.
QString fileOf(const QUrl& url)
{
    // path() leaves out the fragment: "qrc:/Zervikon.help/linking.html#a" becomes
    // ":/Zervikon.help/linking.html". cleanPath() also removes "." and ".." steps.
    if (url.scheme() == QLatin1String("qrc") && url.host().isEmpty())
        return QDir::cleanPath(QLatin1Char(':') + url.path());
    if (url.isLocalFile()) {
        const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(url.toLocalFile()) : canonical;
    }
    return {};
}

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The error state is known only after the conversion to QString above, so this test has to
    // follow it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString HelpBook::defaultLocation() { return QStringLiteral(":/Zervikon.help"); }

QString HelpBook::plainText(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = html;
    // Tags go first, so that the spaces they leave are merged by the second step.
    // "<li>a</li><li>b</li>" becomes " a b ": with an empty replacement the two words would join
    // into "ab".
    text.replace(tag, QStringLiteral(" "));
    text.replace(space, QStringLiteral(" "));
    return text;
}

HelpBook::HelpBook(const QString& location)
{
    const QFileInfo folder(location);
    // Without a folder the root stays unset and the maps stay empty, which makes isAvailable()
    // false.
    if (!folder.isDir())
        return;
    const QString base = isResource(location) ? QDir::cleanPath(location) : folder.canonicalFilePath();
    root_ = addressOf(base);
    for (const HelpChapter chapter : HelpChapters::allCases()) {
        const QString path = base + QLatin1Char('/') + HelpChapters::rawValue(chapter) + QStringLiteral(".html");
        if (!QFileInfo(path).isFile())
            continue;
        // The address is recorded before the text is read, so a page that is not valid UTF-8 can
        // still be opened but is absent from searches.
        pages_.insert(chapter, addressOf(path));
        if (const auto html = readUtf8(path)) {
            const QString text = plainText(*html);
            text_.insert(chapter, text);
            folded_.insert(chapter, Recognition::normalized(text));
        }
    }
}

QList<HelpChapter> HelpBook::results(const QString& query) const
{
    const SidebarSearch search(query);
    QList<HelpChapter> out;
    // QMap iterates in key order, which is the order of the enum, so the result needs no sorting.
    for (auto it = folded_.cbegin(); it != folded_.cend(); ++it) {
        if (it.key() == HelpChapter::home)
            continue;
        const QString& text = it.value();
        if (std::all_of(search.terms.cbegin(), search.terms.cend(), [&](const QString& term) { return text.contains(term); }))
            out.append(it.key());
    }
    return out;
}

std::optional<HelpChapter> HelpBook::chapter(const QUrl& url) const
{
    const QString file = fileOf(url);
    if (file.isEmpty())
        return std::nullopt;
    // Both sides go through fileOf(), so different spellings of an address that lead to the same
    // file count as the same page.
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        if (fileOf(it.value()) == file)
            return it.key();
    return std::nullopt;
}

} // namespace zv
