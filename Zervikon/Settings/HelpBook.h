#pragma once
// The help book in the app's resources: one HTML page per chapter, the plain text of each page
// for the search, and which chapter an address shows.
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace zv {

// In reading order; every listing keeps it.
enum class HelpChapter { home, assigning, linking, grading, analyze, discussion };

namespace HelpChapters {
QList<HelpChapter> allCases();
// The page name: "index", "assigning", "linking", "grading", "analyze", "discussion".
QString rawValue(HelpChapter chapter);
std::optional<HelpChapter> fromRawValue(const QString& raw);
QString title(HelpChapter chapter);
} // namespace HelpChapters

class HelpBook {
public:
    // The help book folder in the app's resources, ":/Zervikon.help".
    static QString defaultLocation();

    // Reads every chapter page once; what is missing stays absent.
    explicit HelpBook(const QString& location = defaultLocation());

    // The book's folder as an address; none without a book.
    const std::optional<QUrl>& root() const { return root_; }
    // The page of every chapter that has one.
    const QMap<HelpChapter, QUrl>& pages() const { return pages_; }
    // The plain text of every page that could be read: each tag and each run of white space
    // became one space; entities and case stay as written.
    const QMap<HelpChapter, QString>& searchableText() const { return text_; }
    // The book counts only with its start page.
    bool isAvailable() const { return pages_.contains(HelpChapter::home); }

    // The chapters a search lists: every chapter but the start page whose text holds every word
    // of the query (case, accents and word order ignored; parts of words count), in chapter
    // order. A query without words lists every chapter that has text.
    QList<HelpChapter> results(const QString& query) const;
    // The chapter whose page `url` shows (its fragment aside); none for any other address.
    std::optional<HelpChapter> chapter(const QUrl& url) const;

    // The page text as the search reads it.
    static QString plainText(const QString& html);

private:
    std::optional<QUrl> root_;
    QMap<HelpChapter, QUrl> pages_;
    QMap<HelpChapter, QString> text_;
    QMap<HelpChapter, QString> folded_;
};

} // namespace zv
