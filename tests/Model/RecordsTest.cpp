// Correction marks, grading methods, sheets and scan pages.
#include "Zervikon/Model/ScanFile.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace zv;

// Pins down the value types around a correction and the page bookkeeping of a scan. Marks,
// comments, fragments and sheet sides compare their coordinates exactly, and fragments that
// compare equal must also hash alike. A ScanFile takes its page count from its bytes unless a
// count is passed in, and leaves removed pages out of its page list. Its sheet groupings come from
// booklet groups and overprint sheets, with a different preference between the two depending on
// the question asked.
TEST(GradingMethod, MarkKindAndInitialScore)
{
    EXPECT_EQ(markKind(GradingMethod::deductive), CorrectionMarkKind::deduction);
    EXPECT_EQ(markKind(GradingMethod::additive), CorrectionMarkKind::addition);
    // Deductive grading starts from the maximum and additive grading from 0, so only the first
    // depends on the second argument.
    EXPECT_EQ(initialScore(GradingMethod::deductive, 5), 5);
    EXPECT_EQ(initialScore(GradingMethod::deductive, -2), -2); // no clamping
    EXPECT_EQ(initialScore(GradingMethod::additive, 5), 0);
}

TEST(StudentAssignmentStatus, TitlesAndRawValues)
{
    EXPECT_EQ(title(StudentAssignmentStatus::makeup), "Inhalen");
    EXPECT_EQ(title(StudentAssignmentStatus::exempt), "Vrijstelling");
    EXPECT_EQ(title(StudentAssignmentStatus::missing), "Ontbrekend");
    EXPECT_EQ(enumFromRaw<StudentAssignmentStatus>(QStringLiteral("missing")), StudentAssignmentStatus::missing);
    // Raw values match by exact case, and an unknown one gives an empty result instead of a
    // default.
    EXPECT_FALSE(enumFromRaw<StudentAssignmentStatus>(QStringLiteral("Missing")));
    EXPECT_FALSE(enumFromRaw<GradingMethod>(QStringLiteral("Additive")));
}

TEST(ErrorMark, DerivedKindAndGlyph)
{
    // A fresh mark already reads as a deduction with a glyph, before kind or noteOnly is assigned
    // here.
    ErrorMark m = ErrorMark::create(QStringLiteral("1"), {}, 0.1, 0.2);
    EXPECT_EQ(m.kindOnPaper(), CorrectionMarkKind::deduction);
    EXPECT_TRUE(m.drawsCorrectionGlyph());
    m.kind = CorrectionMarkKind::addition;
    m.noteOnly = false;
    EXPECT_EQ(m.kindOnPaper(), CorrectionMarkKind::addition);
    EXPECT_TRUE(m.drawsCorrectionGlyph());
    // noteOnly overrides the kind: the mark is still an addition but draws no glyph.
    m.noteOnly = true;
    EXPECT_FALSE(m.drawsCorrectionGlyph());
    EXPECT_NE(ErrorMark::create(QStringLiteral("1"), {}, 0, 0).id, ErrorMark::create(QStringLiteral("1"), {}, 0, 0).id);
}

TEST(ErrorMark, EqualityIsExact)
{
    ErrorMark a = ErrorMark::create(QStringLiteral("1"), {}, 0.1, 0.2);
    a.commentOrigin = QPointF(0.25, 0.5);
    a.commentPlacedAt = Timestamp{100};
    // b is a copy because a second create call would already differ in its id.
    ErrorMark b = a;
    EXPECT_EQ(a, b);
    b.commentPlacedAt = Timestamp{100.5};
    EXPECT_NE(a, b);
    b = a;
    // Qt's own point comparison would call these equal.
    b.commentOrigin = QPointF(0.25 + 1e-14, 0.5);
    EXPECT_NE(a, b);
    // Going back to a each time leaves one differing field per check, so every inequality has a
    // single cause.
    b = a;
    b.x = 0.1 + 1e-15;
    EXPECT_NE(a, b);

    ScoreComment c{QStringLiteral("goed"), QPointF(0.1, 0.1), std::nullopt, std::nullopt};
    ScoreComment d = c;
    EXPECT_EQ(c, d);
    d.origin = QPointF(0.1, 0.1 + 1e-13);
    EXPECT_NE(c, d);
}

TEST(QuestionFragment, EqualFragmentsHashAlike)
{
    const PageRef p{QUuid::createUuid(), 1};
    const ScanFragment a{p, QRectF(0.0, 0.25, 0.5, 0.25)};
    // -0.0 equals 0.0 but has other bits, so a hash over the raw bytes would separate two equal
    // fragments.
    const ScanFragment negativeZero{p, QRectF(-0.0, 0.25, 0.5, 0.25)};
    // Negative sizes describe the same area from the opposite corner: 0.5 - 0.5 to 0.5 across and
    // 0.5 - 0.25 to 0.5 down.
    const ScanFragment mirrored{p, QRectF(0.5, 0.5, -0.5, -0.25)};
    EXPECT_EQ(a, negativeZero);
    // QSet and QHash look only among entries with a matching hash, so equal fragments with
    // different hashes would be missed or stored twice.
    EXPECT_EQ(qHash(a), qHash(negativeZero));
    EXPECT_EQ(a, mirrored);
    EXPECT_EQ(qHash(a), qHash(mirrored));
    EXPECT_NE(a, (ScanFragment{p, QRectF(1e-14, 0.25, 0.5, 0.25)}));
    EXPECT_NE(a, (ScanFragment{PageRef{p.scanID, 2}, a.bounds}));
}

TEST(PageRef, EqualityAndHash)
{
    const QUuid s = QUuid::createUuid();
    EXPECT_EQ((PageRef{s, 3}), (PageRef{s, 3}));
    EXPECT_EQ(qHash(PageRef{s, 3}), qHash(PageRef{s, 3}));
    EXPECT_NE((PageRef{s, 3}), (PageRef{QUuid::createUuid(), 3}));
}

TEST(OverprintSheet, ReadingOrder)
{
    OverprintSheet sheet{OverprintSide{3, 0}, OverprintSide{1, 2}};
    // The indices come out ascending, not side by side as stored: {3, 0} and {1, 2} give 0, 1, 2,
    // 3.
    EXPECT_EQ(sheet.pageIndices(), (QList<qint64>{0, 1, 2, 3}));
    sheet.back.reset();
    EXPECT_EQ(sheet.pageIndices(), (QList<qint64>{0, 3}));
    EXPECT_NE((OverprintSide{0, 1, QRectF(0, 0, 1, 1)}), (OverprintSide{0, 1, QRectF(0, 0, 1, 1 + 1e-13)}));
}

TEST(ScanFile, PageCountFollowsTheBytes)
{
    ScanFile scan(QUuid::createUuid(), QStringLiteral("a.pdf"), QByteArray("no pdf"));
    // Bytes that are no PDF give zero pages and not an error.
    EXPECT_EQ(scan.pageCount(), 0);
    EXPECT_TRUE(scan.pages().isEmpty());
    scan.setData(test::blankPdf(6));
    EXPECT_EQ(scan.pageCount(), 6);
    // A PDF header alone is not enough, and the earlier count of 6 must not survive the new bytes.
    scan.setData(QByteArray("%PDF-1.4 broken"));
    EXPECT_EQ(scan.pageCount(), 0);
    // A known count is taken as given.
    const ScanFile known(QUuid::createUuid(), QStringLiteral("b.pdf"), test::blankPdf(2), std::nullopt, std::nullopt,
                         std::nullopt, 7);
    EXPECT_EQ(known.pageCount(), 7);
    // Without the last argument the constructor counts the pages itself.
    const ScanFile counted(QUuid::createUuid(), QStringLiteral("c.pdf"), test::blankPdf(3), std::nullopt, std::nullopt,
                           std::nullopt);
    EXPECT_EQ(counted.pageCount(), 3);
}

TEST(ScanFile, PagesLeaveOutRemovedOnes)
{
    ScanFile scan = test::scanWithPages(4);
    // Index 9 lies beyond the four pages and has no effect.
    scan.removedPageIndices = QSet<qint64>{1, 9};
    EXPECT_EQ(scan.pages(), test::pages(scan, {0, 2, 3}));
    scan.removedPageIndices = QSet<qint64>{0, 1, 2, 3};
    EXPECT_TRUE(scan.pages().isEmpty());
}

TEST(ScanFile, SheetGroupings)
{
    const OverprintSheet sheet{OverprintSide{3, 0}, OverprintSide{1, 2}};
    // The members up to removed set up the scan; those from physical on are the expected answers.
    struct Case {
        const char* what;
        qint64 pageCount;
        std::optional<QList<QList<qint64>>> booklet;
        std::optional<QList<OverprintSheet>> sheets;
        std::optional<QSet<qint64>> removed;
        QList<QList<qint64>> physical;
        QList<QList<qint64>> confirmed;
        QList<qint64> fronts;
        bool hasOverprint;
    };
    // For a PDF of 10 pages only the first group holds. {4, 5} has two pages, {6, 8, 9, 10} skips
    // one and runs past the end, and {8, 9, 10, 11} runs past the end.
    const QList<QList<qint64>> mixed{{0, 1, 2, 3}, {4, 5}, {6, 8, 9, 10}, {8, 9, 10, 11}};
    // Physical groups prefer the booklet groups, while confirmed groups prefer the sheets and use
    // booklet groups when the sheet list is absent or empty. Fronts are the first page of each
    // confirmed group. Groups taken from sheets are not checked against removed pages or the page
    // count, which is how {4, 5} appears for a PDF of two pages.
    const Case cases[] = {
        {"booklet groups and sheets", 4, QList<QList<qint64>>{{0, 1, 2, 3}}, QList<OverprintSheet>{OverprintSheet{OverprintSide{1, 0}}},
         std::nullopt, {{0, 1, 2, 3}}, {{0, 1}}, {0}, true},
        {"only consecutive groups inside the PDF are confirmed", 10, mixed, std::nullopt, std::nullopt, mixed, {{0, 1, 2, 3}},
         {0}, true},
        {"empty sheet list with booklet groups", 4, QList<QList<qint64>>{{0, 1, 2, 3}}, QList<OverprintSheet>{}, std::nullopt,
         {{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {0}, false},
        {"sheets only", 4, std::nullopt, QList<OverprintSheet>{sheet}, std::nullopt, {{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {0}, true},
        {"every sheet page removed", 4, std::nullopt, QList<OverprintSheet>{sheet}, QSet<qint64>{0, 1, 2, 3},
         {{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {0}, false},
        {"sheet pages beyond the PDF", 2, std::nullopt, QList<OverprintSheet>{OverprintSheet{OverprintSide{5, 4}}},
         std::nullopt, {{4, 5}}, {{4, 5}}, {4}, false},
        {"one sheet page left", 4, std::nullopt, QList<OverprintSheet>{sheet}, QSet<qint64>{0, 1, 2}, {{0, 1, 2, 3}},
         {{0, 1, 2, 3}}, {0}, true},
        {"nothing", 4, std::nullopt, std::nullopt, std::nullopt, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        ScanFile scan = test::scanWithPages(c.pageCount);
        scan.bookletPageGroups = c.booklet;
        scan.overprintSheets = c.sheets;
        scan.removedPageIndices = c.removed;
        EXPECT_EQ(scan.physicalSheetGroups(), c.physical) << c.what;
        EXPECT_EQ(scan.confirmedExamSheetGroups(), c.confirmed) << c.what;
        EXPECT_EQ(scan.confirmedExamFrontIndices(), c.fronts) << c.what;
        // One sheet page that exists and is not removed is enough: with 0, 1 and 2 removed, page 3
        // still makes this true.
        EXPECT_EQ(scan.hasOverprintPages(), c.hasOverprint) << c.what;
    }
}
