#include "Platform/Pdf/PdfComposer.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfInfo.h"
#include "Platform/Pdf/PdfPageEditor.h"
#include "Platform/Pdf/PdfPageWords.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Pdf/PdfRewrite.h"
#include "Platform/Pdf/PdfStructure.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zv;
using namespace zv::test;
using Kind = pdf::PdfError::Kind;

namespace {

ExamPage sheetNamed(const QString& name)
{
    ExamPage page;
    page.name = name;
    page.lines = {QStringLiteral("Schrijf je antwoord op de lijnen.")};
    return page;
}

// The names on the pages of a PDF, read back through its text layer.
QStringList namesIn(const QByteArray& pdf)
{
    QStringList names;
    const pdf::Document doc = pdf::Document::open(pdf);
    for (int i = 0; i < doc.pageCount(); ++i) {
        QString name = QStringLiteral("-");
        for (const auto& line : doc.page(i)->textLines())
            if (line.text().startsWith(QStringLiteral("Leerling ")))
                name = line.text();
        names.append(name);
    }
    return names;
}

template <class F> std::optional<pdf::PdfError> failure(F&& f)
{
    try {
        f();
    } catch (const pdf::PdfError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

TEST(PdfStructure, ReadsBoxesAndRotationAsStated)
{
    QByteArray pdf = blankPages({QSizeF(595.28, 841.89), QSizeF(1190.56, 841.89), QSizeF(100, 50)});
    pdf = withCropBox(pdf, 0, QRectF(10, 20, 500, 700));
    pdf = withRotation(pdf, 1, 90);
    pdf = withRotation(pdf, 2, -270);
    const pdf::Structure doc = pdf::Structure::open(pdf);
    ASSERT_EQ(doc.pageCount(), 3);

    const pdf::PageGeometry a = doc.geometry(0);
    EXPECT_EQ(a.mediaBox, QRectF(0, 0, 595.28, 841.89));
    EXPECT_EQ(a.cropBox, QRectF(10, 20, 500, 700));
    EXPECT_EQ(a.rotation, 0);
    EXPECT_EQ(a.displaySize(), QSizeF(500, 700));

    const pdf::PageGeometry b = doc.geometry(1);
    EXPECT_EQ(b.cropBox, b.mediaBox); // no crop box: the media box
    EXPECT_EQ(b.rotation, 90);
    EXPECT_EQ(b.displaySize(), QSizeF(841.89, 1190.56));

    EXPECT_EQ(doc.geometry(2).rotation, 90);

    for (int index : {-1, 3}) {
        const auto error = failure([&] { (void)doc.geometry(index); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::pageUnavailable);
        EXPECT_EQ(error->pageIndex(), index);
    }
}

TEST(PdfStructure, CopiesRemovesAndBlanksPages)
{
    const pdf::Structure first = pdf::Structure::open(withRotation(
        textPages({sheetNamed(QStringLiteral("Leerling A")), sheetNamed(QStringLiteral("Leerling B"))}), 1, 90));
    const pdf::Structure second =
        pdf::Structure::open(textPages({sheetNamed(QStringLiteral("Leerling C"))}));

    pdf::Structure out;
    out.copyDocumentInfo(first);
    out.appendCopy(second, 0);
    out.appendCopy(first, 1);
    out.appendBlank(QRectF(0, 0, 595.28, 841.89));
    out.appendCopy(first, 0);
    out.appendCopy(out, 0); // a page of the document itself
    out.remove(1);
    const QByteArray bytes = out.save();
    EXPECT_EQ(bytes, out.save());

    EXPECT_EQ(namesIn(bytes), (QStringList{"Leerling C", "-", "Leerling A", "Leerling C"}));
    const pdf::Structure reopened = pdf::Structure::open(bytes);
    EXPECT_EQ(reopened.geometry(1).mediaBox, QRectF(0, 0, 595.28, 841.89));

    // The copy of the rotated page keeps its rotation.
    pdf::Structure rotated;
    rotated.appendCopy(first, 1);
    EXPECT_EQ(pdf::Structure::open(rotated.save()).geometry(0).rotation, 90);

    const auto missing = failure([&] { out.appendCopy(second, 5); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), Kind::pageUnavailable);
    EXPECT_EQ(missing->pageIndex(), 5);
    EXPECT_TRUE(failure([&] { out.remove(9); }));
}

TEST(PdfStructure, KeepsTheDocumentInformation)
{
    const pdf::Structure source = pdf::Structure::open(textPages({sheetNamed(QStringLiteral("Leerling A"))}));
    pdf::Structure out;
    out.copyDocumentInfo(source);
    out.appendCopy(source, 0);
    // The creator written by the fixture, "Zervikon tests" as UTF-16 in hexadecimal or binary.
    const QByteArray bytes = out.save();
    const QByteArray utf16("\xfe\xff\0Z\0e\0r\0v", 10);
    EXPECT_TRUE(bytes.contains("feff005a00650072") || bytes.contains(utf16));
}

TEST(PdfStructure, DamagedFilesBecomeErrors)
{
    const QByteArray good = textPages({sheetNamed(QStringLiteral("Leerling A"))});
    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
    };
    const Case cases[] = {
        {"empty", QByteArray(), Kind::unreadable},
        {"garbage", QByteArray("not a pdf at all"), Kind::unreadable},
        {"truncated", truncatedPdf(good), Kind::unreadable},
        {"corrupted", corruptedPdf(good), Kind::unreadable},
        {"looping page tree", loopingPageTree(), Kind::unreadable},
        {"locked", lockedPdf(good), Kind::locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = failure([&] { (void)pdf::Structure::open(c.bytes); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(PDFSupportError::from(*error), PDFSupportError::invalidPDF());
    }

    // Damaged stream data still copies and saves.
    const pdf::Structure damaged = pdf::Structure::open(withDamagedStreams(good));
    pdf::Structure out;
    out.appendCopy(damaged, 0);
    EXPECT_EQ(pdf::Structure::open(out.save()).pageCount(), 1);

    EXPECT_EQ(pdf::Structure::open(zeroPages()).pageCount(), 0);
}

// qpdf and Poppler tell unreadable from locked documents alike, whichever layer opens them.
TEST(PdfStructure, EveryLayerReportsUnreadableAndLockedDocuments)
{
    const QByteArray good = textPages({sheetNamed(QStringLiteral("Leerling A"))});
    const std::pair<QByteArray, Kind> inputs[] = {{QByteArray("not a pdf at all"), Kind::unreadable},
                                                  {lockedPdf(good), Kind::locked}};
    for (const auto& [bytes, kind] : inputs) {
        SCOPED_TRACE(int(kind));
        for (const auto& open : {std::function<void()>([&bytes = bytes] { (void)pdf::Structure::open(bytes); }),
                                 std::function<void()>([&bytes = bytes] { pdf::RasterDocument document(bytes); }),
                                 std::function<void()>([&bytes = bytes] { pdf::SourceDocument document(bytes); })}) {
            const auto error = failure(open);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), kind);
        }
    }
}

// A rewrite hands back only bytes that open again in qpdf and Poppler with the pages they must
// have. From a repaired trailer without /Size, qpdf writes a cross-reference stream without /Size
// that neither opens, so the removal is written once more without object streams.
TEST(PdfRewrite, RemovalFromARepairedTrailerReadsBack)
{
    const std::optional<QByteArray> removed = pdf::removingPage(withoutTrailerSize(), 0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(pdf::pageCount(*removed), 1);
    const pdf::Document shown = pdf::Document::open(*removed);
    ASSERT_EQ(shown.pageCount(), 1);
    EXPECT_EQ(shown.page(0)->size(), QSizeF(200, 200));
}

// A result that still does not read back with its pages is an error, not a document. A composed
// document writes a page tree of its own, so its pages add up whatever the overlay's tree says.
TEST(PdfRewrite, ResultsThatDoNotReadBackAreErrors)
{
    // qpdf reads two pages, Poppler five (its /Count): as written, the pages do not add up.
    const QByteArray miscounted = buildPdf({a4Page(), a4Page()}, {.pageTree = PageTreeDamage::countTooHigh});
    const auto error = failure([&] { (void)pdf::Structure::open(miscounted).save(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::writeFailed);

    const QList<pdf::ComposedPage> pages(2, pdf::ComposedPage{a4Points, true, {}});
    const QByteArray composed = pdf::compose(miscounted, pages);
    EXPECT_EQ(pdf::pageCount(composed), 2);
    EXPECT_EQ(pdf::Document::open(composed).pageCount(), 2);
    const auto mismatch = failure([&] { (void)pdf::compose(miscounted, pages.mid(1)); });
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->kind(), Kind::writeFailed);
}

// Shapes whose reading outgrows the file (qpdf follows object streams inside object streams and
// page trees by recursion, Poppler walks a page tree in time that grows with the square of its
// depth) are refused by every reader of the layer before either library walks them; one level
// less reads as any PDF.
TEST(PdfStructure, RunawayShapesAreRefusedByEveryReader)
{
    struct Case {
        const char* name;
        QByteArray pdf;
        bool reads;
    };
    const Case cases[] = {
        {"a page tree as deep as allowed", deepPageTree(256), true},
        {"a page tree one level deeper", deepPageTree(257), false},
        {"a page tree 3,000 levels deep", deepPageTree(3000), false},
        {"objects in an object stream", nestedObjectStreams(1), true},
        {"an object stream inside an object stream", nestedObjectStreams(2), false},
        {"object streams nested 20,000 deep", nestedObjectStreams(20000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdf::pageCount(c.pdf), c.reads ? 1 : 0);
        EXPECT_EQ(pdf::Document::open(c.pdf).pageCount(), c.reads ? 1 : 0);
        if (!c.reads)
            EXPECT_TRUE(pdf::pageWordBoxes(c.pdf, 0, 10).isEmpty());
        EXPECT_EQ(bool(pdf::PdfPageEditor::open(c.pdf)), c.reads);
        EXPECT_EQ(pdf::withSoundPageTree(c.pdf).has_value(), c.reads);
        EXPECT_EQ(pdf::removingPage(c.pdf, 0).has_value(), c.reads);
        for (const auto& open : {std::function<void()>([&] { (void)pdf::Structure::open(c.pdf); }),
                                 std::function<void()>([&] { pdf::RasterDocument document(c.pdf); }),
                                 std::function<void()>([&] { pdf::SourceDocument document(c.pdf); })}) {
            const auto error = failure(open);
            EXPECT_EQ(error.has_value(), !c.reads);
            if (error) {
                EXPECT_EQ(error->kind(), Kind::unreadable);
            }
        }
    }
}

// A rewrite does work in proportion to the file: a page tree that lists its pages more often than
// the file holds objects (qpdf makes a page of every listing), or kept pages that share more
// content than the file holds (blanking reads each kept page's content), is refused with
// writeFailed before anything is written.
TEST(PdfPageEditor, RewritesThatWouldOutgrowTheFileAreRefused)
{
    const QByteArray repeated = buildPdf(markedPages({QStringLiteral("een"), QStringLiteral("twee")}),
                                         {.pageTree = PageTreeDamage::repeatedKids});
    const auto listed = pdf::PdfPageEditor::open(repeated);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->pageCount(), 16);
    for (const auto& write : {std::function<void()>([&] { (void)listed->writeBlanking({0}); }),
                              std::function<void()>([&] { (void)listed->writeParts({{0, std::nullopt}}); })}) {
        const auto error = failure(write);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::writeFailed);
    }

    // 400 pages drawing one content stream of 8 KB: blanking reads 3.2 MB for a file of 60 KB.
    const QByteArray shared = pagesSharingContent(400, 8192);
    const auto sharing = pdf::PdfPageEditor::open(shared);
    ASSERT_TRUE(sharing);
    const auto error = failure([&] { (void)sharing->writeBlanking({0}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::writeFailed);
    // Kept pages whose content the file can pay for are written; so are whole pages copied as
    // they are.
    QSet<qint64> allButTen;
    for (qint64 i = 10; i < 400; ++i)
        allButTen.insert(i);
    EXPECT_EQ(pdf::pageCount(sharing->writeBlanking(allButTen)), 400);
    EXPECT_EQ(pdf::pageCount(sharing->writeParts({{0, std::nullopt}, {1, std::nullopt}})), 2);
}

TEST(PdfStructure, ErrorsMapToPdfSupportErrors)
{
    EXPECT_EQ(PDFSupportError::from(pdf::PdfError(Kind::pageUnavailable, 2, "")), PDFSupportError::pageUnavailable(2));
    EXPECT_EQ(PDFSupportError::from(pdf::PdfError(Kind::writeFailed, -1, "")), PDFSupportError::exportUnavailable());
    EXPECT_EQ(PDFSupportError::from(pdf::PdfError(Kind::locked, -1, "")), PDFSupportError::invalidPDF());
    EXPECT_EQ(PDFSupportError::from(pdf::PdfError(Kind::imageUnavailable, 1, "")), PDFSupportError::imageUnavailable());
    EXPECT_EQ(PDFSupportError::pageUnavailable(2).description(), QStringLiteral("Pagina 3 bestaat niet."));
}
