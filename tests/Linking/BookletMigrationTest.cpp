/*
 * Brings projects whose scans still hold uncut spreads up to the current page model, and checks
 * the sheets that result. BookletSupport::migrate cuts each spread, then moves students' pages,
 * marks, question links and page analyses from the source page to the logical page of the right
 * half. Who owns the spreads decides whether two of them form one sheet. overprintSheets reads the
 * sheets of a scan back if they fit its PDF, and MarkingDocument::fromData runs the migration when
 * an older file is opened.
 */
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace booklet_migration_test {

namespace {

const QString q1 = QStringLiteral("1"), q2 = QStringLiteral("2"), q3 = QStringLiteral("3");

// Indices are given left before right, for the front and then for the back. sheetOf(3, 0, {{1,
// 2}}) is a folded sheet whose front shows pages 3 and 0 and whose back shows 1 and 2. Crop box
// and rotation stay unset.
OverprintSheet sheetOf(qint64 frontLeft, qint64 frontRight, std::optional<std::pair<qint64, qint64>> back = std::nullopt)
{
    OverprintSheet s;
    s.front = OverprintSide{frontLeft, frontRight, std::nullopt, std::nullopt};
    if (back)
        s.back = OverprintSide{back->first, back->second, std::nullopt, std::nullopt};
    return s;
}

// The pages go in as they are, without importScan, so nothing is cut, grouped or refused on the
// way.
ScanFile scanOf(const QList<PdfPage>& pages)
{
    return ScanFile(QUuid::createUuid(), QStringLiteral("oud.pdf"), buildPdf(pages));
}

// The height is fixed at 0.3, so a test varies x and can check that the cut leaves y alone.
ErrorMark markAt(const QString& q, const PageRef& page, double x)
{
    return ErrorMark::create(q, page, x, 0.3);
}

// Boxes are 0.2 wide, so one at 0.35 ends at 0.55 and crosses the fold at 0.5.
PDFTextBox box(const QString& text, double x)
{
    return PDFTextBox{text, 0.9f, QRectF(x, 0.1, 0.2, 0.05)};
}

} // namespace

TEST(OverprintSheetsTest, StoredSheetsMustStillFitThePdf)
{
    QList<PdfPage> odd(8, a4Page());
    odd[5] = sizedPage(600, 842); // 4.7 points too wide
    // One misfit voids the whole list: groups {0, 1} and {4, 5} on four pages give 0 sheets and
    // not 1. Stored sheets are used ahead of the groups, so bad groups beside a good sheet do no
    // harm. A sheet disappears once all its pages are removed: without pages 0 to 3 the sheet 5, 4
    // is left, but without page 2 alone both sheets stay.
    const struct {
        const char* name;
        int pages;
        std::optional<QList<QList<qint64>>> groups;
        std::optional<QList<OverprintSheet>> sheets;
        std::optional<QSet<qint64>> removed;
        int expected;
    } cases[] = {
        {"four groups without sheets", 16, QList<QList<qint64>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}, {}, {}, 4},
        {"overlapping groups", 4, QList<QList<qint64>>{{0, 1}, {1, 2}}, {}, {}, 0},
        {"a group of three", 4, QList<QList<qint64>>{{0, 1, 2}}, {}, {}, 0},
        {"a gap inside a group", 4, QList<QList<qint64>>{{0, 2}}, {}, {}, 0},
        {"a group beyond the pages", 4, QList<QList<qint64>>{{0, 1}, {4, 5}}, {}, {}, 0},
        {"stored sheets win over groups", 4, QList<QList<qint64>>{{0, 1}, {1, 2}}, QList<OverprintSheet>{sheetOf(3, 0, {{1, 2}})}, {}, 1},
        {"front left beyond the pages", 4, {}, QList<OverprintSheet>{sheetOf(4, 0)}, {}, 0},
        {"two sheets name one page", 4, {}, QList<OverprintSheet>{sheetOf(1, 0), sheetOf(1, 2)}, {}, 0},
        {"all pages of a sheet removed", 6, {}, QList<OverprintSheet>{sheetOf(3, 0, {{1, 2}}), sheetOf(5, 4)}, QSet<qint64>{0, 1, 2, 3}, 1},
        {"one page of a sheet removed", 6, {}, QList<OverprintSheet>{sheetOf(3, 0, {{1, 2}}), sheetOf(5, 4)}, QSet<qint64>{2}, 2},
        {"neither groups nor sheets", 4, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        ScanFile scan = blankScan(QStringLiteral("scan.pdf"), c.pages);
        scan.bookletPageGroups = c.groups;
        scan.overprintSheets = c.sheets;
        scan.removedPageIndices = c.removed;
        EXPECT_EQ(BookletSupport::overprintSheets(scan).size(), c.expected) << c.name;
    }
    ScanFile notA4 = scanOf(odd);
    // The second sheet includes page 5, the one that is too wide, and that voids the first sheet
    // too.
    notA4.overprintSheets = QList<OverprintSheet>{sheetOf(3, 0, {{1, 2}}), sheetOf(7, 4, {{5, 6}})};
    EXPECT_TRUE(BookletSupport::overprintSheets(notA4).isEmpty());
    notA4.overprintSheets->removeLast();
    // The wide page is still in the PDF, but no sheet names it any more, so it no longer counts.
    EXPECT_EQ(BookletSupport::overprintSheets(notA4).size(), 1);
    ScanFile unreadable(QUuid::createUuid(), QStringLiteral("x.pdf"), QByteArray("kapot"));
    unreadable.bookletPageGroups = QList<QList<qint64>>{{0, 1}};
    // Unreadable bytes give an empty list here and no exception, unlike in migrate.
    EXPECT_TRUE(BookletSupport::overprintSheets(unreadable).isEmpty());
}

TEST(BookletMigrationTest, A4OnlyProjectsStayAsTheyAre)
{
    ProjectBuilder b;
    const int s = b.scan(3);
    b.student(QStringLiteral("Anna"), b.pages(s, {0, 1}));
    PageAnalysis a;
    a.text = QStringLiteral("Naam: Anna");
    b.project.ocr.insert(b.page(s, 0), a);
    // The copy is migrated and the builder's project stays as the reference for the comparisons.
    Project p = b.project;
    BookletSupport::migrate(p);
    EXPECT_EQ(p.scans, b.project.scans);
    EXPECT_EQ(p.students, b.project.students);
    EXPECT_EQ(p.ocr, b.project.ocr);
}

TEST(BookletMigrationTest, SpreadsOfTwoStudentsBecomeTwoSingleSidedSheets)
{
    Project p;
    p.scans.append(spreadScan(2));
    // The id has to survive the migration, because the expected pages below are built from it.
    const QUuid id = p.scans[0].id;
    Student anna, bram;
    anna.id = QUuid::createUuid();
    bram.id = QUuid::createUuid();
    anna.pages = {PageRef{id, 0}};
    bram.pages = {PageRef{id, 1}};
    // Bram has a page and is still marked as missing; the migration has to clear that status.
    bram.assignmentStatus = StudentAssignmentStatus::missing;
    p.students = {anna, bram};
    BookletSupport::migrate(p);
    EXPECT_EQ(p.scans[0].pageCount(), 4);
    // Different owners keep the two spreads from being paired as front and back. Each becomes its
    // own sheet with the right half first: spread 0 gives pages 0 and 1, spread 1 gives 2 and 3.
    EXPECT_EQ(p.scans[0].bookletPageGroups, (QList<QList<qint64>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(p.scans[0].overprintSheets->size(), 2);
    EXPECT_EQ(BookletSupport::overprintSheets(p.scans[0]).size(), 2);
    EXPECT_EQ(p.students[0].pages, (QList<PageRef>{{id, 0}, {id, 1}}));
    EXPECT_EQ(p.students[1].pages, (QList<PageRef>{{id, 2}, {id, 3}}));
    EXPECT_FALSE(p.students[1].assignmentStatus);

    // One owner: the two spreads are one sheet of four, all the student's.
    Project q;
    q.scans.append(spreadScan(2));
    Student carla;
    carla.id = QUuid::createUuid();
    const QUuid qid = q.scans[0].id;
    ScanFile a4 = blankScan(QStringLiteral("los.pdf"), 1);
    // Prepending moves the booklet to index 1, so it has to be looked up there afterwards.
    q.scans.prepend(a4);
    // The order is deliberately mixed: back, loose page, front. The four pages of the sheet end up
    // together in reading order where its first reference stood, and the loose page follows.
    carla.pages = {PageRef{qid, 1}, PageRef{a4.id, 0}, PageRef{qid, 0}};
    q.students = {carla};
    BookletSupport::migrate(q);
    EXPECT_EQ(q.scans[1].bookletPageGroups, (QList<QList<qint64>>{{0, 1, 2, 3}}));
    EXPECT_EQ(q.students[0].pages, (QList<PageRef>{{qid, 0}, {qid, 1}, {qid, 2}, {qid, 3}, {a4.id, 0}}));
}

TEST(BookletMigrationTest, MarksAndQuestionsMoveToTheHalfTheyLieOn)
{
    Project p;
    p.scans.append(spreadScan(1)); // logical page 0 = right half, 1 = left half
    const QUuid id = p.scans[0].id;
    // spread and right are the same value, once as source page and once as logical page. For marks
    // on the right half the page alone therefore proves nothing, and x has to be checked too.
    const PageRef spread{id, 0}, right{id, 0}, left{id, 1};
    Student s;
    s.id = QUuid::createUuid();
    s.pages = {spread};
    s.marks = {markAt(q1, spread, 0.75), markAt(q1, spread, 0.25), markAt(q1, spread, 0.5)};
    // Question 3 gets neither an anchor nor a half, which leaves its marks to decide the side.
    s.questionPages = {{q1, spread}, {q2, spread}, {q3, spread}};
    s.questionAnchors = QMap<QString, QRectF>{{q1, QRectF(0.1, 0.2, 0.3, 0.1)}};
    s.questionHalves = {{q1, 1}, {q2, 1}};
    ErrorMark onRight = markAt(q3, spread, 0.9);
    // Prepending makes this the first mark, so the results below run 0.9, 0.75, 0.25, 0.5.
    s.marks.prepend(onRight);
    p.students = {s};
    BookletSupport::migrate(p);

    const Student& m = p.students[0];
    ASSERT_EQ(m.marks.size(), 4);
    EXPECT_EQ(m.marks[0].page, right);
    // Positions are stretched from half a spread to a full page: (0.9 - 0.5) * 2 = 0.8 on the
    // right, and 0.25 * 2 = 0.5 on the left.
    EXPECT_NEAR(m.marks[0].x, 0.8, 1e-9);
    EXPECT_EQ(m.marks[1].page, right);
    EXPECT_NEAR(m.marks[1].x, 0.5, 1e-9);
    EXPECT_EQ(m.marks[2].page, left);
    EXPECT_NEAR(m.marks[2].x, 0.5, 1e-9);
    // A mark exactly on the fold belongs to the right half and lands on its left edge.
    EXPECT_EQ(m.marks[3].page, right);
    EXPECT_NEAR(m.marks[3].x, 0, 1e-9);
    EXPECT_NEAR(m.marks[3].y, 0.3, 1e-9);

    // 1: anchor midpoint 0.25 wins over its half entry: left page, anchor stretched onto it.
    EXPECT_EQ(m.questionPages.value(q1), left);
    EXPECT_FALSE(m.questionHalves.contains(q1));
    const QRectF anchor = m.questionAnchors->value(q1);
    // The anchor ran from 0.1 to 0.4. Doubled, it starts at 0.2 and is 0.6 wide, while its height
    // position is unchanged.
    EXPECT_NEAR(anchor.x(), 0.2, 1e-9);
    EXPECT_NEAR(anchor.width(), 0.6, 1e-9);
    EXPECT_NEAR(anchor.y(), 0.2, 1e-9);
    // 2: its half; 3: its first mark on the page.
    EXPECT_EQ(m.questionPages.value(q2), right);
    EXPECT_FALSE(m.questionHalves.contains(q2));
    EXPECT_EQ(m.questionPages.value(q3), right);
    EXPECT_EQ(m.pages, (QList<PageRef>{right, left}));
}

TEST(BookletMigrationTest, PageAnalysesAreSplitOverTheHalves)
{
    Project p;
    p.scans.append(spreadScan(3)); // spreads 0 and 1 form a sheet, spread 2 is single-sided: 4 (right), 5 (left)
    const QUuid id = p.scans[0].id;

    PageAnalysis plain; // no boxes: the text goes to the right half
    plain.text = QStringLiteral("alles");
    plain.name = QStringLiteral("Sem");
    // The value is the half on which the question was seen, 0 for left and 1 for right. After the
    // split each page has one question at 0, since the half is now the page itself.
    plain.questions = {{q1, 0}, {q2, 1}};
    p.ocr.insert(PageRef{id, 2}, plain);

    PageAnalysis boxed;
    boxed.boxes = QList<PDFTextBox>{box(QStringLiteral("Naam: Eva Öztürk"), 0.1), box(QStringLiteral("Opgave 3"), 0.6),
                                    box(QStringLiteral("over de vouw"), 0.35)};
    boxed.text = QStringLiteral("Naam: Eva Öztürk\nOpgave 3\nover de vouw");
    // Written without the accents of the box text, so finding the name on the left half requires a
    // comparison that ignores them.
    boxed.name = QStringLiteral("Eva Ozturk");      // only on the left half
    boxed.suggestedName = QStringLiteral("Lotte"); // in no box: stays on the right only
    boxed.suggestedNames = QList<QString>{QStringLiteral("Lotte")};
    boxed.suggestedQuestions = QMap<QString, qint64>{{q3, 1}};
    p.ocr.insert(PageRef{id, 0}, boxed);
    // This scan id is not in the project, so its analysis must pass through unchanged.
    const PageRef other{QUuid::createUuid(), 0};
    p.ocr.insert(other, plain);
    BookletSupport::migrate(p);

    // Spread 2 -> logical 4 (right) and 5 (left).
    const PageAnalysis right = p.ocr.value(PageRef{id, 4}), left = p.ocr.value(PageRef{id, 5});
    EXPECT_EQ(right.text, QStringLiteral("alles"));
    EXPECT_EQ(left.text, QString());
    EXPECT_FALSE(right.boxes);
    EXPECT_EQ(right.name, QStringLiteral("Sem"));
    EXPECT_FALSE(left.name);
    EXPECT_EQ(right.questions, (QMap<QString, qint64>{{q2, 0}}));
    EXPECT_EQ(left.questions, (QMap<QString, qint64>{{q1, 0}}));

    // Spread 0 -> logical 0 (right) and 3 (left).
    const PageAnalysis front = p.ocr.value(PageRef{id, 0}), back = p.ocr.value(PageRef{id, 3});
    ASSERT_TRUE(front.boxes && back.boxes);
    ASSERT_EQ(back.boxes->size(), 2);
    EXPECT_EQ(back.boxes->at(0).text, QStringLiteral("Naam: Eva Öztürk"));
    // The box from 0.35 to 0.55 has its centre on the left and goes there. Cut at 0.5 it measures
    // 0.15, so doubled it starts at 0.7 and is 0.3 wide. The strip beyond the fold does not appear
    // on the right half.
    EXPECT_NEAR(back.boxes->at(1).bounds.x(), 0.7, 1e-9); // the box over the fold is cut at it
    EXPECT_NEAR(back.boxes->at(1).bounds.width(), 0.3, 1e-9);
    ASSERT_EQ(front.boxes->size(), 1);
    EXPECT_NEAR(front.boxes->at(0).bounds.x(), 0.2, 1e-9);
    EXPECT_NEAR(front.boxes->at(0).bounds.width(), 0.4, 1e-9);
    // The text is put together again from the boxes of this half, so the other lines are gone.
    EXPECT_EQ(front.text, QStringLiteral("Opgave 3"));
    EXPECT_EQ(back.name, QStringLiteral("Eva Ozturk"));
    EXPECT_FALSE(front.name);
    EXPECT_EQ(front.suggestedName, QStringLiteral("Lotte"));
    EXPECT_FALSE(back.suggestedName);
    EXPECT_FALSE(front.suggestedNames);
    EXPECT_EQ(front.suggestedQuestions, (QMap<QString, qint64>{{q3, 0}}));
    EXPECT_TRUE(back.suggestedQuestions->isEmpty());
    EXPECT_EQ(p.ocr.value(other), plain); // other scans keep their analyses
}

TEST(BookletMigrationTest, AnUnreadableScanRefusesTheWholeFile)
{
    Project p;
    p.version = 1;
    p.scans.append(spreadScan(2));
    p.scans.append(ScanFile(QUuid::createUuid(), QStringLiteral("kapot.pdf"), lockedPdf(blankPdf(1, a4Points))));
    try {
        // migrate changes its argument and may throw halfway, so it works on a copy; p is used
        // again for the document below.
        Project copy = p;
        BookletSupport::migrate(copy);
        ADD_FAILURE();
    } catch (const PDFSupportError& e) {
        EXPECT_EQ(e, PDFSupportError::invalidScan(QStringLiteral("kapot.pdf")));
    }

    MarkingDocument doc;
    doc.project = p;
    // The file is written with the spreads uncut and the version still at 1, which is what makes
    // opening it run the migration.
    const QByteArray file = doc.fileContents();
    Preferences none;
    EXPECT_THROW(MarkingDocument::fromData(file, none), PDFSupportError);

    // Without the broken scan the file opens migrated, as version 2.
    doc.project.scans.removeLast();
    const MarkingDocument opened = MarkingDocument::fromData(doc.fileContents(), none);
    EXPECT_EQ(opened.project.version, 2);
    // The remaining scan had two spreads, so four pages show that opening the file cut them.
    EXPECT_EQ(opened.project.scans[0].pageCount(), 4);
}

} // namespace booklet_migration_test
