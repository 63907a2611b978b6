/*
 * Checks how the pages of a project are divided into linking sheets, the groups of pages that
 * belong together. Manual sets go first, then pages marked as ungrouped, then booklet groups and
 * overprint sheets; remaining pages stand alone or join the previous page through a continuation
 * heading in their recognised text. Removed and unknown pages are left out, a page lands in one
 * sheet at most, and sheets are ordered by their first page.
 */
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

using Sheets = QList<QList<PageRef>>;

// The sheets as page indices (one scan) for readable expectations.
QList<QList<qint64>> indices(const Sheets& sheets)
{
    QList<QList<qint64>> out;
    for (const auto& sheet : sheets) {
        QList<qint64> s;
        for (const PageRef& p : sheet)
            s.append(p.pageIndex);
        out.append(s);
    }
    return out;
}

// Replaces the whole analysis of the page, so other fields such as examHeader have to be set after
// this call.
void setText(Project& p, const PageRef& page, const QString& text)
{
    PageAnalysis a;
    a.text = text;
    p.ocr.insert(page, a);
}

} // namespace

TEST(LinkingSheetsTest, WithoutScansThereAreNoSheets)
{
    ProjectBuilder b;
    EXPECT_TRUE(BookletSupport::linkingSheets(b.project).isEmpty());
    EXPECT_TRUE(BookletSupport::linkingSheet(PageRef{QUuid::createUuid(), 0}, b.project).isEmpty());
}

TEST(LinkingSheetsTest, PlainPagesAreSheetsOfOnePage)
{
    ProjectBuilder b;
    b.scan(5);
    EXPECT_EQ(indices(BookletSupport::linkingSheets(b.project)), (QList<QList<qint64>>{{0}, {1}, {2}, {3}, {4}}));
}

TEST(LinkingSheetsTest, ManualSetsUngroupedPagesAndBookletSheetsInPrecedence)
{
    ProjectBuilder b;
    const int s = b.scan(12);
    Project& p = b.project;
    // A page in two manual sets belongs to the first; a manual set beats the ungrouped pages and
    // the booklet groups; stored order inside a set does not matter.
    p.manualLinkingSets = QList<QList<PageRef>>{b.pages(s, {5, 1}), b.pages(s, {1, 2}), b.pages(s, {9, 99})};
    // Page 5 is already in the first manual set, so its mark has no effect. Page 2 has lost its
    // partner, page 1, to that same set and stands alone.
    p.ungroupedLinkingPages = QSet<PageRef>{b.page(s, 2), b.page(s, 5)};
    // Pages 4 and 5 are taken by the time the second group is read, so only 6 and 7 are left of
    // it.
    p.scans[s].bookletPageGroups = QList<QList<qint64>>{{3, 4}, {7, 4, 5, 6}};
    OverprintSheet sheet;
    // The front and back together form one sheet of 8, 9, 10 and 11. Page 9 already belongs to a
    // manual set whose other page, 99, does not exist, which leaves {8, 10, 11} here and {9} on
    // its own.
    sheet.front = OverprintSide{11, 8, std::nullopt, std::nullopt};
    sheet.back = OverprintSide{9, 10, std::nullopt, std::nullopt};
    p.scans[s].overprintSheets = QList<OverprintSheet>{sheet};
    p.scans[s].removedPageIndices = QSet<qint64>{0};

    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)),
              (QList<QList<qint64>>{{1, 5}, {2}, {3, 4}, {6, 7}, {8, 10, 11}, {9}}));
    EXPECT_EQ(BookletSupport::linkingSheet(b.page(s, 7), p), (QSet<PageRef>{b.page(s, 6), b.page(s, 7)}));
    EXPECT_TRUE(BookletSupport::linkingSheet(b.page(s, 0), p).isEmpty()); // removed
    EXPECT_TRUE(BookletSupport::linkingSheet(b.page(s, 12), p).isEmpty()); // beyond the page count
}

TEST(LinkingSheetsTest, ManualSetOverTwoScansComesInScanOrder)
{
    ProjectBuilder b;
    const int first = b.scan(2), second = b.scan(2);
    // A page of a scan that the project does not have: it drops out of the first set, and the
    // second set, which holds nothing else, yields no sheet.
    PageRef gone{QUuid::createUuid(), 0};
    b.project.manualLinkingSets = QList<QList<PageRef>>{{b.page(second, 0), gone, b.page(first, 1)}, {gone}};
    // The references are compared whole, because page indices alone would not tell the two scans
    // apart.
    EXPECT_EQ(BookletSupport::linkingSheets(b.project),
              (Sheets{{b.page(first, 0)}, {b.page(first, 1), b.page(second, 0)}, {b.page(second, 1)}}));
}

TEST(LinkingSheetsTest, ContinuationHeadingsJoinTheRunOfThePreviousPage)
{
    // The heading must stand in one of the first four lines and needs a number, set apart from the
    // word before it. Completely empty lines do not count towards the four, but lines holding only
    // spaces or tabs do. Case and accents are ignored.
    const struct {
        const char* name;
        QString text;
        bool joins;
    } cases[] = {
        {"second line", "Naam: Anna\nVervolg vraag 3\nx = 4", true},
        {"fifth non-empty line", "a\nb\nc\nd\nVervolg vraag 3", false},
        {"capitals and two blanks", "VERVOLG  OPGAVE 2b", true},
        {"colon", "Vervolg: vraag 3", true},
        {"parentheses", "(continued question 4)", true},
        {"continuation of exercise", "Continuation of exercise 1", true},
        {"diacritics fold", "Vérvolg vraag 1", true},
        {"heading without a number", "Vervolg vraag", false},
        {"run together", "vervolgvraag 3", false},
        {"after four blank-only lines", "  \n \n\t\n  \nVervolg vraag 1", false},
        {"after empty lines", "\n\n\r\n\n\n\nVervolg vraag 1", true},
        {"line separators", QStringLiteral("x\u2028y\u2029z\u0085Vervolg vraag 2"), true},
        {"other text", "Opgave 4", false},
    };
    for (const auto& c : cases) {
        ProjectBuilder b;
        const int s = b.scan(3);
        setText(b.project, b.page(s, 1), c.text);
        // Only page 1 has text. A recognised heading joins it to page 0, while page 2 has no
        // analysis and stays alone in both outcomes.
        const auto expected = c.joins ? QList<QList<qint64>>{{0, 1}, {2}} : QList<QList<qint64>>{{0}, {1}, {2}};
        EXPECT_EQ(indices(BookletSupport::linkingSheets(b.project)), expected) << c.name;
    }
}

TEST(LinkingSheetsTest, RunsBreakAtFirstPagesGapsNameHeadersAndTakenPages)
{
    ProjectBuilder b;
    const int s = b.scan(10);
    Project& p = b.project;
    const QString heading = QStringLiteral("Vervolg vraag 2");
    setText(p, b.page(s, 0), heading);       // first page of the scan: starts a run
    setText(p, b.page(s, 2), heading);       // follows removed page 1: starts a run
    setText(p, b.page(s, 3), heading);       // joins 2
    setText(p, b.page(s, 4), heading);       // chain of three: joins 2 and 3
    setText(p, b.page(s, 5), heading);       // has a name box: starts a run
    // The analysis is copied, given a name box and put back, so the heading text stays in place
    // and only the name box can be what breaks the run.
    PageAnalysis named = p.ocr.value(b.page(s, 5));
    named.examHeader = ExamPaperHeader{QRectF(0.3, 0.05, 0.5, 0.04), std::nullopt, std::nullopt};
    p.ocr.insert(b.page(s, 5), named);
    setText(p, b.page(s, 8), heading);       // after a booklet sheet: never joins it
    p.scans[s].bookletPageGroups = QList<QList<qint64>>{{6, 7}};
    p.scans[s].removedPageIndices = QSet<qint64>{1};
    // Page 9 has no analysis and never continues.
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0}, {2, 3, 4}, {5}, {6, 7}, {8}, {9}}));
}

TEST(LinkingSheetsTest, SheetsFollowEveryChangeOfTheirInputs)
{
    ProjectBuilder b;
    const int s = b.scan(4);
    // The edits go to a copy, but b.page still fits it, because the copied scan keeps its id.
    Project p = b.project;
    const Sheets before = BookletSupport::linkingSheets(p);
    EXPECT_EQ(before.size(), 4);
    // Asking again without a change must give the same sheets, while the edits below must show up
    // at once; a remembered result would have to notice each of them.
    EXPECT_EQ(BookletSupport::linkingSheets(p), before);

    // In-place edits of each input.
    setText(p, b.page(s, 1), QStringLiteral("Vervolg vraag 1"));
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0, 1}, {2}, {3}}));
    p.scans[s].removedPageIndices = QSet<qint64>{3};
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0, 1}, {2}}));
    // The heading on page 1 is still there, but the ungrouped mark outranks it and splits the run.
    p.ungroupedLinkingPages = QSet<PageRef>{b.page(s, 1)};
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0}, {1}, {2}}));
    p.manualLinkingSets = QList<QList<PageRef>>{b.pages(s, {0, 2})};
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0, 2}, {1}}));
    // Page 1 is still marked as ungrouped, yet the manual set takes it in because manual sets come
    // first.
    p.manualLinkingSets->first().append(b.page(s, 1));
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0, 1, 2}}));
    // Without the heading the sheets stay the same, since the manual set alone now holds the three
    // pages together.
    p.ocr[b.page(s, 1)].text.clear();
    EXPECT_EQ(indices(BookletSupport::linkingSheets(p)), (QList<QList<qint64>>{{0, 1, 2}}));
}
