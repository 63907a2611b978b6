/*
 * Turns scanned PDFs into ScanFiles in which every A3 landscape spread has been cut into two A4
 * pages, and checks the result. isSpread judges a size, logicalPageMapping lists the resulting
 * pages in reading order as source page and half, and importScan builds the new PDF with its page
 * groups and sheets. The tests build PDFs in memory and read the output back through frames, word
 * positions and decoded content. Input that cannot be used has to surface as a PDFSupportError.
 */
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfPageEditor.h"
#include "Platform/Pdf/PdfPageWords.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using BookletSupport::Part;

namespace {

// The second member of a Part is the half of the source page: 0 for left, 1 for right, and no
// value for a page that is kept whole.
constexpr std::optional<int> whole = std::nullopt;

// An unset optional reads as an empty list, so a missing group shows up as a plain mismatch.
QList<QList<qint64>> groupsOf(const ScanFile& s) { return s.bookletPageGroups.value_or(QList<QList<qint64>>()); }

// Hands the error back so that the caller can check its case and its text. If the import succeeds,
// the failure is recorded and the last return merely satisfies the signature; ASSERT macros cannot
// be used in a function that returns a value.
PDFSupportError importError(const QByteArray& pdf)
{
    try {
        BookletSupport::importScan(QStringLiteral("klas 4b.pdf"), pdf);
    } catch (const PDFSupportError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return PDFSupportError::exportUnavailable();
}

// The centre of the only word box of a page (unit coordinates).
QPointF onlyWord(const QByteArray& pdf, int page)
{
    const QList<QRectF> words = pdf::pageWordBoxes(pdf, page, 100);
    EXPECT_EQ(words.size(), 1) << "page " << page;
    // Without a word the result lies outside the unit page, so the caller's range checks fail and
    // first() is not called on an empty list.
    return words.isEmpty() ? QPointF(-1, -1) : words.first().center();
}

// The text of each page as Poppler reads it.
QStringList shownTexts(const QByteArray& pdf)
{
    QStringList texts;
    const pdf::Document doc = pdf::Document::open(pdf);
    for (int i = 0; i < doc.pageCount(); ++i) {
        const auto page = doc.page(i);
        // A page that cannot be loaded still adds an empty string, which keeps the list as long as
        // the page count and the texts at their own index.
        const QList<pdf::TextLine> lines = page ? page->textLines() : QList<pdf::TextLine>();
        texts.append(lines.isEmpty() ? QString() : lines.first().text());
    }
    return texts;
}

} // namespace

TEST(BookletSpreadTest, SizesWithinTheToleranceOfA3Landscape)
{
    // Sizes are measured against 1190.56 by 841.89 points. A width of 1250 is 5.0 % off and
    // passes, 1270 is 6.7 % off and fails; 1120 by 792 is 5.9 % small both ways, 1118 by 790 just
    // over 6 %. The proportion is a separate test: 1190.56 / 867 is 1.373, 2.9 % from 1.414, while
    // 1190.56 / 890 is 1.338, 5.4 % off. Portrait sizes and a zero height are no spreads.
    const struct {
        double width, height;
        bool spread;
    } cases[] = {
        {1190.56, 841.89, true}, {1250, 880, true},   {1270, 842, false},  // width off by more than 6 %
        {1120, 792, true},       {1118, 790, false},  {1190.56, 867, true}, // height within 6 %, proportion within 3.5 %
        {1190.56, 890, false},   // height within 6 %, proportion not
        {841.89, 1190.56, false}, {595.28, 841.89, false}, {1191, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookletSupport::isSpread(c.width, c.height), c.spread) << c.width << " x " << c.height;
}

TEST(BookletLayoutTest, SourcePagesBecomeLogicalPagesInReadingOrder)
{
    const PdfPage a4 = a4Page(), spread = spreadPage(QStringLiteral("L"), QStringLiteral("R"));
    // Stored as portrait but shown as landscape, so the rotation has to be applied before the size
    // is judged.
    PdfPage rotated = sizedPage(841.89, 1190.56, 90);
    // Two adjacent spreads are the front and back of one folded sheet, read as front right, back
    // left, back right, front left: {0,1}, {1,0}, {1,1}, {0,0}. A spread without a partner gives
    // its right half and then its left. An A4 page between two spreads breaks the pair, so each is
    // then read by itself.
    const struct {
        const char* name;
        QList<PdfPage> pages;
        QList<Part> parts;
    } cases[] = {
        {"A4 only", {a4, a4}, {{0, whole}, {1, whole}}},
        {"one spread, right half first", {spread}, {{0, 1}, {0, 0}}},
        {"two spreads are one sheet", {spread, spread}, {{0, 1}, {1, 0}, {1, 1}, {0, 0}}},
        {"third spread is single-sided", {spread, spread, spread}, {{0, 1}, {1, 0}, {1, 1}, {0, 0}, {2, 1}, {2, 0}}},
        {"A4 around a sheet", {a4, spread, spread, a4}, {{0, whole}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {3, whole}}},
        {"spread then A4 then spread", {spread, a4, spread}, {{0, 1}, {0, 0}, {1, whole}, {2, 1}, {2, 0}}},
        {"portrait page rotated 90", {rotated}, {{0, 1}, {0, 0}}},
        {"portrait A3 unrotated", {sizedPage(841.89, 1190.56)}, {{0, whole}}},
        {"rotated 270", {sizedPage(841.89, 1190.56, 270)}, {{0, 1}, {0, 0}}},
        {"1250 x 880", {sizedPage(1250, 880)}, {{0, 1}, {0, 0}}},
        {"1270 x 842", {sizedPage(1270, 842)}, {{0, whole}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookletSupport::logicalPageMapping(buildPdf(c.pages)), c.parts) << c.name;
}

TEST(BookletImportTest, A4ScanKeepsItsBytes)
{
    const QByteArray pdf = buildPdf({a4Page(QStringLiteral("een")), a4Page(QStringLiteral("twee")), a4Page()});
    const ScanFile scan = BookletSupport::importScan(QStringLiteral("a4.pdf"), pdf);
    // Sharing the buffer is stricter than equal content: a scan without spreads must not be
    // rewritten at all.
    EXPECT_TRUE(scan.data().isSharedWith(pdf));
    EXPECT_EQ(scan.pageCount(), 3);
    EXPECT_EQ(scan.name, QStringLiteral("a4.pdf"));
    EXPECT_FALSE(scan.id.isNull());
    EXPECT_FALSE(scan.bookletPageGroups);
    EXPECT_FALSE(scan.overprintSheets);
    EXPECT_FALSE(scan.removedPageIndices);
}

TEST(BookletImportTest, SpreadsBecomeVectorA4HalvesWithGroupsAndSheets)
{
    // Source spreads: the left text sits high on the page, the right text low.
    auto spread = [](const QString& left, const QString& right) {
        PdfPage p = sizedPage(1190.56, 841.89);
        p.texts = {{QPointF(100, 700), left}, {QPointF(700, 200), right}};
        return p;
    };
    // The logical order becomes voorblad, p1, p2, p3, p4, los, so the sheet takes pages 1 to 4 and
    // the loose pages are 0 and 5.
    const QByteArray pdf = buildPdf({a4Page(QStringLiteral("voorblad")), spread(QStringLiteral("p4"), QStringLiteral("p1")),
                                       spread(QStringLiteral("p2"), QStringLiteral("p3")), a4Page(QStringLiteral("los"))});
    const ScanFile scan = BookletSupport::importScan(QStringLiteral("boekje.pdf"), pdf);

    ASSERT_EQ(scan.pageCount(), 6);
    EXPECT_EQ(groupsOf(scan), (QList<QList<qint64>>{{1, 2, 3, 4}}));
    ASSERT_TRUE(scan.overprintSheets);
    ASSERT_EQ(scan.overprintSheets->size(), 1);
    const OverprintSheet& sheet = scan.overprintSheets->first();
    // Sheet indices count logical pages and not source pages: p4 is the left half of the front and
    // ends up at index 4, p1 is the right half at index 1.
    EXPECT_EQ(sheet.front.leftPageIndex, 4);
    EXPECT_EQ(sheet.front.rightPageIndex, 1);
    ASSERT_TRUE(sheet.back);
    EXPECT_EQ(sheet.back->leftPageIndex, 2);
    EXPECT_EQ(sheet.back->rightPageIndex, 3);
    EXPECT_EQ(sheet.front.sourceCropBox, QRectF(0, 0, 1190.56, 841.89));
    EXPECT_EQ(sheet.front.sourceRotation, 0);
    EXPECT_EQ(sheet.back->sourceCropBox, QRectF(0, 0, 1190.56, 841.89));

    // Every logical page is A4; a right half shows the low text, a left half the high one.
    const auto editor = pdf::PdfPageEditor::open(scan.data());
    ASSERT_TRUE(editor);
    for (int i = 0; i < 6; ++i) {
        const auto frame = editor->frame(i);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->shownWidth(), 595.28, 0.01);
        EXPECT_NEAR(frame->shownHeight(), 841.89, 0.01);
    }
    // PDF heights count from the bottom and word boxes from the top, hence the subtraction: 200
    // becomes about 0.76 and 700 about 0.17.
    const double lowY = (841.89 - 200) / 841.89, highY = (841.89 - 700) / 841.89;
    for (const auto& [page, y] : {std::pair{1, lowY}, {2, highY}, {3, lowY}, {4, highY}}) {
        const QPointF word = onlyWord(scan.data(), page);
        EXPECT_NEAR(word.y(), y, 0.03) << "page " << page;
        // Both texts start at nearly the same place on their own half: 100 / 595.28 is 0.17, and
        // (700 - 595.28) / 595.28 is 0.18. A half cut at the wrong offset would leave this range.
        EXPECT_GT(word.x(), 0.1) << "page " << page;
        EXPECT_LT(word.x(), 0.3) << "page " << page;
    }
    // Text stays text: the halves draw the spread through a form, and no image appears.
    const QByteArray decoded = decodedPdf(scan.data());
    EXPECT_TRUE(decoded.contains("(p1) Tj"));
    EXPECT_TRUE(decoded.contains("/Fx Do"));
    EXPECT_FALSE(decoded.contains("/Image"));
    // Whole pages are copied unchanged.
    EXPECT_TRUE(decoded.contains("(voorblad) Tj"));
    EXPECT_TRUE(decoded.contains("(los) Tj"));

    // The stored sheets fit the new PDF.
    EXPECT_EQ(BookletSupport::overprintSheets(scan), *scan.overprintSheets);
}

TEST(BookletImportTest, RotatedAndCroppedSpreadsAreCutAsShown)
{
    // Portrait page turned a quarter clockwise: unrotated (x, y) is shown at (y, 841.89 - x) from
    // the bottom left. A text at x 400, y 1000 is shown on the right half, 400 points from the top.
    PdfPage rotated = sizedPage(841.89, 1190.56, 90);
    rotated.texts = {{QPointF(400, 1000), QStringLiteral("rechts")}};
    // A spread inside a larger media box, cut by its crop box.
    PdfPage cropped;
    // The text is placed at (140, 760) in the media box, which is (100, 700) inside the crop box.
    // Measuring from the media box would shift both the cut and the text.
    cropped.mediaBox = QRectF(0, 0, 1300, 950);
    cropped.cropBox = QRectF(40, 60, 1190.56, 841.89);
    cropped.texts = {{QPointF(40 + 100, 60 + 700), QStringLiteral("links")}};

    const ScanFile scan = BookletSupport::importScan(QStringLiteral("scan.pdf"), buildPdf({rotated, cropped}));
    ASSERT_EQ(scan.pageCount(), 4);
    const QList<QRectF> rightHalf = pdf::pageWordBoxes(scan.data(), 0, 10);
    ASSERT_EQ(rightHalf.size(), 1);
    // On the right half the text starts at (1000 - 595.28) / 595.28, about 0.68 of the width.
    EXPECT_NEAR(rightHalf.first().left(), (1000 - 595.28) / 595.28, 0.03);
    EXPECT_NEAR(rightHalf.first().top(), 400 / 841.89, 0.03);
    // The two spreads form one sheet: the cropped spread's left half is the back left, page 1.
    const QPointF left = onlyWord(scan.data(), 1);
    // onlyWord gives the centre of the word and not its start at 100, which is why some points are
    // added and the tolerance is wider.
    EXPECT_NEAR(left.x(), (100 + 30) / 595.28, 0.05);
    EXPECT_NEAR(left.y(), (841.89 - 700) / 841.89, 0.03);
    // Page 3 is the left half of the rotated spread, which has no text.
    EXPECT_TRUE(pdf::pageWordBoxes(scan.data(), 3, 10).isEmpty());
    ASSERT_TRUE(scan.overprintSheets);
    EXPECT_EQ(scan.overprintSheets->first().front.sourceRotation, 90);
    // The crop box is stored as it is in the source, before rotation, so width and height are not
    // swapped here.
    EXPECT_EQ(scan.overprintSheets->first().front.sourceCropBox, QRectF(0, 0, 841.89, 1190.56));
    EXPECT_EQ(scan.overprintSheets->first().back->sourceCropBox, QRectF(40, 60, 1190.56, 841.89));
}

TEST(BookletImportTest, UnreadablePdfsAreRefusedWithTheFileName)
{
    const QByteArray good = buildPdf({spreadPage(QStringLiteral("a"), QStringLiteral("b"))});
    // The file name in this text has to match the one importError passes to importScan.
    const QString refused = QStringLiteral("De scan “klas 4b.pdf” kan niet worden geopend");
    const QString notPDF = refused + ", omdat het geen pdf-bestand is. Importeer de scans als pdf-bestand.";
    const QString damaged = refused + ", omdat het pdf-bestand beschadigd is of geen pagina’s heeft. Scan het werk opnieuw "
                                      "of sla het opnieuw op als pdf.";
    // Bytes that do not begin as a PDF, including no bytes at all, are reported as not being a
    // PDF. A PDF start followed by nonsense, or a document without pages, is reported as damaged.
    // A password has a message of its own.
    const struct {
        const char* name;
        QByteArray bytes;
        QString description;
    } cases[] = {
        {"not a PDF", QByteArray("dit is geen pdf"), notPDF},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'), notPDF},
        {"empty", QByteArray(), notPDF},
        {"a damaged PDF", QByteArray("%PDF-1.4\nkapot"), damaged},
        {"no pages", zeroPages(), damaged},
        {"locked", lockedPdf(good),
         refused + ". Het bestand is beveiligd met een wachtwoord. Importeer een kopie zonder wachtwoord, bijvoorbeeld "
                   "door het met het wachtwoord te openen en af te drukken naar een nieuwe pdf."},
    };
    for (const auto& c : cases) {
        const PDFSupportError e = importError(c.bytes);
        EXPECT_EQ(e.errorCase(), PDFSupportError::Case::invalidScan) << c.name;
        EXPECT_EQ(e.description(), c.description) << c.name;
        EXPECT_THROW(BookletSupport::logicalPageMapping(c.bytes), PDFSupportError) << c.name;
    }
    try {
        BookletSupport::logicalPageMapping(QByteArray("%PDF-1.4 kapot"));
        ADD_FAILURE();
    } catch (const PDFSupportError& e) {
        // logicalPageMapping is given no file name, so its error is invalidPDF, where importScan
        // reports invalidScan.
        EXPECT_EQ(e.errorCase(), PDFSupportError::Case::invalidPDF);
    }
}

// qpdf counts the pages of the model, Poppler draws them. Where the two read a damaged page tree
// differently, the import decides once: it keeps the pages Poppler showed, in order, under a flat
// tree that both read alike, or it refuses the scan.
TEST(BookletImportTest, DamagedPageTreesAreMadeFlatOrRefused)
{
    // Each page carries its own word, so a lost, repeated or swapped page shows up in the
    // comparison.
    const QStringList markers = {QStringLiteral("een"), QStringLiteral("twee"), QStringLiteral("drie")};
    const struct {
        const char* name;
        PageTreeDamage damage;
        bool imported;
    } cases[] = {
        {"dangling first kid", PageTreeDamage::danglingFirstKid, true},
        {"repeated kids", PageTreeDamage::repeatedKids, true},
        {"a loop only Poppler reads", PageTreeDamage::selfListed, true},
        {"pages only qpdf reads", PageTreeDamage::noCount, false},
        {"pages Poppler counts but cannot load", PageTreeDamage::countTooHigh, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = buildPdf(markedPages(markers), {.pageTree = c.damage});
        // After the try exactly one of these two is set, and the checks below depend on which.
        std::optional<ScanFile> scan;
        std::optional<PDFSupportError> error;
        try {
            scan = BookletSupport::importScan(QStringLiteral("klas 4b.pdf"), pdf);
        } catch (const PDFSupportError& e) {
            error = e;
        }
        if (!c.imported) {
            // The whole error is compared, so the file name and the reason have to match as well
            // as the case.
            EXPECT_EQ(error, PDFSupportError::refusedScan(QStringLiteral("klas 4b.pdf"), PDFSupportError::ScanReason::damaged));
            continue;
        }
        if (!scan) {
            // Recording the failure and moving on, where an ASSERT would end the test, lets the
            // remaining kinds of damage still run.
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ(scan->pageCount(), 3);
        EXPECT_EQ(shownTexts(scan->data()), markers);
        // The scan is sound now: importing it again keeps its bytes.
        const ScanFile again = BookletSupport::importScan(QStringLiteral("klas 4b.pdf"), scan->data());
        EXPECT_TRUE(again.data().isSharedWith(scan->data()));
    }
}

TEST(BookletImportTest, DamagedBytesNeverCrash)
{
    const QByteArray good = buildPdf({spreadPage(QStringLiteral("a"), QStringLiteral("b")), a4Page(QStringLiteral("c"))});
    // The cuts keep a quarter, a half, and all but the last 40 bytes. Both an import and a
    // PDFSupportError are accepted; any other exception fails the test.
    for (qsizetype cut : {good.size() / 4, good.size() / 2, good.size() - 40}) {
        QByteArray damaged = good.left(cut);
        try {
            const ScanFile scan = BookletSupport::importScan(QStringLiteral("kapot.pdf"), damaged);
            EXPECT_GE(scan.pageCount(), 0);
        } catch (const PDFSupportError&) {
        }
    }
    // Garbage in the middle of every object.
    QByteArray scrambled = good;
    // The first 200 bytes stay intact, so the data still starts as a PDF; after that bytes 200,
    // 297, 394 and so on are overwritten.
    for (qsizetype i = 200; i < scrambled.size(); i += 97)
        scrambled[i] = '#';
    try {
        BookletSupport::importScan(QStringLiteral("kapot.pdf"), scrambled);
    } catch (const PDFSupportError&) {
    }
}
