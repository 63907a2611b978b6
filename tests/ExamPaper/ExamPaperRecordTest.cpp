// The variant record: its JSON form, the checks of validated() and of the PDFs, the logical page of
// a scan page, the default score column; the import of blank papers and the built-in paper.
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary_p.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/PdfBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace zv;

namespace exam_paper_record_test {

using Case = ExamPaperLibrary::LibraryError::Case;


// A booklet variant: one folded sheet, four logical pages cut from two spreads.
const ProjectExamPaper& bookletVariant()
{
    // Imported once and shared by reference. Tests that change the variant take a copy first,
    // because a change to this one would leak into the others.
    static const ProjectExamPaper variant = ExamPaperLibrary::imported(QStringLiteral("Boekje"), test::blankBookletPaper());
    return variant;
}

void expectRect(const QRectF& r, QRectF expected)
{
    EXPECT_NEAR(r.x(), expected.x(), 1e-9);
    EXPECT_NEAR(r.y(), expected.y(), 1e-9);
    EXPECT_NEAR(r.width(), expected.width(), 1e-9);
    EXPECT_NEAR(r.height(), expected.height(), 1e-9);
}

TEST(ExamPaperRecord, JsonRoundTripKeepsTheVariantAndItsChecks)
{
    const ProjectExamPaper& variant = bookletVariant();
    const QByteArray json = encodeJson(variant);
    const ProjectExamPaper read = decodeJson<ProjectExamPaper>(json);
    EXPECT_EQ(read, variant);
    // Equality alone would not show that the digests still fit the PDFs after Base64 and back;
    // validated() computes them again.
    EXPECT_NO_THROW(read.validated());
    // Whole pages carry no "half"; halves do; the manifest's keys come in their fixed order.
    const ProjectExamPaper a4 = ExamPaperLibrary::imported(QStringLiteral("A4"), test::blankA4Paper());
    EXPECT_FALSE(encodeJson(a4.manifest.logicalPages[0]).contains("\"half\""));
    EXPECT_TRUE(encodeJson(variant.manifest.logicalPages[0]).contains("\"half\":1"));
    const QByteArray manifest = encodeJson(variant.manifest);
    EXPECT_TRUE(manifest.startsWith("{\"version\":1,\"variantID\":\"" + variant.id().toByteArray(QUuid::WithoutBraces).toUpper()));
    // The order in the file is fixed, so the position of one key relative to another can be tested
    // on the raw bytes.
    EXPECT_LT(manifest.indexOf("\"logicalPDFSHA256\""), manifest.indexOf("\"sourcePages\""));
}

TEST(ExamPaperRecord, ValidatedNamesEachInconsistency)
{
    using Change = std::function<void(ProjectExamPaper&)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Returns a reference into the variant, so a case can change one field of a logical page in
    // place.
    auto logical = [](ProjectExamPaper& p, int i) -> ExamPaperLogicalPage& { return p.manifest.logicalPages[i]; };
    // An empty error means the change must be accepted. Source pages are matched by their index,
    // so their order is free but an index may not occur twice. Logical page 0 is half 1 of source
    // page 0, so half 0 and source page 1 are both valid values in the wrong place. Guide and
    // frames may touch the page's edges: −0.0 equals 0 and passes, while 0.5 + 0.5001 = 1.0001 is
    // too far. The last case has 20 × 1024 × 1024 + 1 bytes.
    const struct {
        const char* what;
        Change change;
        std::optional<Case> error;
    } cases[] = {
        {"unchanged", [](ProjectExamPaper&) {}, std::nullopt},
        {"version 2", [](ProjectExamPaper& p) { p.manifest.version = 2; }, Case::invalidTemplate},
        {"revision 0", [](ProjectExamPaper& p) { p.manifest.revision = 0; }, Case::invalidTemplate},
        {"blank name", [](ProjectExamPaper& p) { p.manifest.displayName = QStringLiteral(" \n\t"); }, Case::invalidTemplate},
        {"upper-case digest", [](ProjectExamPaper& p) { p.manifest.originalPDFSHA256 = p.manifest.originalPDFSHA256.toUpper(); },
         Case::invalidTemplate},
        {"logical bytes changed", [](ProjectExamPaper& p) { p.logicalPDF.append(' '); }, Case::invalidTemplate},
        {"source pages reordered", [](ProjectExamPaper& p) { std::swap(p.manifest.sourcePages[0], p.manifest.sourcePages[1]); },
         std::nullopt},
        {"a source index twice", [](ProjectExamPaper& p) { p.manifest.sourcePages[1] = p.manifest.sourcePages[0]; },
         Case::invalidTemplate},
        {"source id of the logical digest",
         [](ProjectExamPaper& p) { p.manifest.sourcePages[0].id = p.manifest.logicalPDFSHA256 + ":0"; }, Case::invalidTemplate},
        {"source crop box moved", [](ProjectExamPaper& p) { p.manifest.sourcePages[0].cropBox.translate(0, 1); },
         Case::invalidTemplate},
        {"source rotation", [](ProjectExamPaper& p) { p.manifest.sourcePages[0].rotation = 90; }, Case::invalidTemplate},
        {"a logical page missing", [](ProjectExamPaper& p) { p.manifest.logicalPages.removeLast(); }, Case::invalidTemplate},
        {"half 2", [&](ProjectExamPaper& p) { logical(p, 0).half = 2; }, Case::invalidTemplate},
        {"no half where the cut gives one", [&](ProjectExamPaper& p) { logical(p, 0).half.reset(); }, Case::invalidTemplate},
        {"the other half", [&](ProjectExamPaper& p) { logical(p, 0).half = 0; }, Case::invalidTemplate},
        {"another source page", [&](ProjectExamPaper& p) { logical(p, 0).sourcePageIndex = 1; }, Case::invalidTemplate},
        {"source crop copy moved", [&](ProjectExamPaper& p) { logical(p, 2).sourceCropBox.setWidth(1000); },
         Case::invalidTemplate},
        {"guide 0", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = 0; }, std::nullopt},
        {"guide -0", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = -0.0; }, std::nullopt},
        {"guide 1", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = 1; }, std::nullopt},
        {"guide NaN", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = nan; }, Case::invalidTemplate},
        {"guide infinite", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = inf; }, Case::invalidTemplate},
        {"guide -0.01", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = -0.01; }, Case::invalidTemplate},
        {"guide 1.01", [&](ProjectExamPaper& p) { logical(p, 0).scoreGuideX = 1.01; }, Case::invalidTemplate},
        {"whole-page frame", [&](ProjectExamPaper& p) { logical(p, 1).fields.grade = QRectF(0, 0, 1, 1); }, std::nullopt},
        {"absent frames", [&](ProjectExamPaper& p) { logical(p, 1).fields = ExamPaperHeader(); }, std::nullopt},
        {"frame of width 0", [&](ProjectExamPaper& p) { logical(p, 1).fields.name = QRectF(0.2, 0.1, 0, 0.1); },
         Case::invalidTemplate},
        {"frame past the right edge", [&](ProjectExamPaper& p) { logical(p, 1).fields.total = QRectF(0.5, 0.1, 0.5001, 0.1); },
         Case::invalidTemplate},
        {"frame not finite", [&](ProjectExamPaper& p) { logical(p, 3).fields.grade = QRectF(nan, 0.1, 0.1, 0.1); },
         Case::invalidTemplate},
        {"original over 20 MiB", [](ProjectExamPaper& p) { p.originalPDF = QByteArray(20971521, '%'); },
         Case::invalidTemplate},
    };
    // Every case starts from an unchanged copy, so one change cannot hide the effect of the next.
    for (const auto& c : cases) {
        ProjectExamPaper p = bookletVariant();
        c.change(p);
        EXPECT_EQ(test::libraryErrorOf([&] { p.validated(); }), c.error) << c.what;
    }

    // Bytes that are no PDF but match their digests fail the PDF check; so does a locked PDF.
    for (const QByteArray& bytes : {QByteArray("not a pdf"), test::lockedPdf(test::blankA4Paper())}) {
        ProjectExamPaper p = bookletVariant();
        p.originalPDF = bytes;
        // The digest is brought up to date on purpose. With the old one the check would stop
        // earlier with invalidTemplate and never open the PDF.
        p.manifest.originalPDFSHA256 = ExamPaperLibrary::digest(bytes);
        EXPECT_EQ(test::libraryErrorOf([&] { p.validated(); }), Case::invalidPDF);
    }
}

TEST(ExamPaperRecord, PdfCheckLimitsPagesAndBoxes)
{
    // Gives the error, or nothing when the PDF passes, so that accepted and refused files can be
    // listed side by side.
    auto check = [](const QByteArray& pdf, int maximumPages) {
        return test::libraryErrorOf([&] { ExamPaperLibrary::validatePDF(pdf, maximumPages); });
    };
    const std::optional<Case> passes;
    EXPECT_EQ(check({}, 50), Case::invalidPDF);
    EXPECT_EQ(check("%PDF-1.4 nothing", 50), Case::invalidPDF);
    EXPECT_EQ(check(test::lockedPdf(test::blankA4Paper()), 50), Case::invalidPDF);
    EXPECT_EQ(check(test::zeroPages(), 50), Case::invalidPDF);
    // The page limit is an argument and includes its own value: 50 of 50 passes, 51 does not, and
    // the same PDF check takes 100 when it is told to.
    EXPECT_EQ(check(test::blankPdf(50), 50), passes);
    EXPECT_EQ(check(test::blankPdf(51), 50), Case::invalidPDF);
    EXPECT_EQ(check(test::blankPdf(100), 100), passes);
    EXPECT_EQ(check(test::blankPdf(101), 100), Case::invalidPDF);
    // Each side must be 100 to 2000 points, both ends included. One side outside that range is
    // enough to refuse the page, as 99.9 shows here and 2000.5 below.
    EXPECT_EQ(check(test::blankPages({QSizeF(99.9, 500)}), 50), Case::invalidPDF);
    EXPECT_EQ(check(test::blankPages({QSizeF(100, 2000)}), 50), passes);
    EXPECT_EQ(check(test::blankPages({QSizeF(2000, 100)}), 50), passes);
    EXPECT_EQ(check(test::blankPages({QSizeF(595, 2000.5)}), 50), Case::invalidPDF);
    // The crop box counts, not the media box.
    EXPECT_EQ(check(test::withCropBox(test::blankA4Paper(), 0, QRectF(0, 0, 90, 400)), 50), Case::invalidPDF);
}

TEST(ExamPaperRecord, PageDefaultsRepeatOverLongScans)
{
    ProjectExamPaper p = bookletVariant();
    // With two logical pages left, a scan page takes the one at its index modulo 2: 5 gives page 1
    // and 4 gives page 0.
    p.manifest.logicalPages = p.manifest.logicalPages.mid(0, 2);
    ASSERT_TRUE(p.pageDefaults(5));
    EXPECT_EQ(p.pageDefaults(5)->pageIndex, 1);
    EXPECT_EQ(p.pageDefaults(4)->pageIndex, 0);
    // A negative index has no logical page. Neither has any index once the list is empty, where
    // there is nothing to divide by.
    EXPECT_FALSE(p.pageDefaults(-1));
    p.manifest.logicalPages.clear();
    EXPECT_FALSE(p.pageDefaults(0));
}

TEST(ExamPaperRecord, ScoreColumnPrefersTheRecognisedLineThenTheGuideOnThePage)
{
    Project project;
    // Page index 3 takes logical page 3 of the booklet, the one whose guide is changed at the end
    // of this test.
    const PageRef page{QUuid::createUuid(), 3};
    // Without an exam paper and without a recognised line the default column applies.
    EXPECT_DOUBLE_EQ(project.scoreMarginCenterX(page), 0.085);

    project.examPaper = bookletVariant();
    for (ExamPaperLogicalPage& l : project.examPaper->manifest.logicalPages)
        l.scoreGuideX = 0.9;
    EXPECT_DOUBLE_EQ(project.scoreMarginCenterX(page), 0.9); // the guide as it is, not halved

    PageAnalysis analysis;
    // A recognised line is the right-hand border of the column, so its centre is half of it: 0.2 /
    // 2 = 0.1. It goes before the guide, which is still 0.9 here.
    analysis.scoreMarginLineX = 0.2;
    project.ocr.insert(page, analysis);
    EXPECT_DOUBLE_EQ(project.scoreMarginCenterX(page), 0.1);
    // The recognised line has to go, or it would hide the guide that the next part tests.
    project.ocr.clear();

    // A variant read from a file is not checked: a guide off the page falls to the default column.
    for (const double bad : {std::nan(""), 1.5, -0.2}) {
        // NaN needs its own case: every ordinary comparison with it is false, so a range test
        // written as "below 0 or above 1" would let it through.
        project.examPaper->manifest.logicalPages[3].scoreGuideX = bad;
        EXPECT_DOUBLE_EQ(project.scoreMarginCenterX(page), 0.085) << bad;
    }
}

TEST(ExamPaperImport, SingleA4PaperKeepsItsBytesAsLogicalPages)
{
    // The crop box is smaller than the A4 page and does not start at the origin, so a mix-up with
    // the media box shows in both the size and the place of the text.
    const QByteArray blank = test::withCropBox(test::blankA4Paper(), 0, QRectF(20, 30, 500, 700));
    const ProjectExamPaper p = ExamPaperLibrary::imported(QStringLiteral("Schoolpapier"), blank);
    EXPECT_EQ(p.manifest.version, 1);
    EXPECT_EQ(p.manifest.revision, 1);
    EXPECT_EQ(p.manifest.displayName, QStringLiteral("Schoolpapier"));
    ASSERT_EQ(p.manifest.sourcePages.size(), 1);
    ASSERT_EQ(p.manifest.logicalPages.size(), 1);
    // A single A4 page is not cut, so the logical PDF is the original byte for byte and both
    // digests are equal.
    EXPECT_EQ(p.logicalPDF, p.originalPDF);
    EXPECT_EQ(p.manifest.logicalPDFSHA256, p.manifest.originalPDFSHA256);
    EXPECT_NE(p.originalPDF, blank); // the clean copy, not the file chosen
    // The crop box's content, at the origin.
    EXPECT_EQ(p.manifest.sourcePages[0].cropBox, QRectF(0, 0, 500, 700));
    const ExamPaperLogicalPage& l = p.manifest.logicalPages[0];
    EXPECT_FALSE(l.half);
    EXPECT_EQ(l.fields, ExamPaperLibrary::genericFields());
    // The guide lies 186 mm from the left on a page 210 mm wide, about 0.886 of its width.
    EXPECT_DOUBLE_EQ(l.scoreGuideX, 186.0 / 210.0);

    // The text stays where it was on the visible area: 72 − 20 points from the left edge.
    const std::optional<pdf::Page> page = pdf::Document::open(p.originalPDF).page(0);
    ASSERT_TRUE(page);
    const QList<pdf::TextLine> lines = page->textLines();
    ASSERT_EQ(lines.size(), 1);
    // Line bounds are fractions of the page, so they are multiplied by the visible width of 500
    // points: 72 − 20 = 52, within one point.
    EXPECT_NEAR(lines[0].bounds.left() * 500, 52, 1);
}

TEST(ExamPaperImport, RotatedPagesBecomeUprightAndNothingElseIsCarried)
{
    test::PdfOptions options;
    options.title = QStringLiteral("Geheime titel");
    // The title must not survive the cleaning, and the quarter turn must become part of the page
    // itself.
    const QByteArray blank = test::withRotation(test::buildPdf({test::sizedPage(595, 842)}, options), 0, 90);
    const QByteArray clean = ExamPaperLibrary::sanitizedPDF(blank);
    const auto editor = pdf::PdfPageEditor::open(clean);
    ASSERT_TRUE(editor);
    const auto frame = editor->frame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rotation, 0);
    // A portrait page of 595 × 842 turned by 90 degrees is shown as 842 × 595. With rotation 0 the
    // box itself has to carry that size.
    EXPECT_NEAR(frame->cropBox.width(), 842, 1e-6);
    EXPECT_NEAR(frame->cropBox.height(), 595, 1e-6);
    EXPECT_FALSE(test::pdfTitle(clean));

    // The import cleans the file in the same way, so the manifest describes the upright page and
    // not the page as it was supplied.
    const ProjectExamPaper p = ExamPaperLibrary::imported(QStringLiteral("Liggend"), blank);
    EXPECT_EQ(p.manifest.sourcePages[0].rotation, 0);
    EXPECT_NEAR(p.manifest.sourcePages[0].cropBox.width(), 842, 1e-6);
}

TEST(ExamPaperImport, BookletSheetsAreCutIntoLogicalPagesWithDefaultFrames)
{
    const ProjectExamPaper& p = bookletVariant();
    // A folded sheet has two sides, each a spread of two pages, which gives two source pages and
    // four logical ones.
    ASSERT_EQ(p.manifest.sourcePages.size(), 2);
    // A source page's id is the digest of the original PDF, a colon and the page's index. It
    // therefore changes with the file; validated() refuses an id built on the logical digest.
    EXPECT_EQ(p.manifest.sourcePages[0].id, p.manifest.originalPDFSHA256 + ":0");
    EXPECT_EQ(p.manifest.sourcePages[1].id, p.manifest.originalPDFSHA256 + ":1");
    ASSERT_EQ(p.manifest.logicalPages.size(), 4);
    // Reading order of a folded sheet: front right, back left, back right, front left.
    const QList<std::pair<qint64, qint64>> order{{0, 1}, {1, 0}, {1, 1}, {0, 0}};
    // In each pair the first number is the source page and the second the half, with 0 for left
    // and 1 for right.
    for (int i = 0; i < 4; ++i) {
        const ExamPaperLogicalPage& l = p.manifest.logicalPages[i];
        EXPECT_EQ(l.pageIndex, i);
        EXPECT_EQ(l.sourcePageIndex, order[i].first);
        EXPECT_EQ(l.half, order[i].second);
        EXPECT_EQ(l.fields, ExamPaperLibrary::genericFields());
        EXPECT_DOUBLE_EQ(l.scoreGuideX, 186.0 / 210.0);
    }
    // Cutting the spreads makes a new document, unlike the single A4 page above, whose bytes are
    // kept.
    EXPECT_NE(p.logicalPDF, p.originalPDF);

    const ProjectExamPaper again = ExamPaperLibrary::imported(QStringLiteral("Boekje"), test::blankBookletPaper());
    // Every import is a new variant with its own id, even for the same file under the same name.
    EXPECT_NE(again.id(), p.id());
    EXPECT_EQ(again.manifest.logicalPages, p.manifest.logicalPages);
    EXPECT_EQ(again.originalPDF, p.originalPDF); // the rewrite is reproducible
}

TEST(ExamPaperImport, RefusesWhatCannotBeAVariant)
{
    // 21,000,000 bytes is over the limit of 20 MiB, which is 20,971,520.
    EXPECT_EQ(test::libraryErrorOf([] { ExamPaperLibrary::imported("Groot", QByteArray(21 * 1000 * 1000, ' ')); }), Case::invalidPDF);
    EXPECT_EQ(test::libraryErrorOf([] { ExamPaperLibrary::imported("Lang", test::blankPdf(51)); }), Case::invalidPDF);
    EXPECT_EQ(test::libraryErrorOf([] { ExamPaperLibrary::imported("Kapot", test::truncatedPdf(test::blankA4Paper(), 0.3)); }),
              Case::invalidPDF);
    // The PDF is good here. The blank name fails, which is why the error differs from the three
    // above.
    EXPECT_EQ(test::libraryErrorOf([] { ExamPaperLibrary::imported("   ", test::blankA4Paper()); }), Case::invalidTemplate);
}

TEST(ExamPaperBuiltIn, DrawnSheetGivesTheGenericVariant)
{
    const ProjectExamPaper p = ExamPaperLibrary::builtInSnapshot();
    // The id is a constant: library files name the standard variant by its id, so another value
    // would leave them pointing at nothing.
    EXPECT_EQ(p.id(), QUuid("D8954C46-F8BE-4C7F-BB17-61A61BE85EB9"));
    EXPECT_EQ(p.id(), ExamPaperLibrary::builtInID());
    EXPECT_EQ(p.manifest.displayName, QStringLiteral("Generiek examenpapier"));
    EXPECT_EQ(p.manifest.revision, 1);
    ASSERT_EQ(p.manifest.sourcePages.size(), 1);
    // A3 landscape in points: 420 mm / 25.4 × 72 = 1190.55 and 297 mm / 25.4 × 72 = 841.89.
    EXPECT_NEAR(p.manifest.sourcePages[0].cropBox.width(), 1190.55, 0.01);
    EXPECT_NEAR(p.manifest.sourcePages[0].cropBox.height(), 841.89, 0.01);
    ASSERT_EQ(p.manifest.logicalPages.size(), 2); // one per A4 half
    for (const ExamPaperLogicalPage& l : p.manifest.logicalPages) {
        EXPECT_EQ(l.fields, ExamPaperLibrary::genericFields());
        EXPECT_DOUBLE_EQ(l.scoreGuideX, 186.0 / 210.0);
    }
    EXPECT_EQ(ExamPaperLibrary::builtInSnapshot(), p);
    // The fractions are millimetres on A4: 18 / 210 from the left, 20 / 297 from the top, 112 /
    // 210 wide and 10 / 297 high.
    expectRect(*ExamPaperLibrary::genericFields().name, QRectF(0.08571428571428572, 0.06734006734006734,
                                                               0.5333333333333333, 0.03367003367003367));

    // Its labels, twice, and 29 writing lines per half, from 44 to 268 mm below the top.
    const test::ToolResult text = test::runTool("pdftotext", {test::temporaryFile(p.originalPDF), "-"});
    // The words are counted only when the tool ran. Where pdftotext is not installed, the rest of
    // the test still checks the drawing.
    if (text.exitCode == 0) {
        for (const char* word : {"Examenpapier", "Naam", "Totaalscore", "Cijfer"})
            EXPECT_EQ(text.output.count(word), 2) << word;
    }
    const double ppp = 2;
    const QImage sheet = test::rasterise(p.originalPDF, 0, ppp);
    ASSERT_FALSE(sheet.isNull());
    // Pixels per millimetre: 72 / 25.4 points times 2 pixels per point, about 5.67.
    const double mm = 72 / 25.4 * ppp;
    QList<double> lines; // y in mm of each run of dark rows in a column at x = 100 mm of each half
    // The second half starts at 210 mm, so the same column there lies at 210 + 100 = 310 mm.
    for (const double x : {100.0, 310.0}) {
        bool inLine = false;
        // The range begins below the header fields and ends past the last line at 268 mm, so both
        // ends of the ruling are inside it.
        for (int y = int(40 * mm); y < int(280 * mm); ++y) {
            // A high threshold, since a thin line that falls between two pixel rows is drawn in
            // light grey.
            const bool dark = qGray(sheet.pixel(int(x * mm), y)) < 245;
            // Only the first dark row after a light one is kept, so a line several pixels thick
            // counts once.
            if (dark && !inLine)
                lines.append(y / mm);
            inLine = dark;
        }
    }
    // 29 lines in each of two halves. The left half is scanned first, so index 28 is its last
    // line: 44 + 28 × 8 = 268 mm.
    ASSERT_EQ(lines.size(), 58);
    EXPECT_NEAR(lines.first(), 44, 0.6);
    EXPECT_NEAR(lines[28], 268, 0.6);
}

// Run by the next test in a process of its own: writes the drawn sheet where it is told.
TEST(ExamPaperBuiltIn, WritesTheDrawnSheetForAnotherRun)
{
    const QString out = qEnvironmentVariable("ZERVIKON_GENERIC_PAPER_OUT");
    // In an ordinary run the variable is not set, so this test is skipped and writes nothing.
    if (out.isEmpty())
        GTEST_SKIP() << "only as a child of DrawnSheetIsTheSameInEveryRun";
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes the drawn PDF itself, without a variant around it, because the parent compares these
    // bytes.
    file.write(ExamPaperLibrary::detail::genericPDF());
}

TEST(ExamPaperBuiltIn, DrawnSheetIsTheSameInEveryRun)
{
    const QByteArray here = ExamPaperLibrary::detail::genericPDF();
    // Two calls in one process can agree because they share state, so the child process below
    // repeats the comparison from a fresh start.
    EXPECT_EQ(ExamPaperLibrary::detail::genericPDF(), here);
    // A creation date would change the bytes, and with them the digest and the source page ids,
    // from one run to the next.
    EXPECT_FALSE(here.contains("/CreationDate"));
    EXPECT_FALSE(here.contains("/Producer"));

    QTemporaryDir folder;
    const QString out = folder.filePath("generic.pdf");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZERVIKON_GENERIC_PAPER_OUT", out);
    // The child draws without a display, so the test also runs where there is none.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The child runs one named test: a shard setting inherited from ctest could leave it out.
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
        env.remove(name);
    child.setProcessEnvironment(env);
    // Starts this same test program again, limited to the one test that writes the sheet.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ExamPaperBuiltIn.WritesTheDrawnSheetForAnotherRun"});
    ASSERT_TRUE(child.waitForFinished(60000));
    QFile file(out);
    // This fails when the child was skipped or stopped before it made the file, so the child's
    // exit code is not needed.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ExamPaperLibrary::digest(file.readAll()), ExamPaperLibrary::digest(here));
}

TEST(ExamPaperBuiltIn, ResourcesDecideWhenTheyFitTogether)
{
    QTemporaryDir folder;
    // Opening for writing empties an existing file, so a later call replaces an earlier manifest
    // of the same name.
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray drawn = ExamPaperLibrary::detail::genericPDF();

    // Nothing there: the drawn sheet.
    EXPECT_EQ(ExamPaperLibrary::detail::builtInSnapshot(std::nullopt, folder.path()).originalPDF, drawn);

    // Only the original: it is cut with the default frames.
    const QByteArray a4 = ExamPaperLibrary::sanitizedPDF(test::blankA4Paper());
    put("Generiek-examenpapier.pdf", a4);
    const ProjectExamPaper fromPDF = ExamPaperLibrary::detail::builtInSnapshot(std::nullopt, folder.path());
    EXPECT_EQ(fromPDF.originalPDF, a4);
    // The content comes from the resource, but the id stays the built-in one, so a stored standard
    // keeps pointing at it.
    EXPECT_EQ(fromPDF.id(), ExamPaperLibrary::builtInID());
    EXPECT_EQ(fromPDF.manifest.logicalPages.size(), 1);

    // All three consistent: exactly what they say, name and revision included.
    ExamPaperManifest manifest = fromPDF.manifest;
    manifest.displayName = QStringLiteral("Schoolpapier");
    manifest.revision = 4;
    // Name, revision and guide all differ from what cutting the original anew would give, so the
    // comparison shows that the manifest was really used.
    manifest.logicalPages[0].scoreGuideX = 0.5;
    put("Generiek-examenpapier-A4.pdf", fromPDF.logicalPDF);
    put("Generiek-examenpapier.json", encodeJson(manifest));
    const ProjectExamPaper fromResources = ExamPaperLibrary::detail::builtInSnapshot(std::nullopt, folder.path());
    EXPECT_EQ(fromResources.manifest, manifest);

    // Another id in the manifest: ignored, the original is cut anew.
    manifest.variantID = QUuid::createUuid();
    put("Generiek-examenpapier.json", encodeJson(manifest));
    // Equal to the earlier result in full, so the refused manifest's name, revision 4 and guide
    // 0.5 have not been taken over either.
    EXPECT_EQ(ExamPaperLibrary::detail::builtInSnapshot(std::nullopt, folder.path()), fromPDF);

    // A given PDF is the original, whatever the resources hold.
    EXPECT_EQ(ExamPaperLibrary::builtInSnapshot(a4).originalPDF, a4);
}

} // namespace exam_paper_record_test
