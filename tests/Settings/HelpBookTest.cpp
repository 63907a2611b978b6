// The help book: its pages, the plain text the search reads, the search itself and which
// chapter an address shows.
#include "Zervikon/Settings/HelpBook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;

namespace HelpBookTest {

// The folder is deleted together with the Book, so the Book must outlive the work with the
// addresses that a HelpBook gives for its pages. read() builds a new HelpBook on the same folder,
// so a test changes files first and reads afterwards.
struct Book {
    QTemporaryDir folder;
    // WriteOnly truncates, so writing a name a second time replaces that page. The file is closed
    // when this method returns, which puts the bytes on disk before read() looks at them.
    void page(const char* name, const QByteArray& html)
    {
        QFile file(folder.filePath(QString::fromLatin1(name) + ".html"));
        file.open(QIODevice::WriteOnly);
        file.write(html);
    }
    // Every chapter with a little text of its own.
    Book()
    {
        // "correctie" stands here on purpose for the search cases: a hit on this page would show
        // up as an extra chapter.
        page("index", "<html><head><title>Zervikon Help</title></head><body><h1>Welkom</h1> correctie</body></html>");
        // The line break and the two spaces between "de" and "scanpagina's" must become one space
        // for the two words to be found as one phrase.
        page("assigning", "<body><h1>Toewijzen</h1><p>Sleep een leerling op de\n  scanpagina's van zijn werk.</p></body>");
        // The bytes C3 A9 are é in UTF-8. The page so holds one accent as an entity and two as
        // real letters, and the search treats these differently.
        page("linking", "<body><p>Koppel elke opgave aan haar <b>vet</b>gedrukte kader. Caf&eacute; r\xC3\xA9sum\xC3\xA9</p></body>");
        page("grading", "<body><p>Deductief: een antwoord begint bij het maximum. Correctie met tekens.</p></body>");
        page("analyze", "<body><p>Cijfers, de N-term en de correctie van de klas.</p></body>");
        page("discussion", "<body><p>Bespreek de toets met de klas.</p></body>");
    }
    HelpBook read() const { return HelpBook(folder.path()); }
};

using Chapters = QList<HelpChapter>;

} // namespace HelpBookTest

using namespace HelpBookTest;

TEST(HelpBook, ChaptersRawValuesAndTitles)
{
    const QStringList raw{"index", "assigning", "linking", "grading", "analyze", "discussion"};
    const QStringList titles{"Zervikon Help", "Toewijzen", "Koppelen", "Zervikon", "Analyseren", "Bespreken"};
    ASSERT_EQ(HelpChapters::allCases().size(), 6);
    for (int i = 0; i < 6; ++i) {
        const HelpChapter c = HelpChapters::allCases()[i];
        EXPECT_EQ(HelpChapters::rawValue(c), raw[i]);
        EXPECT_EQ(HelpChapters::title(c), titles[i]);
        EXPECT_EQ(HelpChapters::fromRawValue(raw[i]), c);
    }
    // A raw value is matched exactly: neither another case nor a file name with its extension is
    // accepted.
    EXPECT_EQ(HelpChapters::fromRawValue("Index"), std::nullopt);
    EXPECT_EQ(HelpChapters::fromRawValue("index.html"), std::nullopt);
}

TEST(HelpBook, SearchListsChaptersWithEveryWordInChapterOrder)
{
    const Book book;
    const HelpBook help = book.read();
    ASSERT_TRUE(help.isAvailable());
    const Chapters all{HelpChapter::assigning, HelpChapter::linking, HelpChapter::grading, HelpChapter::analyze,
                       HelpChapter::discussion};
    // Each word of the query has to occur in the chapter, in any order. "klas" is in analyze and
    // discussion, "correctie" in grading and analyze, so both words together leave analyze.
    struct Case {
        const char* query;
        Chapters expected;
    } cases[] = {
        {"", all},
        {" \t  ", all},
        {"CORRECTIE", {HelpChapter::grading, HelpChapter::analyze}}, // never the start page
        {"klas correctie", {HelpChapter::analyze}},
        {"correctie klas", {HelpChapter::analyze}},
        {"scanpagina", {HelpChapter::assigning}},             // the first part of a longer word
        {"de scanpagina's", {HelpChapter::assigning}},        // words split over a line in the page
        {"ledeling", {}},
        {"vetgedrukte", {}},                                  // markup splits the word
        {"gedrukte vet", {HelpChapter::linking}},
        {"resume", {HelpChapter::linking}},                   // accents ignored
        {"café", {}},                                         // the page writes the entity
        {"deductief maximum", {HelpChapter::grading}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(help.results(QString::fromUtf8(c.query)), c.expected) << c.query;
    // The stored text keeps its accents and capitals, so these are set aside during matching, not
    // here. The body and paragraph tags at either end fall together into one space, and the bold
    // tags become spaces, which is why "vetgedrukte" finds nothing.
    EXPECT_EQ(help.searchableText().value(HelpChapter::linking),
              " Koppel elke opgave aan haar vet gedrukte kader. Caf&eacute; résumé ");
}

TEST(HelpBook, MissingOrUnreadablePages)
{
    Book book;
    QFile::remove(book.folder.filePath("discussion.html"));
    // FF and FE cannot occur in UTF-8, so the page exists but gives no text to search.
    book.page("analyze", "<body>cijfers \xFF\xFE kapot</body>");
    HelpBook help = book.read();
    EXPECT_FALSE(help.pages().contains(HelpChapter::discussion));
    EXPECT_TRUE(help.pages().contains(HelpChapter::analyze)); // it opens, but is never found
    EXPECT_FALSE(help.searchableText().contains(HelpChapter::analyze));
    EXPECT_EQ(help.results(""), (Chapters{HelpChapter::assigning, HelpChapter::linking, HelpChapter::grading}));

    // The start page alone decides whether the book is available.
    QFile::remove(book.folder.filePath("index.html"));
    EXPECT_FALSE(book.read().isAvailable()); // the other pages are there, the book is not
    EXPECT_FALSE(HelpBook(book.folder.filePath("nergens")).isAvailable());
    EXPECT_FALSE(HelpBook(book.folder.filePath("nergens")).root());
    EXPECT_TRUE(HelpBook(book.folder.filePath("nergens")).results("").isEmpty());
}

TEST(HelpBook, TheChapterOfAnAddress)
{
    const Book book;
    const HelpBook help = book.read();
    const QUrl grading = help.pages().value(HelpChapter::grading);
    EXPECT_EQ(help.chapter(grading), HelpChapter::grading);
    // A link to a heading within a page still belongs to that page's chapter, so the fragment
    // plays no part in the comparison.
    QUrl anchored = grading;
    anchored.setFragment("methoden");
    EXPECT_EQ(help.chapter(anchored), HelpChapter::grading);
    EXPECT_EQ(help.chapter(QUrl::fromLocalFile(book.folder.filePath("style.css"))), std::nullopt);
    EXPECT_EQ(help.chapter(QUrl("https://zervikon.velmora.nl/grading.html")), std::nullopt);
    EXPECT_EQ(help.chapter(QUrl()), std::nullopt);
    // Through a symbolic link to the book's folder.
    QTemporaryDir other;
    const QString link = other.filePath("boek");
    // The address through the link differs as text from the one in pages(), so the chapter is
    // recognised by the place both lead to.
    ASSERT_TRUE(QFile::link(book.folder.path(), link));
    EXPECT_EQ(help.chapter(QUrl::fromLocalFile(link + "/linking.html")), HelpChapter::linking);
}

TEST(HelpBook, PlainTextReplacesTagsAndWhiteSpaceRuns)
{
    // A tag and the white space next to it form one run: the two line breaks, the space and the
    // opening tag before "twee" give a single space.
    EXPECT_EQ(HelpBook::plainText("<p>Een\n\n <i>twee</i>\tdrie</p>"), " Een twee drie ");
    EXPECT_EQ(HelpBook::plainText("a&nbsp;b"), "a&nbsp;b");
}
